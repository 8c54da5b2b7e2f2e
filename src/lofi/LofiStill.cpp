#include "lofi/LofiStill.h"

#include "lofi/LofiRenderer.h"
#include "platform/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace LofiStill {

QImage picture(const QImage& painting, QSize target, bool zoom)
{
    if (painting.isNull() || target.isEmpty())
        return {};
    const QImage plate = painting.convertToFormat(QImage::Format_RGB32);
    const int pw = plate.width(), ph = plate.height();
    const LofiRenderer::Placement place =
        LofiRenderer::fill(QSizeF(pw, ph), QSizeF(target), 0, zoom);
    QImage out(target, QImage::Format_RGB32);
    out.fill(Qt::black);   // what the pass clears to, where the painting does not reach
    if (out.isNull() || !(place.width > 0) || !(place.height > 0))
        return out;

    // The filter's two texels and weight along one axis for each target pixel, as GL
    // samples at the pixel's centre: texel coordinate u * size - 0.5, clamped to the edge.
    struct Tap {
        int a, b;
        std::uint32_t w;   // weight of b, in 256ths
    };
    const auto taps = [](int count, float origin, float extent, int texels) {
        std::vector<Tap> row(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double t = (i + 0.5 - double(origin)) / double(extent) * texels - 0.5;
            const long fixed = std::lround(t * 256);   // 8 bits below the texel
            const int a = int(fixed >> 8);
            row[std::size_t(i)] = { std::clamp(a, 0, texels - 1), std::clamp(a + 1, 0, texels - 1),
                                    std::uint32_t(fixed & 255) };
        }
        return row;
    };
    const std::vector<Tap> xs = taps(target.width(), place.x, place.width, pw);
    const std::vector<Tap> ys = taps(target.height(), place.y, place.height, ph);
    // Covered pixels only: a painting moved off an edge leaves the clear colour there.
    const auto inside = [](int i, float origin, float extent) { return i + 0.5 >= origin && i + 0.5 < origin + extent; };

    // Truncated, as Mesa's software rasteriser blends 8-bit texels.
    const auto mix = [](std::uint32_t p, std::uint32_t q, std::uint32_t w) {
        // Both channel pairs (red and blue, then alpha and green) at once.
        const std::uint32_t rb = ((p & 0x00ff00ffu) * (256 - w) + (q & 0x00ff00ffu) * w) >> 8;
        const std::uint32_t ag = (((p >> 8) & 0x00ff00ffu) * (256 - w) + ((q >> 8) & 0x00ff00ffu) * w) >> 8;
        return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
    };
    // Written through one pointer taken here: scanLine() on several threads would race.
    uchar* const bits = out.bits();
    const std::size_t stride = std::size_t(out.bytesPerLine());
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            if (!inside(y, place.y, place.height))
                continue;
            const Tap& ty = ys[std::size_t(y)];
            const auto* top = reinterpret_cast<const std::uint32_t*>(plate.constScanLine(ty.a));
            const auto* bottom = reinterpret_cast<const std::uint32_t*>(plate.constScanLine(ty.b));
            auto* line = reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * stride);
            for (int x = 0; x < target.width(); ++x) {
                if (!inside(x, place.x, place.width))
                    continue;
                const Tap& tx = xs[std::size_t(x)];
                const std::uint32_t upper = mix(top[tx.a], top[tx.b], tx.w);
                const std::uint32_t lower = mix(bottom[tx.a], bottom[tx.b], tx.w);
                line[x] = mix(upper, lower, ty.w) | 0xff000000u;
            }
        }
    };
    // In bands on a few threads: the still is what a new user waits for.
    inRowBands(target.height(), rows);
    return out;
}

} // namespace LofiStill
