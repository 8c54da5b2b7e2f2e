/*
 * Produces the image behind each id that the tour's pages request. requestImage splits the id at
 * its slashes, limits the numbers it finds and passes them to the helper for that kind of picture.
 * Paintings come from the shared WelcomeArt store, while symbols and shadows are drawn anew for
 * each request. An id that fits no pattern, or a painting the store does not hold, yields a null
 * image.
 */
#include "welcome/WelcomeImages.h"

#include "welcome/WelcomeArt.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <vector>

namespace {

// The pages draw pictures at twice their size in points: sharp on doubled screens and in
// the offline renders.
constexpr int pictureScale = 2;

// Draws the picture through a rounded clip onto a transparent one of the same size, which leaves
// the corners transparent. The radius is in pixels of the image; zero or less returns it
// unchanged.
QImage rounded(QImage image, qreal radius)
{
    if (radius <= 0)
        return image;
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
    p.setClipPath(path);
    p.drawImage(0, 0, image);
    return out;
}

// One pass of a box blur over the alpha of a premultiplied black picture.
void boxBlur(std::vector<float>& a, int w, int h, int r, bool horizontal)
{
    if (r <= 0)
        return;
    std::vector<float> out(a.size());
    // n is the length along the blur and lines the number of rows or columns across it; `at` maps
    // both directions onto the same row-by-row array.
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float& { return horizontal ? a[size_t(line) * w + i] : a[size_t(i) * w + line]; };
        float sum = 0;
        // The window around the first pixel. Positions outside the picture count as transparent,
        // so shade thins out towards the edges.
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? at(i) : 0.f;
        for (int i = 0; i < n; ++i) {
            (horizontal ? out[size_t(line) * w + i] : out[size_t(i) * w + line]) = sum / float(2 * r + 1);
            // Slides the window by one pixel instead of summing it again, so the cost does not
            // grow with r. With r = 2 and i = 3 the window 1 to 5 becomes 2 to 6: pixel 6 is added
            // and pixel 1 dropped. The dropped value must be the unblurred one, which is why
            // results go to `out`.
            const int add = i + r + 1, drop = i - r;
            sum += (add < n ? at(add) : 0.f) - (drop >= 0 ? at(drop) : 0.f);
        }
    }
    a.swap(out);
}

QImage symbol(const QString& name, const QColor& color, QSize size)
{
    // A name with a slash or a dot does not match, so it cannot lead out of the two icon folders.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9-]+$"));
    if (!plain.match(name).hasMatch())
        return {};
    // Our own symbols: the tour's, then the program's.
    QString file = QStringLiteral(":/welcome/icons/%1.svg").arg(name);
    if (!QFile::exists(file))
        file = QStringLiteral(":/icons/%1.svg").arg(name);
    if (!QFile::exists(file))
        return {};
    QSvgRenderer svg(file);
    if (!svg.isValid())
        return {};
    // The requested size is invalid or has a zero side when the page does not fix both dimensions.
    if (!size.isValid() || size.isEmpty())
        size = QSize(64, 64);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Fits the drawing inside the size and centres it: a square symbol in 64 x 32 is drawn 32 x
    // 32, starting at x = 16.
    const QSizeF drawn = svg.defaultSize().scaled(size, Qt::KeepAspectRatio);
    svg.render(&p, QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
    // SourceIn keeps the fill only where something was drawn, in proportion to its alpha. The
    // drawing's own colours are lost and only its shape counts.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

} // namespace

WelcomeImages::WelcomeImages(std::shared_ptr<WelcomeArt> art)
    : QQuickImageProvider(QQuickImageProvider::Image), art_(std::move(art))
{
}

QImage WelcomeImages::coverRounded(const QImage& image, QSize target, qreal radius)
{
    if (image.isNull() || target.isEmpty())
        return {};
    // Scales until both sides cover the target, then cuts the middle out. For 1600 x 900 into 800
    // x 800 the scaled picture is 1422 x 800 and the crop starts at x = 311.
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2, target.width(),
                     target.height());
    return rounded(scaled.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied), radius);
}

QImage WelcomeImages::shadow(int radius, int blur, qreal alpha)
{
    // The rectangle is wide enough for its middle to keep the full shade after blurring.
    const int m = shadowMargin(blur);
    // With radius 10 and blur 20 the margin is 31 and the side 124. That is twice the shadowBorder
    // of 61 plus two pixels, which remain as the stretchable middle of the nine-patch.
    const int side = 2 * (m + radius + blur) + 2;
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixels are read below.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(m, m, side - 2 * m, side - 2 * m), radius, radius);
    }
    std::vector<float> a(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            a[size_t(y) * side + x] = float(qAlpha(shape.pixel(x, y))) / 255.f;
    // Three box passes approach a Gaussian whose spread is half the blur radius.
    const int box = std::max(1, blur / 3);
    // A box blur separates into a horizontal and a vertical pass. With blur 20 the box reaches 6
    // pixels, so three rounds spread the shade 18 pixels, inside the margin of 31.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(a, side, side, box, true);
        boxBlur(a, side, side, box, false);
    }
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // Black has zero colour channels, so the alpha can be written directly into the premultiplied
    // format; adding 0.5 rounds to the nearest step.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            out.setPixel(x, y, qRgba(0, 0, 0, std::clamp(int(a[size_t(y) * side + x] * alpha * 255.f + 0.5f), 0, 255)));
    return out;
}

QImage WelcomeImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage out;
    const QStringList parts = id.split(QLatin1Char('/'));
    // The picture key contains slashes itself, so everything from the fifth part on is joined
    // again. "pic/3/200x120/8/lofi:study/-/0/420" gives a 400 x 240 target, radius 16 and the key
    // "lofi:study/-/0/420".
    if (parts.value(0) == QLatin1String("pic") && parts.size() >= 5) {
        // parts[1] is the store's revision: it only makes the pages ask again.
        const QStringList wh = parts[2].split(QLatin1Char('x'));
        // A missing or unreadable number becomes 0, and the empty target then gives a null image.
        const QSize target(std::clamp(wh.value(0).toInt(), 0, 4096) * pictureScale,
                           std::clamp(wh.value(1).toInt(), 0, 4096) * pictureScale);
        const qreal radius = parts[3].toDouble() * pictureScale;
        const QString key = parts.mid(4).join(QLatin1Char('/'));
        if (const auto pic = WelcomeArt::Pic::fromKey(key); pic && art_)
            out = coverRounded(art_->image(*pic), target, radius);
    } else if (parts.value(0) == QLatin1String("icon") && parts.size() == 3) {
        const QString hex = parts[2];
        // Moves the alpha from the end to the front: "ff8000cc" becomes "#ccff8000". Six digits
        // without alpha also work and give an opaque colour.
        QColor color(QLatin1Char('#') + hex.mid(6, 2) + hex.left(6));  // #aarrggbb
        out = symbol(parts[1], color.isValid() ? color : QColor(Qt::black), requestedSize);
    } else if (parts.value(0) == QLatin1String("shadow") && parts.size() == 4) {
        // The limits bound the picture too: radius 64 and blur 64 make a side of 452 pixels.
        out = shadow(std::clamp(parts[1].toInt(), 0, 64), std::clamp(parts[2].toInt(), 0, 64),
                     std::clamp(parts[3].toDouble(), 0.0, 1.0));
    } else if (id == QLatin1String("appicon")) {
        out.load(QStringLiteral(":/welcome/appicon.png"));
    }
    if (size)
        *size = out.size();
    return out;
}
