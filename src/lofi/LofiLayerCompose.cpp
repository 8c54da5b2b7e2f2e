#include "lofi/LofiLayerCompose.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace LofiLayerCompose {

namespace {

// A layer texel (R, G, B, A bytes) as a frame's word (B, G, R, A).
inline std::uint32_t word(const std::uint8_t* t)
{
    return std::uint32_t(t[2]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[0]) << 16 | std::uint32_t(t[3]) << 24;
}

inline int channel(std::uint32_t w, int k) { return int((w >> (8 * k)) & 0xffu); }

inline std::uint32_t scalar(std::uint32_t p, std::uint32_t n, std::uint32_t inv, std::uint32_t a)
{
    std::uint32_t v = 0xff000000u;
    for (int k = 0; k < 3; ++k) {
        const int c = std::min(255, channel(n, k) + mul(channel(p, k), int(inv & 0xffu)));
        v |= std::uint32_t(std::min(255, mul(channel(a, k), 255 - c) + c)) << (8 * k);
    }
    return v;
}

// One row: the painting `p`, the over layer's colour `n` and what it leaves `inv`, the
// screened colour `a`, spread over its pixels; into `o`.
using Row = void (*)(const std::uint32_t* p, const std::uint32_t* n, const std::uint32_t* inv, const std::uint32_t* a,
                     std::uint32_t* o, int width);

#if defined(__SSE2__)
// Four pixels at a time, each channel in 16 bits: x * y / 255 as (t + (t >> 8) + 128) >> 8 of
// t = x * y, which stays below 65536.
void rowSse2(const std::uint32_t* p, const std::uint32_t* n, const std::uint32_t* inv, const std::uint32_t* a,
             std::uint32_t* o, int width)
{
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const auto mul16 = [half](__m128i x, __m128i y) {
        const __m128i t = _mm_mullo_epi16(x, y);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const auto blend = [&](__m128i p16, __m128i n16, __m128i inv16, __m128i a16) {
        const __m128i c = _mm_min_epi16(_mm_add_epi16(n16, mul16(p16, inv16)), full);
        return _mm_min_epi16(_mm_add_epi16(mul16(a16, _mm_sub_epi16(full, c)), c), full);
    };
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i vp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
        const __m128i vi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inv + i));
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i lo = blend(_mm_unpacklo_epi8(vp, zero), _mm_unpacklo_epi8(vn, zero), _mm_unpacklo_epi8(vi, zero),
                                 _mm_unpacklo_epi8(va, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(vp, zero), _mm_unpackhi_epi8(vn, zero), _mm_unpackhi_epi8(vi, zero),
                                 _mm_unpackhi_epi8(va, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    for (; i < width; ++i)
        o[i] = scalar(p[i], n[i], inv[i], a[i]);
}

// The same eight pixels at a time, where the processor has the wider vectors.
__attribute__((target("avx2"))) void rowAvx2(const std::uint32_t* p, const std::uint32_t* n, const std::uint32_t* inv,
                                             const std::uint32_t* a, std::uint32_t* o, int width)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), full = _mm256_set1_epi16(255);
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    const auto mul16 = [half](__m256i x, __m256i y) __attribute__((target("avx2"))) {
        const __m256i t = _mm256_mullo_epi16(x, y);
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half), 8);
    };
    const auto blend = [&](__m256i p16, __m256i n16, __m256i inv16, __m256i a16) __attribute__((target("avx2"))) {
        const __m256i c = _mm256_min_epi16(_mm256_add_epi16(n16, mul16(p16, inv16)), full);
        return _mm256_min_epi16(_mm256_add_epi16(mul16(a16, _mm256_sub_epi16(full, c)), c), full);
    };
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i vp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
        const __m256i vi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inv + i));
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        // Unpacking and packing work within each 128-bit half alike: the pixels keep their order.
        const __m256i lo = blend(_mm256_unpacklo_epi8(vp, zero), _mm256_unpacklo_epi8(vn, zero),
                                 _mm256_unpacklo_epi8(vi, zero), _mm256_unpacklo_epi8(va, zero));
        const __m256i hi = blend(_mm256_unpackhi_epi8(vp, zero), _mm256_unpackhi_epi8(vn, zero),
                                 _mm256_unpackhi_epi8(vi, zero), _mm256_unpackhi_epi8(va, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    rowSse2(p + i, n + i, inv + i, a + i, o + i, width - i);
}
#endif

[[maybe_unused]] void rowScalar(const std::uint32_t* p, const std::uint32_t* n, const std::uint32_t* inv, const std::uint32_t* a,
               std::uint32_t* o, int width)
{
    for (int i = 0; i < width; ++i)
        o[i] = scalar(p[i], n[i], inv[i], a[i]);
}

Row chosenRow()
{
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx2"))
        return rowAvx2;
    return rowSse2;
#else
    return rowScalar;
#endif
}

} // namespace

std::uint32_t pixel(std::uint32_t painting, const std::uint8_t* over, const std::uint8_t* screen)
{
    return scalar(painting, word(over), std::uint32_t(255 - over[3]), word(screen));
}

void compose(const std::uint32_t* painting, std::size_t paintingStride, const std::uint8_t* over,
             const std::uint8_t* screen, int artWidth, int artHeight, Place place, QRect rect, std::uint32_t* out,
             std::size_t outStride)
{
    if (rect.isEmpty() || artWidth < 1 || artHeight < 1 || !(place.width > 0) || !(place.height > 0))
        return;
    // The texel a pixel centre samples: where it lies across the layer, 0...1, times the
    // layer's size, rounded down and kept to the edge; in single precision, step by step.
    const auto texel = [](int pixel, float start, float length, int size) {
        const float u = (float(pixel) + 0.5f - start) / length;
        return std::clamp(int(std::floor(u * float(size))), 0, size - 1);
    };
    const int x0 = rect.left(), width = rect.width();
    // One art row's texels spread over the rectangle's columns: the over layer's colour and
    // what it leaves of the painting (255 - its alpha, in every channel), the screened colour.
    static thread_local std::vector<std::uint32_t> nCol, nInv, aCol;
    static thread_local std::vector<int> columns;
    nCol.resize(std::size_t(width));
    nInv.resize(std::size_t(width));
    aCol.resize(std::size_t(width));
    columns.resize(std::size_t(width));
    for (int i = 0; i < width; ++i)
        columns[std::size_t(i)] = texel(x0 + i, place.x, place.width, artWidth);
    static const Row row = chosenRow();
    int spread = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const int ay = texel(y, place.y, place.height, artHeight);
        if (ay != spread) {
            spread = ay;
            const std::uint8_t* n = over + std::size_t(ay) * std::size_t(artWidth) * 4;
            const std::uint8_t* a = screen + std::size_t(ay) * std::size_t(artWidth) * 4;
            for (int i = 0; i < width;) {
                // A run of columns on one art pixel.
                const int ax = columns[std::size_t(i)];
                const std::uint32_t nc = word(n + 4 * ax), ni = std::uint32_t(255 - n[4 * ax + 3]) * 0x01010101u;
                const std::uint32_t ac = word(a + 4 * ax);
                for (; i < width && columns[std::size_t(i)] == ax; ++i) {
                    nCol[std::size_t(i)] = nc;
                    nInv[std::size_t(i)] = ni;
                    aCol[std::size_t(i)] = ac;
                }
            }
        }
        row(painting + std::size_t(y) * paintingStride + std::size_t(x0), nCol.data(), nInv.data(), aCol.data(),
            out + std::size_t(y - rect.top()) * outStride, width);
    }
}

} // namespace LofiLayerCompose
