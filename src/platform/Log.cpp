#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <syslog.h>

namespace {

void write(int priority, const QString& message)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("velmora", LOG_PID, LOG_USER); });
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    syslog(priority, "%s", text.constData());
}

} // namespace

namespace Log {

void error(const QString& message) { write(LOG_ERR, message); }

void debug(const QString& message)
{
    if (debugEnabled())
        write(LOG_DEBUG, message);
}

bool debugEnabled()
{
    static const bool enabled = std::getenv("TOLVEK_DEBUG") != nullptr;
    return enabled;
}

} // namespace Log
