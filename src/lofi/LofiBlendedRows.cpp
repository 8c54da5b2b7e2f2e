#include "lofi/LofiBlendedRows.h"
#include "lofi/LofiLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// An eight-bit channel as a float, as the rasteriser converts it: times 1 / 255 in floats.
constexpr float perLevel = float(1.0 / 255.0);

// a * b / 255, rounded, as the rasteriser's blender multiplies two eight-bit values.
inline int mulNorm(int a, int b)
{
    const int t = a * b;
    return (t + (t >> 8) + 128) >> 8;
}

inline int channel(std::uint32_t v, int c)
{
    return int((v >> (8 * c)) & 0xffu);
}

// a + (b - a) w / 256, rounded to the nearest, as the sampler filters two eight-bit texels.
inline int lerp(int a, int b, int w)
{
    return a + (((b - a) * w + 128) >> 8);
}

// One pixel row of one row of the painting: the texels above and below the row's sample
// point and the weight of the lower in 256ths, and for each of `count` target pixels from
// the first its taps across, the mask's level (none: whole) and the pixel blended over.
struct RowRun {
    const std::uint32_t* upper;
    const std::uint32_t* lower;
    int down;
    const LofiBlendedRowsTap* across;
    const std::uint8_t* mask;
    std::uint32_t* out;
    int count;
    float opacity;
};

// The pixel i of the run: the painting filtered at its sample point, times its opacity, blended
// over what lies there.
inline void blendPixel(const RowRun& run, int i)
{
    const int m = run.mask ? int(run.mask[i]) : 255;
    if (m == 0)
        return;
    const float a = m == 255 ? run.opacity : run.opacity * (float(m) * perLevel);
    const LofiBlendedRowsTap& across = run.across[i];
    const std::uint32_t a00 = run.upper[across.i0], a01 = run.upper[across.i1];
    const std::uint32_t a10 = run.lower[across.i0], a11 = run.lower[across.i1];
    const int alpha = lofiLevel(a);
    const int keep = 255 - alpha;
    const std::uint32_t under = run.out[i];
    std::uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const int top = lerp(channel(a00, c), channel(a01, c), across.w);
        const int bottom = lerp(channel(a10, c), channel(a11, c), across.w);
        const int src = lofiLevel(float(lerp(top, bottom, run.down)) * perLevel * a);
        result |= std::uint32_t(std::min(255, src + mulNorm(channel(under, c), keep))) << (8 * c);
    }
    result |= std::uint32_t(std::min(255, alpha + mulNorm(channel(under, 3), keep))) << 24;
    run.out[i] = result;
}

void blendRunPlain(const RowRun& run)
{
    for (int i = 0; i < run.count; ++i)
        blendPixel(run, i);
}

#if defined(__SSE2__) && defined(__GNUC__)
// Two pixels at a time where both are whole (or the row has no mask) and each has two texels
// side by side, the same arithmetic in sixteen-bit lanes: (d w + 128) >> 8 is the rounded
// high half of d times 128 w, and the colour times the opacity is worked in floats as the
// shader does; the rest one by one.
// Two pixels' texels filtered across, in sixteen-bit lanes (B, G, R, A of each).
__attribute__((target("ssse3"))) inline __m128i filteredPair(const std::uint32_t* row, const LofiBlendedRowsTap& p,
                                                             const LofiBlendedRowsTap& q, __m128i across)
{
    const __m128i firstOf = _mm_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
    const __m128i secondOf = _mm_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + p.i0)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + q.i0)));
    const __m128i first = _mm_shuffle_epi8(both, firstOf), second = _mm_shuffle_epi8(both, secondOf);
    return _mm_add_epi16(first, _mm_mulhrs_epi16(_mm_sub_epi16(second, first), across));
}

// A pixel's four filtered channels (32-bit lanes) times the opacity, as the shader works it and
// rounds it to eight bits.
inline __m128i premultiplied(__m128i v, __m128 opacity)
{
    const __m128 f = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(perLevel)), opacity);
    return _mm_cvtps_epi32(_mm_mul_ps(f, _mm_set1_ps(255.0f)));
}

