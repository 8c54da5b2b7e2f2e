#include "platform/SafeFile.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

std::optional<QString> SafeFile::write(const QString& path, const QByteArray& bytes)
{
    return write(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

std::optional<QString> SafeFile::write(const QString& path, const std::function<bool(QIODevice&)>& fill)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const auto giveUp = [&file](const QString& fallback) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString() : fallback;
        file.cancelWriting();  // the temporary file goes with the object
        return why;
    };
    if (!fill(file))
        return giveUp(QStringLiteral("the content could not be written"));
    // Everything still in Qt's buffer goes out now, where a failure can be seen.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return giveUp(QStringLiteral("the content could not be written"));
    // Some disks report a full disk only when the data is forced out (delayed allocation,
    // network file systems). A disk that cannot sync at all is not a failure.
    if (::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        const int error = errno;
        file.cancelWriting();
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
