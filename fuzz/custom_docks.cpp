// The custom dock's "config.json": read through the cache and turned into a bar for a
// range of window sizes.
#include "overlay/CustomDocks.h"
#include "platform/Clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/config.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // A clock moved past the 2-second rule, so that every input is read.
    static ManualClock clock(10);
    clock.advance(3);
    CustomDocks::resetForTests();
    CustomDocks::setClockForTests(&clock);
    CustomDocks::setSettingsPathForTests(path);
    CustomDocks::reloadPelvaneIfNeeded();
    static const QRectF windows[] = {
        {0, 0, 0, 0}, {0, 980, 1920, 100}, {100, 500, 800, 300}, {-50, -50, 61, 17},
        {0, 0, 1e9, 1e9}, {0, 0, -10, -10},
    };
    for (const QRectF& window : windows)
        (void)CustomDocks::pelvaneBar(window);
    return 0;
}