__attribute__((target("ssse3"))) void blendRunPaired(const RowRun& run)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i down = _mm_set1_epi16(std::int16_t(run.down << 7));
    const __m128i half = _mm_set1_epi16(128);
    const int alpha = lofiLevel(run.opacity);
    const __m128i keep = _mm_set1_epi16(std::int16_t(255 - alpha));
    const __m128 opacity = _mm_set1_ps(run.opacity);
    int i = 0;
    while (i + 1 < run.count) {
        const LofiBlendedRowsTap& p = run.across[i];
        const LofiBlendedRowsTap& q = run.across[i + 1];
        const bool whole = !run.mask || (run.mask[i] == 255 && run.mask[i + 1] == 255);
        if (!whole || p.i1 != p.i0 + 1 || q.i1 != q.i0 + 1) {
            blendPixel(run, i);
            ++i;
            continue;
        }
        const __m128i across = _mm_setr_epi16(std::int16_t(p.w << 7), std::int16_t(p.w << 7), std::int16_t(p.w << 7),
                                              std::int16_t(p.w << 7), std::int16_t(q.w << 7), std::int16_t(q.w << 7),
                                              std::int16_t(q.w << 7), std::int16_t(q.w << 7));
        const __m128i top = filteredPair(run.upper, p, q, across);
        const __m128i bottom = filteredPair(run.lower, p, q, across);
        const __m128i v = _mm_add_epi16(top, _mm_mulhrs_epi16(_mm_sub_epi16(bottom, top), down));
        // The painting's alpha is whole: its lane comes out as the row's own opacity.
        const __m128i src = _mm_packs_epi32(premultiplied(_mm_unpacklo_epi16(v, zero), opacity),
                                            premultiplied(_mm_unpackhi_epi16(v, zero), opacity));
        __m128i under = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.out + i)), zero);
        under = _mm_mullo_epi16(under, keep);
        under = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(under, _mm_srli_epi16(under, 8)), half), 8);
        const __m128i sum = _mm_add_epi16(src, under);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(run.out + i), _mm_packus_epi16(sum, sum));
        i += 2;
    }
    for (; i < run.count; ++i)
        blendPixel(run, i);
}

