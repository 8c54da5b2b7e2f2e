#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

// Writes a whole file or nothing. The bytes go to a temporary file beside the old one,
// which is replaced only once every byte is known to have reached the disk; on any
// failure the old file stays as it was and the temporary one is removed.
//
// Why not QSaveFile alone: Qt 6.4's commit() reports success when its buffered write
// failed (a full disk) and renames the empty temporary file over the old one.
namespace SafeFile {

// Nothing when written; otherwise why not, in words for the log.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// The same for content made piece by piece: `fill` writes to the device and returns
// false to give up (the old file is then kept too).
std::optional<QString> write(const QString& path, const std::function<bool(QIODevice&)>& fill);

} // namespace SafeFile
