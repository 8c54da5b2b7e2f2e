#include "platform/Thumbnails.h"

#include "platform/XdgFolders.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace {

// Never enlarged: only pictures larger than maxSide are made smaller.
QImage fit(QImage image, int maxSide)
{
    if (image.isNull())
        return image;
    const int longer = std::max(image.width(), image.height());
    if (longer <= maxSide)
        return image;
    return image.scaled(image.size().scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize fittedSize(QSize size, int maxSide)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage renderSvg(const QString& file, int side)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        size = QSize(side, side);
    size = size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

QString FileThumbnailer::cacheName(const QString& absolutePath)
{
    const QByteArray uri = QUrl::fromLocalFile(absolutePath).toEncoded();
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
}

FileThumbnailer::Sources FileThumbnailer::currentSources()
{
    Sources sources;
    sources.cacheHome = XdgFolders::cacheHome().value_or(QString());
    for (const QString& data : XdgFolders::dataFolders())
        sources.iconRoots << data + QStringLiteral("/icons");
    sources.iconRoots << QDir::homePath() + QStringLiteral("/.icons") << QStringLiteral("/usr/share/pixmaps");
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty())
        sources.themes << theme;
    const QString fallback = QIcon::fallbackThemeName();
    if (!fallback.isEmpty() && !sources.themes.contains(fallback))
        sources.themes << fallback;
    for (const QString& common : { QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("hicolor") })
        if (!sources.themes.contains(common))
            sources.themes << common;
    return sources;
}

QImage FileThumbnailer::cachedThumbnail(const QString& path, int maxSide, const QString& cacheHome)
{
    const QFileInfo info(path);
    if (cacheHome.isEmpty() || !info.exists())
        return {};
    const QString absolute = info.absoluteFilePath();
    const QString name = cacheName(absolute) + QStringLiteral(".png");
    const QByteArray uri = QUrl::fromLocalFile(absolute).toEncoded();
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    // The smallest that is large enough first, then whatever there is.
    QStringList sizes = maxSide <= 128 ? QStringList { QStringLiteral("normal"), QStringLiteral("large") }
                                       : QStringList { QStringLiteral("large"), QStringLiteral("x-large") };
    sizes << QStringLiteral("xx-large") << QStringLiteral("normal");
    for (const QString& size : sizes) {
        QImageReader reader(cacheHome + QStringLiteral("/thumbnails/") + size + QLatin1Char('/') + name, "png");
        if (!reader.canRead())
            continue;
        // The reader's own text() splits keys at ":", so the keys are read from the image.
        QImage image = reader.read();
        // A thumbnail is current only when it names this file and its modification time.
        if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri
            || image.text(QStringLiteral("Thumb::MTime")).toLongLong() != mtime)
            continue;
        return fit(std::move(image), maxSide);
    }
    return {};
}

QImage FileThumbnailer::decoded(const QString& path, int maxSide)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(fittedSize(size, maxSide));
    else if (size.isValid())
        reader.setScaledSize(fittedSize(size.transposed(), maxSide).transposed());
    return fit(reader.read(), maxSide);
}