// The same four pixels at a time where the processor has the wider vectors: each 128-bit half
// holds two pixels as the paired way does, and works them alike.
__attribute__((target("avx2"))) void blendRunQuad(const RowRun& run)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i down = _mm256_set1_epi16(std::int16_t(run.down << 7));
    const __m256i half = _mm256_set1_epi16(128);
    const int alpha = lofiLevel(run.opacity);
    const __m256i keep = _mm256_set1_epi16(std::int16_t(255 - alpha));
    const __m256 opacity = _mm256_set1_ps(run.opacity), level = _mm256_set1_ps(perLevel);
    const __m256 scale = _mm256_set1_ps(255.0f);
    const __m256i firstOf = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 0, -1, 1, -1, 2,
                                             -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
    const __m256i secondOf = _mm256_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1, 4, -1, 5, -1,
                                              6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    const auto pairOf = [](const std::uint32_t* row, int a, int b) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + a)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + b)));
    };
    const auto premultiplied4 = [&](__m256i v, __m256 opacity) __attribute__((target("avx2"))) {
        const __m256 f = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), level), opacity);
        return _mm256_cvtps_epi32(_mm256_mul_ps(f, scale));
    };
    int i = 0;
    while (i + 3 < run.count) {
        const LofiBlendedRowsTap* t = run.across + i;
        if (t[0].i1 != t[0].i0 + 1 || t[1].i1 != t[1].i0 + 1 || t[2].i1 != t[2].i0 + 1 || t[3].i1 != t[3].i0 + 1) {
            blendPixel(run, i);
            ++i;
            continue;
        }
        // Through a mask, each pixel's opacity and what it leaves, as blendPixel works them; a
        // pixel the mask hides is blended with nothing and keeps its colour.
        __m256 opacityLo = opacity, opacityHi = opacity;
        __m256i keepOf = keep;
        if (run.mask) {
            std::uint32_t four;
            std::memcpy(&four, run.mask + i, 4);
            if (four == 0) {
                i += 4;
                continue;
            }
            if (four != 0xffffffffu) {
                float a[4];
                std::int16_t k[4];
                for (int p = 0; p < 4; ++p) {
                    const int m = run.mask[i + p];
                    a[p] = m == 255 ? run.opacity : run.opacity * (float(m) * perLevel);
                    k[p] = std::int16_t(255 - lofiLevel(a[p]));
                }
                opacityLo = _mm256_setr_ps(a[0], a[0], a[0], a[0], a[2], a[2], a[2], a[2]);
                opacityHi = _mm256_setr_ps(a[1], a[1], a[1], a[1], a[3], a[3], a[3], a[3]);
                keepOf = _mm256_setr_epi16(k[0], k[0], k[0], k[0], k[1], k[1], k[1], k[1], k[2], k[2], k[2], k[2], k[3],
                                           k[3], k[3], k[3]);
            }
        }
        const __m256i across = _mm256_setr_epi16(
            std::int16_t(t[0].w << 7), std::int16_t(t[0].w << 7), std::int16_t(t[0].w << 7), std::int16_t(t[0].w << 7),
            std::int16_t(t[1].w << 7), std::int16_t(t[1].w << 7), std::int16_t(t[1].w << 7), std::int16_t(t[1].w << 7),
            std::int16_t(t[2].w << 7), std::int16_t(t[2].w << 7), std::int16_t(t[2].w << 7), std::int16_t(t[2].w << 7),
            std::int16_t(t[3].w << 7), std::int16_t(t[3].w << 7), std::int16_t(t[3].w << 7), std::int16_t(t[3].w << 7));
        const auto filtered = [&](const std::uint32_t* row) __attribute__((target("avx2"))) {
            const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(pairOf(row, t[0].i0, t[1].i0)),
                                                         pairOf(row, t[2].i0, t[3].i0), 1);
            const __m256i first = _mm256_shuffle_epi8(both, firstOf), second = _mm256_shuffle_epi8(both, secondOf);
            return _mm256_add_epi16(first, _mm256_mulhrs_epi16(_mm256_sub_epi16(second, first), across));
        };
        const __m256i top = filtered(run.upper);
        const __m256i bottom = filtered(run.lower);
        const __m256i v = _mm256_add_epi16(top, _mm256_mulhrs_epi16(_mm256_sub_epi16(bottom, top), down));
        // The low unpacking holds the first pixel of each half, the high one the second.
        const __m256i src = _mm256_packs_epi32(premultiplied4(_mm256_unpacklo_epi16(v, zero), opacityLo),
                                               premultiplied4(_mm256_unpackhi_epi16(v, zero), opacityHi));
        __m256i under = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.out + i)));
        under = _mm256_mullo_epi16(under, keepOf);
        under = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(under, _mm256_srli_epi16(under, 8)), half), 8);
        const __m256i sum = _mm256_add_epi16(src, under);
        // Each half's two pixels are its low eight bytes: the two halves' put side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(run.out + i), _mm256_castsi256_si128(packed));
        i += 4;
    }
    for (; i < run.count; ++i)
        blendPixel(run, i);
}
#endif

void blendRun(const RowRun& run)
{
#if defined(__SSE2__) && defined(__GNUC__)
    static const bool quad = __builtin_cpu_supports("avx2");
    static const bool paired = __builtin_cpu_supports("ssse3");
    if (quad) {
        blendRunQuad(run);
        return;
    }
    if (paired) {
        blendRunPaired(run);
        return;
    }
#endif
    blendRunPlain(run);
}

// The first pixel whose centre lies at or after the edge e (vertices lie on 256ths of a pixel).
inline int firstPixel(float e)
{
    const double snapped = std::nearbyint(double(e) * 256) / 256;
    return int(std::ceil(snapped - 0.5));
}

} // namespace

bool LofiBlendedRows::composable(const LofiPrim& p)
{
    const int mask = int(p.rot.w);
    return int(p.rot.z) == LofiPrim::strip && p.rot.x == 1 && p.rot.y == 0 && mask >= 0 && mask <= 4
        && (mask > 0 || p.color.w < 1) && std::isfinite(p.par.x) && std::isfinite(p.par.y);
}

