#include "lofi/LofiSwayPainting.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where a pixel centre falls among the texels of an axis `size` texels long drawn over
// `length` pixels from `start`: the texel before it, the one after (clamped to the edge) and
// the weight of the second in 256ths, cut down as the rasteriser cuts it.
struct Tap {
    int i0 = 0, i1 = 0;
    int w = 0;
};

Tap tap(int pixel, float start, float length, int size)
{
    const double s = (double(pixel) + 0.5 - double(start)) / double(length) * size - 0.5;
    const double f = std::floor(s);
    const int i = int(f);
    return { std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), std::clamp(int((s - f) * 256), 0, 255) };
}

// a + (b - a) * w / 256, rounded down, as the rasteriser blends two 8-bit texels.
inline std::uint8_t blend(int a, int b, int w)
{
    return std::uint8_t(a + (((b - a) * w) >> 8));
}

} // namespace

bool LofiSwayPainting::fits(QSize target, float x, float width, int plateHeight) const
{
    return !rows_.empty() && target == target_ && x == x_ && width == width_ && plateHeight == plateHeight_;
}

void LofiSwayPainting::prepare(const std::uint8_t* plate, int plateWidth, int plateHeight, std::size_t stride,
                               QSize target, float x, float width)
{
    target_ = target;
    x_ = x;
    width_ = width;
    plateHeight_ = plateHeight;
    const int tw = target.width();
    const std::size_t rowBytes = std::size_t(tw) * 4;
    rows_.assign(rowBytes * std::size_t(plateHeight), 0);
    std::vector<Tap> taps(static_cast<std::size_t>(tw));
    for (int c = 0; c < tw; ++c)
        taps[std::size_t(c)] = tap(c, x, width, plateWidth);
    for (int r = 0; r < plateHeight; ++r) {
        const std::uint8_t* src = plate + std::size_t(r) * stride;
        std::uint8_t* dst = rows_.data() + std::size_t(r) * rowBytes;
        for (int c = 0; c < tw; ++c) {
            const Tap& t = taps[std::size_t(c)];
            for (int k = 0; k < 4; ++k)
                dst[4 * c + k] = blend(src[4 * t.i0 + k], src[4 * t.i1 + k], t.w);
        }
    }
}

void LofiSwayPainting::draw(float y, float height, std::vector<std::uint32_t>& out) const
{
    const int tw = target_.width(), th = target_.height();
    out.resize(std::size_t(tw) * std::size_t(th));
    const std::size_t rowBytes = std::size_t(tw) * 4;
    for (int r = 0; r < th; ++r) {
        std::uint32_t* dst = out.data() + std::size_t(r) * std::size_t(tw);
        // Rows whose centre the painting does not cover stay as a cleared frame has them.
        const float centre = float(r) + 0.5f;
        if (!(centre >= y && centre < y + height)) {
            std::fill(dst, dst + tw, 0xff000000u);
            continue;
        }
        const Tap t = tap(r, y, height, plateHeight_);
        const std::uint8_t* a = rows_.data() + std::size_t(t.i0) * rowBytes;
        const std::uint8_t* b = rows_.data() + std::size_t(t.i1) * rowBytes;
        auto* bytes = reinterpret_cast<std::uint8_t*>(dst);
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen channels at a time: (b - a) * w / 256 rounded down is the high half of
        // 2 (b - a) times 128 w, which both fit in 16 bits.
        const __m128i w = _mm_set1_epi16(std::int16_t(t.w << 7));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i aLo = _mm_unpacklo_epi8(va, zero), aHi = _mm_unpackhi_epi8(va, zero);
            const __m128i bLo = _mm_unpacklo_epi8(vb, zero), bHi = _mm_unpackhi_epi8(vb, zero);
            const __m128i dLo = _mm_slli_epi16(_mm_sub_epi16(bLo, aLo), 1);
            const __m128i dHi = _mm_slli_epi16(_mm_sub_epi16(bHi, aHi), 1);
            const __m128i lo = _mm_add_epi16(aLo, _mm_mulhi_epi16(dLo, w));
            const __m128i hi = _mm_add_epi16(aHi, _mm_mulhi_epi16(dHi, w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < rowBytes; ++i)
            bytes[i] = blend(a[i], b[i], t.w);
    }
}
