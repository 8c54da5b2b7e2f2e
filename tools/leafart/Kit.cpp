#include "Kit.h"

#include <QPainter>

#include <algorithm>

namespace leafart {

namespace {

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float lattice(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return float(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

} // namespace

float noise(Vec2 p, std::uint32_t seed)
{
    const float fx = std::floor(p.x), fy = std::floor(p.y);
    const std::int32_t ix = std::int32_t(fx), iy = std::int32_t(fy);
    float tx = p.x - fx, ty = p.y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

float fbm(Vec2 p, std::uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * noise(p, seed + std::uint32_t(octave) * 101u);
        total += amplitude;
        p = rotate(p, 0.7f) * 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

Colour hex(std::uint32_t rgb)
{
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f};
}

Colour ramp(Colour a, Colour b, Colour c, float t)
{
    t = clamp01(t);
    return t < 0.5f ? mix(a, b, t * 2) : mix(b, c, t * 2 - 1);
}

QImage renderCell(int size, int samples, const std::function<Texel(Vec2)>& paint)
{
    QImage image(size, size, QImage::Format_ARGB32);
    const float n = float(samples * samples);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    const float px = (float(x) + (float(i) + 0.5f) / float(samples)) / float(size) * 2 - 1;
                    const float py = 1 - (float(y) + (float(j) + 0.5f) / float(samples)) / float(size) * 2;
                    const Texel t = paint({px, py});
                    if (t.alpha <= 0)
                        continue;
                    r += clamp01(t.colour.r) * t.alpha;
                    g += clamp01(t.colour.g) * t.alpha;
                    b += clamp01(t.colour.b) * t.alpha;
                    a += t.alpha;
                }
            if (a <= 0) {
                row[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // Straight colour for the PNG: the premultiplied sums divided by the coverage.
            const auto channel = [](float v) { return int(std::lround(clamp01(v) * 255)); };
            row[x] = qRgba(channel(r / a), channel(g / a), channel(b / a), channel(a / n));
        }
    }
    return image;
}

QImage renderFitted(int size, int margin, int samples, float rotation, Box estimate,
                    const std::function<Texel(Vec2)>& paint)
{
    const float room = float(size - 2 * margin);
    float scale = (2 * room / float(size)) / std::fmax(std::fmax(estimate.x1 - estimate.x0, estimate.y1 - estimate.y0), 1e-3f);
    Vec2 centre {0.5f * (estimate.x0 + estimate.x1), 0.5f * (estimate.y0 + estimate.y1)};
    QImage image;
    for (int attempt = 0; attempt < 6; ++attempt) {
        image = renderCell(size, samples, [&](Vec2 sprite) { return paint(rotate(sprite * (1 / scale) + centre, -rotation)); });
        int x0 = size, x1 = -1, y0 = size, y1 = -1;
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x)
                if (qAlpha(row[x]) > 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        }
        if (x1 < 0)
            return image;
        const float width = float(x1 + 1 - x0), height = float(y1 + 1 - y0);
        const bool inside = x0 >= margin && y0 >= margin && x1 < size - margin && y1 < size - margin;
        if (inside && std::fmax(width, height) >= room - 2)
            return image;
        // Centre what it covers, then scale it to the room left, a pixel to spare.
        const Vec2 covered {(float(x0 + x1 + 1) / float(size)) - 1, 1 - (float(y0 + y1 + 1) / float(size))};
        centre = centre + covered * (1 / scale);
        scale *= (room - 1) / std::fmax(width, height);
    }
    return image;
}

QImage atlas(const QImage cells[16])
{
    const int size = cells[0].width();
    QImage out(size * 4, size * 4, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i) {
        for (int y = 0; y < size; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(cells[i].constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(out.scanLine((i / 4) * size + y)) + (i % 4) * size;
            std::copy(from, from + size, to);
        }
    }
    return out;
}

} // namespace leafart
