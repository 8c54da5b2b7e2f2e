/*
 * Painting primitives shared by the room painters: colours, seeded noise, path coverage, and two
 * float buffers, one of colours and one of single values. Path fills in both buffers go through
 * forCoverage, which rasterises the path into a small mask and hands back the covered pixels with
 * a weight, so shaders work per pixel in buffer coordinates while Qt supplies the edges. Noise is
 * built in layers, hash2 feeding vnoise and vnoise feeding fbm, and depends on nothing but its
 * arguments. Rng, by contrast, carries state, so its results depend on the order of calls.
 */
#include "Art.h"

#include <QPainter>

// QColor does the parsing; text it can't parse gives an invalid colour whose channels are 0, so a
// typo paints black instead of failing. "#302418" gives about (0.188, 0.141, 0.094).
Vec3 hex(const char* text)
{
    const QColor c(QString::fromLatin1(text));
    return {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

Vec3 mix(const Vec3& a, const Vec3& b, double k) { return a + (b - a) * k; }
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double lerp(double a, double b, double k) { return a + (b - a) * k; }

// The edges must differ, since their difference is the divisor. They may be given in descending
// order, which reverses the ramp: with a = 0.75 and b = 0.25 the result is 1 for x at or below
// 0.25 and 0 from 0.75 up.
double smoothstep(double a, double b, double x)
{
    const double t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

QColor toColor(const Vec3& c, double alpha)
{
    // Clamping comes before the conversion because colours may leave [0, 1] while painting;
    // rounding maps 0.5 to 128.
    auto ch = [](double v) { return int(std::lround(clamp01(v) * 255)); };
    return QColor(ch(c.r), ch(c.g), ch(c.b), ch(alpha));
}

Vec3 fromColor(QRgb c) { return {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0}; }

std::uint64_t Rng::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fill a double's mantissa exactly, and the factor is 2^-53, so the largest result
// is 1 - 2^-53 and 1 can't occur.
double Rng::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

static std::uint32_t hashu(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Negative coordinates wrap modulo 2^32 in the unsigned casts, which is well defined. y is hashed
// with the seed before x joins in, so swapping x and y gives a different value.
double hash2(int x, int y, std::uint32_t seed)
{
    const std::uint32_t h = hashu(std::uint32_t(x) * 1597334677U ^ hashu(std::uint32_t(y) * 3812015801U ^ seed));
    return h / 4294967296.0;
}

double vnoise(double x, double y, std::uint32_t seed)
{
    // floor, not truncation, keeps the lattice even across zero: x = -0.25 lies in cell -1 with tx
    // = 0.75, which the cubic eases to 0.84375.
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    const double c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

// octaves must be at least 1, or the final division is 0 / 0. Dividing by the summed amplitudes,
// 0.875 for three octaves, keeps the result in [0, 1].
double fbm(double x, double y, int octaves, std::uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * vnoise(x, y, seed + std::uint32_t(i) * 7919U);
        norm += amp;
        // The factor just off 2 and the shift stop the octaves' lattice points from lining up.
        x = x * 2.03 + 17.1;
        y = y * 2.03 + 4.7;
        amp *= 0.5;
    }
    return sum / norm;
}

Cell cellular(double x, double y, std::uint32_t seed, double jitter)
{
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    Cell best{1e9, 1e9, 0, {}};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            // The point stays within its own cell: a jitter of 0.8 moves it at most 0.4 from the
            // middle. The two axes and the id use different seeds so that they don't correlate.
            const double px = gx + 0.5 + jitter * (hash2(gx, gy, seed) - 0.5);
            const double py = gy + 0.5 + jitter * (hash2(gx, gy, seed ^ 0x5bd1e995U) - 0.5);
            const double d = std::hypot(x - px, y - py);
            if (d < best.d1) {
                // The old nearest distance has to move to d2 before d1 is overwritten.
                best.d2 = best.d1;
                best.d1 = d;
                best.id = hash2(gx, gy, seed ^ 0x68e31da4U);
                best.centre = {px, py};
            } else if (d < best.d2) {
                best.d2 = d;
            }
        }
    }
    return best;
}

Canvas::Canvas(int w, int h, Vec3 fill) : w_(w), h_(h), px_(std::size_t(w) * h, fill) {}

QImage coverageMask(const QPainterPath& path, int w, int h, bool antialias)
{
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.fillPath(path, Qt::black);
    return mask;
}

namespace {

// Calls f(x, y, k) for pixels with non-zero coverage, in buffer coordinates, k in (0, 1]. The mask
// spans just the path's bounds, widened by a pixel for soft edges and clipped to the buffer, so
// small shapes stay cheap and f can index the buffer without checks.
template <class F>
void forCoverage(const QPainterPath& path, int w, int h, bool antialias, F&& f)
{
    const QRect box = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, w, h));
    if (box.isEmpty())
        return;
    QImage mask(box.width(), box.height(), QImage::Format_Alpha8);
    // A new QImage holds uninitialised memory, and pixels outside the path are read below.
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask is read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        p.translate(-box.x(), -box.y());
        p.fillPath(path, Qt::black);
    }
    for (int y = 0; y < box.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            if (row[x])
                f(box.x() + x, box.y() + y, row[x] / 255.0);
        }
    }
}

} // namespace

void Canvas::fill(const QPainterPath& path, const std::function<Vec3(double, double)>& shader)
{
    forCoverage(path, w_, h_, true, [&](int x, int y, double k) {
        Vec3& dst = at(x, y);
        dst = mix(dst, shader(x + 0.5, y + 0.5), k);
    });
}

