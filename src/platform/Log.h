#pragma once

#include <QString>

// The system log: every line goes to standard error and to syslog.
namespace Log {

void error(const QString& message);
// Only when TOLVEK_DEBUG is set in the environment.
void debug(const QString& message);
bool debugEnabled();

} // namespace Log
