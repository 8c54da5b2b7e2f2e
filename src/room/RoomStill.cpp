#include "room/RoomView.h"

#include "platform/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

QImage RoomView::stillPicture() const
{
    if (stillSource_.isNull() || drawableSize_.isEmpty())
        return {};
    const auto u = uniforms(drawableSize_, 0);
    if (!u)
        return {};
    const QImage plate = stillSource_.convertToFormat(QImage::Format_RGB32);
    const int pw = plate.width(), ph = plate.height();
    QImage out(drawableSize_, QImage::Format_RGB32);
    if (out.isNull() || pw <= 0 || ph <= 0)
        return {};

    // The two texels and the weight along one axis for each target pixel, as the base pass
    // reads them: the pixel's centre (snapped to the art pixel in pixel-art rooms) into the
    // painting, texel coordinate u * size - 0.5, clamped to the edge, 8 bits of weight.
    struct Tap {
        int a, b;
        std::uint32_t w;   // weight of b, in 256ths
    };
    const float art = u->pix.x;
    const auto taps = [art](int count, float snapOrigin, float origin, float extent, int texels) {
        std::vector<Tap> row(std::size_t(count), Tap {});
        for (int i = 0; i < count; ++i) {
            float p = float(i) + 0.5f;
            if (art >= 1.5f)
                p = snapOrigin + (std::floor((p - snapOrigin) / art) + 0.5f) * art;
            const double t = double((p - origin) / extent) * texels - 0.5;
            const long fixed = std::lround(t * 256);
            const long a = fixed >= 0 ? fixed / 256 : -((255 - fixed) / 256);   // floor
            row[std::size_t(i)] = { int(std::clamp<long>(a, 0, texels - 1)), int(std::clamp<long>(a + 1, 0, texels - 1)),
                                    std::uint32_t(fixed - a * 256) };
        }
        return row;
    };
    const std::vector<Tap> xs = taps(out.width(), u->pix.y, u->imgOrigin.x, u->imgSizePx.x, pw);
    const std::vector<Tap> ys = taps(out.height(), u->pix.z, u->imgOrigin.y, u->imgSizePx.y, ph);

    // Truncated, as Mesa's software rasteriser blends 8-bit texels; two channels at a time.
    const auto mix = [](std::uint32_t p, std::uint32_t q, std::uint32_t w) {
        const std::uint32_t rb = ((p & 0x00ff00ffu) * (256 - w) + (q & 0x00ff00ffu) * w) >> 8;
        const std::uint32_t ag = (((p >> 8) & 0x00ff00ffu) * (256 - w) + ((q >> 8) & 0x00ff00ffu) * w) >> 8;
        return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
    };
    // In bands of rows on a few threads (it stands between the start and the first picture);
    // every row is the same as in one pass.
    const int width = out.width(), height = out.height();
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const auto band = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const Tap& ty = ys[std::size_t(y)];
            const auto* top = reinterpret_cast<const std::uint32_t*>(plate.constScanLine(ty.a));
            const auto* bottom = reinterpret_cast<const std::uint32_t*>(plate.constScanLine(ty.b));
            auto* line = reinterpret_cast<std::uint32_t*>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const Tap& tx = xs[std::size_t(x)];
                const std::uint32_t upper = mix(top[tx.a], top[tx.b], tx.w);
                const std::uint32_t lower = mix(bottom[tx.a], bottom[tx.b], tx.w);
                line[x] = mix(upper, lower, ty.w) | 0xff000000u;
            }
        }
    };
    inRowBands(height, band);
    return out;
}
