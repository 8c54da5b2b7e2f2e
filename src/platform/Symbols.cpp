#include "platform/Symbols.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// The resources live in this static library; make sure they are registered before use
// (the macro cannot be used inside a namespace).
static void registerIcons() { Q_INIT_RESOURCE(icons); }

namespace {

void ensureResources()
{
    static const bool once = [] {
        registerIcons();
        return true;
    }();
    (void)once;
}

// The drawing's coverage as an alpha mask of the given pixel size.
QImage mask(Symbol symbol, int pixels)
{
    ensureResources();
    QSvgRenderer renderer(Symbols::resourcePath(symbol));
    if (!renderer.isValid() || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// Fills the mask's coverage with one colour.
QImage colourise(QImage image, const QColor& color)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

namespace Symbols {

QString resourcePath(Symbol symbol)
{
    switch (symbol) {
    case Symbol::cup: return QStringLiteral(":/icons/cup.svg");
    case Symbol::flame: return QStringLiteral(":/icons/flame.svg");
    case Symbol::snowflake: return QStringLiteral(":/icons/snowflake.svg");
    case Symbol::speakerQuiet: return QStringLiteral(":/icons/speaker-quiet.svg");
    case Symbol::speakerLoud: return QStringLiteral(":/icons/speaker-loud.svg");
    }
    return {};
}

QPixmap tinted(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage image = mask(symbol, pixels);
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(colourise(std::move(image), color));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon trayIcon(Symbol symbol)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        // The glyph is drawn a little inside the square so that its rim fits.
        const int rim = std::max(1, size / 16);
        const QImage glyph = mask(symbol, size - 2 * rim);
        if (glyph.isNull())
            return {};
        const QImage dark = colourise(glyph, QColor(0, 0, 0, 150));
        QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        for (int dy = -rim; dy <= rim; ++dy)
            for (int dx = -rim; dx <= rim; ++dx)
                if (dx != 0 || dy != 0)
                    painter.drawImage(rim + dx, rim + dy, dark);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(rim, rim, colourise(glyph, QColor(0xf6, 0xf6, 0xf6)));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(out));
    }
    return icon;
}

QIcon themeIcon(Symbol symbol)
{
    const char* names[2] = {nullptr, nullptr};
    switch (symbol) {
    case Symbol::speakerQuiet: names[0] = "audio-volume-low-symbolic"; names[1] = "audio-volume-low"; break;
    case Symbol::speakerLoud: names[0] = "audio-volume-high-symbolic"; names[1] = "audio-volume-high"; break;
    default: return {};
    }
    for (const char* name : names) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace Symbols
