#include "platform/PictureFile.h"

#include <QFileInfo>
#include <QImageReader>

std::optional<QString> PictureFile::problem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    if (!info.isFile())
        return QStringLiteral("not a file");
    if (info.size() == 0)
        return QStringLiteral("the file is empty");
    if (info.size() > maxBytes)
        return QStringLiteral("the file holds %1 bytes, more than a painting of %2 MB").arg(info.size()).arg(maxBytes >> 20);
    QImageReader reader(path);
    if (!reader.canRead())
        return QStringLiteral("not a picture (%1)").arg(reader.errorString());
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("the picture has no size");
    // Four bytes a pixel once decoded.
    if (qint64(size.width()) * qint64(size.height()) * 4 > maxBytes)
        return QStringLiteral("%1 x %2 pixels, more than a painting of %3 MB").arg(size.width()).arg(size.height()).arg(maxBytes >> 20);
    return std::nullopt;
}