void Canvas::fill(const QRectF& rect, const std::function<Vec3(double, double)>& shader)
{
    fill(rectPath(rect), shader);
}

void Canvas::fill(const QPainterPath& path, const Vec3& colour)
{
    fill(path, [&](double, double) { return colour; });
}

void Canvas::multiply(const QPainterPath& path, const std::function<Vec3(double, double)>& shader)
{
    forCoverage(path, w_, h_, true, [&](int x, int y, double k) {
        Vec3& dst = at(x, y);
        // Half coverage gives half the effect: k = 0.5 with a shader value of 0.7 scales the pixel
        // by 0.85.
        dst = mix(dst, dst * shader(x + 0.5, y + 0.5), k);
    });
}

// Image and canvas are aligned at their top left corners, and what exceeds either is ignored.
void Canvas::over(const QImage& image)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < std::min(h_, src.height()); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < std::min(w_, src.width()); ++x) {
            const double a = qAlpha(row[x]) / 255.0;
            if (a <= 0)
                continue;
            Vec3& dst = at(x, y);
            // The source colour already contains its alpha, so it is added without another
            // multiplication.
            dst = dst * (1 - a) + fromColor(row[x]);
        }
    }
}

QImage Canvas::toImage() const
{
    QImage image(w_, h_, QImage::Format_RGB32);
    for (int y = 0; y < h_; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            const Vec3& c = at(x, y);
            auto ch = [](double v) { return int(std::lround(clamp01(v) * 255)); };
            row[x] = qRgb(ch(c.r), ch(c.g), ch(c.b));
        }
    }
    return image;
}

Canvas Canvas::fromImage(const QImage& image)
{
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    Canvas canvas(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x)
            canvas.at(x, y) = fromColor(row[x]);
    }
    return canvas;
}

// Values sit at pixel centres, hence the half-pixel shift: x = 2.0 falls midway between columns 1
// and 2. The map needs at least one pixel; the inner minimum handles a side of exactly one.
double Map::sample(double x, double y) const
{
    x = std::clamp(x - 0.5, 0.0, double(w_ - 1));
    y = std::clamp(y - 0.5, 0.0, double(h_ - 1));
    const int ix = std::min(int(x), w_ - 2 < 0 ? 0 : w_ - 2), iy = std::min(int(y), h_ - 2 < 0 ? 0 : h_ - 2);
    const double tx = x - ix, ty = y - iy;
    const int ix1 = std::min(ix + 1, w_ - 1), iy1 = std::min(iy + 1, h_ - 1);
    return lerp(lerp(at(ix, iy), at(ix1, iy), tx), lerp(at(ix, iy1), at(ix1, iy1), tx), ty);
}

void Map::add(const QPainterPath& path, const std::function<double(double, double)>& value)
{
    forCoverage(path, w_, h_, true, [&](int x, int y, double k) { at(x, y) += k * value(x + 0.5, y + 0.5); });
}

void Map::multiply(const QPainterPath& path, const std::function<double(double, double)>& value)
{
    forCoverage(path, w_, h_, true, [&](int x, int y, double k) {
        double& v = at(x, y);
        v = lerp(v, v * value(x + 0.5, y + 0.5), k);
    });
}

// A running sum makes the cost per pixel independent of the radius. Pixels beyond the border
// repeat the edge value.
void Map::blur(int radius)
{
    if (radius <= 0)
        return;
    // Three box passes approximate a Gaussian.
    std::vector<double> tmp(v_.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h_; ++y) {
            double sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += at(std::clamp(x, 0, w_ - 1), y);
            for (int x = 0; x < w_; ++x) {
                tmp[std::size_t(y) * w_ + x] = sum / (2 * radius + 1);
                sum += at(std::min(x + radius + 1, w_ - 1), y) - at(std::max(x - radius, 0), y);
            }
        }
        for (int x = 0; x < w_; ++x) {
            double sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += tmp[std::size_t(std::clamp(y, 0, h_ - 1)) * w_ + x];
            for (int y = 0; y < h_; ++y) {
                at(x, y) = sum / (2 * radius + 1);
                sum += tmp[std::size_t(std::min(y + radius + 1, h_ - 1)) * w_ + x] -
                       tmp[std::size_t(std::max(y - radius, 0)) * w_ + x];
            }
        }
    }
}

Map Map::coverage(const QPainterPath& path, int w, int h, bool antialias)
{
    Map map(w, h);
    forCoverage(path, w, h, antialias, [&](int x, int y, double k) { map.at(x, y) = k; });
    return map;
}

double bayer4(int x, int y)
{
    // Adding a half centres the steps, giving 1/32 to 31/32. The bit mask also wraps negative
    // coordinates correctly.
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

QPainterPath rectPath(const QRectF& r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath ellipsePath(const QRectF& r)
{
    QPainterPath p;
    p.addEllipse(r);
    return p;
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

QImage straightAlpha(const QImage& premultiplied)
{
    if (premultiplied.format() == QImage::Format_ARGB32)
        return premultiplied;
    const QImage src = premultiplied.format() == QImage::Format_ARGB32_Premultiplied
                           ? premultiplied
                           : premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = from[x];
            const int a = qAlpha(p);
            // Full transparency holds no colour to recover, and the division below would be by
            // zero.
            if (a == 0) {
                to[x] = 0;
                continue;
            }
            // Adding a / 2 rounds to nearest: c = 64 with a = 128 gives 16384 / 128 = 128. The cap
            // covers a channel larger than its alpha.
            auto channel = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
            to[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
        }
    }
    return out;
}