void LofiBlendedRows::setPainting(std::shared_ptr<const LofiPlate> painting)
{
    painting_ = painting && painting->whole() ? std::move(painting) : nullptr;
    plateWidth_ = painting_ ? painting_->width : 0;
    plateHeight_ = painting_ ? painting_->height : 0;
    plate_ = painting_ ? std::span<const std::uint32_t>(painting_->texels) : std::span<const std::uint32_t>();
}

void LofiBlendedRows::release()
{
    setPainting(nullptr);
    maskPlace_ = {};
    maskPlanes_ = {};
    maskRowsDone_ = {};
    across_ = {};
}

void LofiBlendedRows::setMasks(const LofiMaskTexels& masks)
{
    masks_ = masks;
    maskPlace_ = {};
}

QRect LofiBlendedRows::bounds(const LofiPrim* rows, std::size_t count, const Place& place)
{
    QRect united;
    const QRect target(QPoint(0, 0), place.target);
    for (std::size_t i = 0; i < count; ++i) {
        const LofiPrim& p = rows[i];
        const float hx = p.geo.z + place.margin, hy = p.geo.w + place.margin;
        const int x0 = firstPixel(place.originX + p.geo.x - hx), x1 = firstPixel(place.originX + p.geo.x + hx);
        const int y0 = firstPixel(place.originY + p.geo.y - hy), y1 = firstPixel(place.originY + p.geo.y + hy);
        if (x1 > x0 && y1 > y0)
            united |= QRect(x0, y0, x1 - x0, y1 - y0) & target;
    }
    return united;
}

LofiBlendedRows::Tap LofiBlendedRows::tap(float unit, float scene, int size)
{
    // In 256ths of a texel, rounded to the nearest, half a texel back; clamped to the edge.
    const float scaled = unit / scene * float(size * 256);
    const long long s = std::isfinite(scaled) ? std::llrint(scaled) - 128 : 0;
    const long long i = s >> 8;
    Tap t;
    t.i0 = int(std::clamp<long long>(i, 0, size - 1));
    t.i1 = int(std::clamp<long long>(i + 1, 0, size - 1));
    t.w = int(s & 255);
    return t;
}

#if defined(__SSE2__) && defined(__GNUC__)
namespace {

// Eight columns' taps at a time, the same steps in floats lane by lane; false (nothing written)
// where a coordinate is too far out for 32 bits, which tap() clamps.
__attribute__((target("avx2"))) bool eightTaps(int x, float originX, float ox, float scene, int size,
                                               LofiBlendedRowsTap* out)
{
    const __m256 fx = _mm256_add_ps(_mm256_set1_ps(float(x)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 unit = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(fx, _mm256_set1_ps(0.5f)), _mm256_set1_ps(originX)),
                                      _mm256_set1_ps(ox));
    const __m256 scaled = _mm256_mul_ps(_mm256_div_ps(unit, _mm256_set1_ps(scene)), _mm256_set1_ps(float(size * 256)));
    const __m256 far = _mm256_set1_ps(1073741824.0f);
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), scaled);
    if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, far, _CMP_LT_OQ)) != 0xff)
        return false;
    const __m256i s = _mm256_sub_epi32(_mm256_cvtps_epi32(scaled), _mm256_set1_epi32(128));
    const __m256i i = _mm256_srai_epi32(s, 8), last = _mm256_set1_epi32(size - 1), none = _mm256_setzero_si256();
    alignas(32) std::int32_t i0[8], i1[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i0), _mm256_min_epi32(_mm256_max_epi32(i, none), last));
    _mm256_store_si256(reinterpret_cast<__m256i*>(i1),
                       _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(i, _mm256_set1_epi32(1)), none), last));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), _mm256_and_si256(s, _mm256_set1_epi32(255)));
    for (int k = 0; k < 8; ++k)
        out[k] = { i0[k], i1[k], w[k] };
    return true;
}

} // namespace
#endif

void LofiBlendedRows::acrossTaps(int x0, int count, float originX, float ox, float scene, int size, Tap* out)
{
    int k = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        while (k + 8 <= count && eightTaps(x0 + k, originX, ox, scene, size, out + k))
            k += 8;
#endif
    for (; k < count; ++k)
        out[k] = tap((float(x0 + k) + 0.5f - originX) - ox, scene, size);
}