QImage FileThumbnailer::themeIcon(const QString& path, int maxSide, const Sources& sources)
{
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(path);
    QStringList names;
    if (QFileInfo(path).isDir())
        names << QStringLiteral("folder");
    if (type.isValid())
        names << type.iconName() << type.genericIconName();
    names << QStringLiteral("text-x-generic") << QStringLiteral("unknown");
    names.removeDuplicates();
    const QStringList sizes { QStringLiteral("256x256"), QStringLiteral("scalable"), QStringLiteral("512x512"),
                              QStringLiteral("128x128"), QStringLiteral("96x96"), QStringLiteral("64x64"),
                              QStringLiteral("48x48") };
    const QStringList contexts { QStringLiteral("mimetypes"), QStringLiteral("places") };
    for (const QString& name : names) {
        for (const QString& theme : sources.themes) {
            for (const QString& root : sources.iconRoots) {
                const QString dir = root + QLatin1Char('/') + theme;
                if (!QFileInfo(dir).isDir())
                    continue;
                for (const QString& size : sizes) {
                    for (const QString& context : contexts) {
                        // Both layouts: <size>/<context> and <context>/<size>.
                        for (const QString& folder : { dir + QLatin1Char('/') + size + QLatin1Char('/') + context,
                                                       dir + QLatin1Char('/') + context + QLatin1Char('/')
                                                           + QString(size).section(QLatin1Char('x'), 0, 0) }) {
                            const QString png = folder + QLatin1Char('/') + name + QStringLiteral(".png");
                            if (QFileInfo::exists(png)) {
                                QImage image = fit(QImage(png), maxSide);
                                if (!image.isNull())
                                    return image;
                            }
                            const QString svg = folder + QLatin1Char('/') + name + QStringLiteral(".svg");
                            if (QFileInfo::exists(svg)) {
                                QImage image = renderSvg(svg, maxSide);
                                if (!image.isNull())
                                    return image;
                            }
                        }
                    }
                }
            }
        }
    }
    return {};
}

QImage FileThumbnailer::drawnSheet(int maxSide, bool folder)
{
    const int h = std::max(maxSide, 8);
    if (folder) {
        const int w = h;
        QImage image(w, h * 3 / 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double u = w / 64.0;
        QPainterPath tab;
        tab.addRoundedRect(QRectF(2 * u, 2 * u, 24 * u, 12 * u), 3 * u, 3 * u);
        p.fillPath(tab, QColor(196, 150, 78));
        QPainterPath body;
        body.addRoundedRect(QRectF(2 * u, 8 * u, 60 * u, image.height() - 10 * u), 4 * u, 4 * u);
        p.fillPath(body, QColor(222, 178, 98));
        return image;
    }
    const int w = h * 3 / 4;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = w / 48.0;
    const double fold = 12 * u;
    QPainterPath page;
    page.moveTo(1 * u, 1 * u);
    page.lineTo(w - fold, 1 * u);
    page.lineTo(w - 1 * u, fold);
    page.lineTo(w - 1 * u, h - 1 * u);
    page.lineTo(1 * u, h - 1 * u);
    page.closeSubpath();
    p.fillPath(page, QColor(246, 243, 236));
    p.setPen(QPen(QColor(170, 164, 152), 1.2 * u));
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(w - fold, 1 * u);
    corner.lineTo(w - fold, fold);
    corner.lineTo(w - 1 * u, fold);
    corner.closeSubpath();
    p.fillPath(corner, QColor(214, 209, 198));
    p.setPen(QPen(QColor(150, 146, 138), 2 * u, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 7; ++line) {
        const double y = (20 + 7.5 * line) * u;
        const double right = line == 6 ? w * 0.55 : w - 8 * u;
        p.drawLine(QPointF(8 * u, y), QPointF(right, y));
    }
    return image;
}

QImage FileThumbnailer::pictureNow(const QString& path, int maxSide, const Sources& sources)
{
    QImage image = cachedThumbnail(path, maxSide, sources.cacheHome);
    if (image.isNull())
        image = decoded(path, maxSide);
    if (image.isNull())
        image = themeIcon(path, maxSide, sources);
    if (image.isNull())
        image = drawnSheet(maxSide, QFileInfo(path).isDir());
    // Pictures with a colour profile of their own are shown in sRGB, like everything else.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

void FileThumbnailer::picture(const QString& path, int maxSide, QObject* context, std::function<void(QImage)> done)
{
    const Sources sources = currentSources();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([path, maxSide, sources, guard, done = std::move(done)]() mutable {
        QImage image = pictureNow(path, maxSide, sources);
        // The context may go meanwhile: the hop goes through the application and looks
        // at the context only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, image = std::move(image), done = std::move(done)]() {
                if (guard)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}