const std::uint8_t* LofiBlendedRows::maskRow(int k, int y, const Place& place)
{
    const int mw = masks_.width, mh = masks_.height;
    if (k < 1 || k > 4 || mw <= 0 || mh <= 0 || masks_.rgba.size() < std::size_t(mw) * std::size_t(mh) * 4)
        return nullptr;
    if (!(maskPlace_ == place)) {
        maskPlace_ = place;
        for (int i = 0; i < 4; ++i) {
            maskPlanes_[std::size_t(i)].clear();
            maskRowsDone_[std::size_t(i)].clear();
        }
    }
    const int w = place.target.width(), h = place.target.height();
    auto& plane = maskPlanes_[std::size_t(k - 1)];
    auto& done = maskRowsDone_[std::size_t(k - 1)];
    if (plane.empty()) {
        plane.assign(std::size_t(w) * std::size_t(h), 0);
        done.assign(std::size_t(h), 0);
    }
    std::uint8_t* out = plane.data() + std::size_t(y) * std::size_t(w);
    if (!done[std::size_t(y)]) {
        done[std::size_t(y)] = 1;
        const Tap t = tap(float(y) + 0.5f - place.originY, place.sceneHeight, mh);
        const int c = k - 1;
        const auto texel = [&](int tx, int ty) { return int(masks_.at(tx, ty, c)); };
        for (int px = 0; px < w; ++px) {
            const Tap s = tap(float(px) + 0.5f - place.originX, place.sceneWidth, mw);
            const int top = lerp(texel(s.i0, t.i0), texel(s.i1, t.i0), s.w);
            const int bottom = lerp(texel(s.i0, t.i1), texel(s.i1, t.i1), s.w);
            out[px] = std::uint8_t(lerp(top, bottom, t.w));
        }
    }
    return out;
}

void LofiBlendedRows::compose(const LofiPrim* rows, std::size_t count, const Place& place, const QRect& band,
                              std::uint32_t* pixels)
{
    if (!hasPainting() || !pixels || band.isEmpty() || !(place.sceneWidth > 0) || !(place.sceneHeight > 0))
        return;
    const QRect area = band & QRect(QPoint(0, 0), place.target);
    const int pw = plateWidth_, ph = plateHeight_;
    const std::size_t stride = std::size_t(band.width());
    for (std::size_t r = 0; r < count; ++r) {
        const LofiPrim& p = rows[r];
        if (int(p.rot.z) != LofiPrim::strip || p.rot.x != 1 || p.rot.y != 0)
            continue;
        const float hx = p.geo.z + place.margin, hy = p.geo.w + place.margin;
        const QRect quad = QRect(QPoint(firstPixel(place.originX + p.geo.x - hx), firstPixel(place.originY + p.geo.y - hy)),
                                 QPoint(firstPixel(place.originX + p.geo.x + hx) - 1,
                                        firstPixel(place.originY + p.geo.y + hy) - 1))
            & area;
        if (quad.isEmpty())
            continue;
        const int mask = int(p.rot.w);
        const float opacity = p.color.w;
        const float ox = p.par.x, oy = p.par.y;
        across_.resize(std::size_t(quad.width()));
        acrossTaps(quad.left(), quad.width(), place.originX, ox, place.sceneWidth, pw, across_.data());
        for (int y = quad.top(); y <= quad.bottom(); ++y) {
            const Tap down = tap((float(y) + 0.5f - place.originY) - oy, place.sceneHeight, ph);
            RowRun run;
            run.upper = plate_.data() + std::size_t(down.i0) * std::size_t(pw);
            run.lower = plate_.data() + std::size_t(down.i1) * std::size_t(pw);
            run.down = down.w;
            run.across = across_.data();
            run.mask = nullptr;
            if (mask > 0) {
                run.mask = maskRow(mask, y, place);
                if (!run.mask)
                    break;
                run.mask += quad.left();
            }
            run.out = pixels + std::size_t(y - band.top()) * stride + std::size_t(quad.left() - band.left());
            run.count = quad.width();
            run.opacity = opacity;
            blendRun(run);
        }
    }
}
