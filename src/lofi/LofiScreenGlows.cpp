#include "lofi/LofiScreenGlows.h"
#include "lofi/LofiLevels.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace LofiScreenGlows {

namespace {

// A glow as its rows are composed: the centre in scene units, where scene (0, 0) lies, the
// radius, the opacity and the colour's channels in the frame's order (B, G, R).
struct Glow {
    float gx = 0, gy = 0, ox = 0, oy = 0;
    float r = 1, alpha = 0;
    float b = 0, g = 0, red = 0;
    float reach = 0;   // beyond this distance from the centre its colour rounds to nothing
    bool within = false;   // colour and opacity within 0...1
};

// Levels under this at the centre round to nothing (a half would round to even: nothing too).
constexpr float faintest = 0.45f;

Glow glowOf(const LofiPrim& p, const Place& place)
{
    Glow g;
    g.gx = p.geo.x;
    g.gy = p.geo.y;
    g.ox = place.originX;
    g.oy = place.originY;
    g.r = p.geo.z;
    g.alpha = p.color.w;
    g.b = p.color.z;
    g.g = p.color.y;
    g.red = p.color.x;
    const auto unit = [](float v) { return v >= 0 && v <= 1; };
    g.within = unit(g.b) && unit(g.g) && unit(g.red) && unit(g.alpha);
    const float brightest = std::max({ g.b, g.g, g.red }) * g.alpha * 255.0f;
    if (!(g.r > 0) || !(brightest >= faintest)) {
        g.reach = 0;
        return g;
    }
    // The colour at distance d is brightest * (1 - d / r): under `faintest` past r (1 - q).
    const float q = faintest / brightest;
    g.reach = std::min(g.r, g.r * (1 - q) + 0.5f);
    return g;
}

// x * y / 255 rounded, for x, y in 0...255, as the blender multiplies eight-bit values.
inline int mul(int x, int y)
{
    const int t = x * y;
    return (t + (t >> 8) + 0x80) >> 8;
}

// The glow's opacity at a point `lx`, `ly` from its centre, worked as the shader works it.
inline float opacityAt(const Glow& g, float lx, float ly)
{
    const float d = std::sqrt(lx * lx + ly * ly);
    return g.alpha * std::clamp(1.0f - d / g.r, 0.0f, 1.0f);
}

inline std::uint32_t screened(std::uint32_t under, int b, int gr, int r)
{
    const int levels[3] = { b, gr, r };
    std::uint32_t v = under & 0xff000000u;
    for (int k = 0; k < 3; ++k) {
        const int d = int((under >> (8 * k)) & 0xffu);
        v |= std::uint32_t(std::min(255, mul(levels[k], 255 - d) + d)) << (8 * k);
    }
    return v;
}

// Pixels x0 ... x0 + count - 1 of a target row whose centres lie `ly` below the glow's, at `p`.
using Row = void (*)(const Glow& g, float ly, int x0, int count, std::uint32_t* p);

void rowScalar(const Glow& g, float ly, int x0, int count, std::uint32_t* p)
{
    for (int i = 0; i < count; ++i) {
        const float lx = ((float(x0 + i) + 0.5f) - g.ox) - g.gx;
        const float a = opacityAt(g, lx, ly);
        const int b = lofiLevel(g.b * a), gr = lofiLevel(g.g * a), r = lofiLevel(g.red * a);
        if ((b | gr | r) != 0)
            p[i] = screened(p[i], b, gr, r);
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
// Eight pixels at a time: the same float steps lane by lane (no fused multiply-adds, which
// would round otherwise), the levels packed into words and screened in sixteen-bit lanes.
__attribute__((target("avx2"))) void rowAvx2(const Glow& g, float ly, int x0, int count, std::uint32_t* p)
{
    const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 half = _mm256_set1_ps(0.5f), ox = _mm256_set1_ps(g.ox), gx = _mm256_set1_ps(g.gx);
    const __m256 ly2 = _mm256_set1_ps(ly * ly), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 radius = _mm256_set1_ps(g.r), alpha = _mm256_set1_ps(g.alpha), scale = _mm256_set1_ps(255.0f);
    const __m256 cb = _mm256_set1_ps(g.b), cg = _mm256_set1_ps(g.g), cr = _mm256_set1_ps(g.red);
    const __m256i top = _mm256_set1_epi32(255), none = _mm256_setzero_si256();
    const __m256i zero16 = _mm256_setzero_si256(), half16 = _mm256_set1_epi16(0x80), full16 = _mm256_set1_epi16(255);
    // Colours and opacity within 0...1 give levels within 0...255 as they are.
    const bool within = g.within;
    const auto level = [&](__m256 c, __m256 a) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_mul_ps(c, a), scale));
        return within ? v : _mm256_max_epi32(_mm256_min_epi32(v, top), none);
    };
    const auto mul16 = [&](__m256i x, __m256i y) __attribute__((target("avx2"))) {
        const __m256i t = _mm256_mullo_epi16(x, y);
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half16), 8);
    };
    const auto screen16 = [&](__m256i s, __m256i d) __attribute__((target("avx2"))) {
        return _mm256_min_epi16(_mm256_add_epi16(mul16(s, _mm256_sub_epi16(full16, d)), d), full16);
    };
    // The columns as floats, whole numbers and so exact as they step.
    __m256 fx = _mm256_add_ps(_mm256_set1_ps(float(x0)), steps);
    const __m256 eight = _mm256_set1_ps(8.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8, fx = _mm256_add_ps(fx, eight)) {
        const __m256 lx = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(fx, half), ox), gx);
        const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(lx, lx), ly2));
        // A distance is never below 0: 1 - d / r never above 1.
        const __m256 cov = _mm256_max_ps(_mm256_sub_ps(one, _mm256_div_ps(d, radius)), zero);
        const __m256 a = _mm256_mul_ps(alpha, cov);
        const __m256i s = _mm256_or_si256(
            level(cb, a), _mm256_or_si256(_mm256_slli_epi32(level(cg, a), 8), _mm256_slli_epi32(level(cr, a), 16)));
        if (_mm256_testz_si256(s, s))
            continue;
        auto* at = reinterpret_cast<__m256i*>(p + i);
        const __m256i under = _mm256_loadu_si256(at);
        // Unpacking and packing work within each 128-bit half alike: the pixels keep their order.
        const __m256i lo = screen16(_mm256_unpacklo_epi8(s, zero16), _mm256_unpacklo_epi8(under, zero16));
        const __m256i hi = screen16(_mm256_unpackhi_epi8(s, zero16), _mm256_unpackhi_epi8(under, zero16));
        _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
    }
    rowScalar(g, ly, x0 + i, count - i, p + i);
}
#endif

// How far below the glow's centre the centres of target row y lie, in scene units.
inline float rowOffset(const Glow& g, int y)
{
    return ((float(y) + 0.5f) - g.oy) - g.gy;
}

// The pixels of row y within `area` whose centres may lie within the glow's reach, a pixel more
// each way (first > second: none).
std::pair<int, int> chordOf(const Glow& g, int y, const QRect& area)
{
    const float ly = rowOffset(g, y);
    const double across = double(g.reach) * g.reach - double(ly) * ly;
    if (!(across > 0))
        return { 1, 0 };
    const double cx = double(g.ox) + g.gx, hw = std::sqrt(across);
    return { std::max(area.left(), int(std::floor(cx - hw - 0.5)) - 1),
             std::min(area.right(), int(std::ceil(cx + hw - 0.5)) + 1) };
}

Row chosenRow()
{
#if defined(__SSE2__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return rowAvx2;
#endif
    return rowScalar;
}

} // namespace

bool composable(const LofiPrim& p)
{
    return int(p.rot.z) == LofiPrim::glow && int(p.rot.w) == 0 && p.geo.z == p.geo.w;
}

QRect bounds(const LofiPrim& p, const Place& place)
{
    const Glow g = glowOf(p, place);
    if (!(g.reach > 0) || place.target.isEmpty())
        return {};
    // Pixels whose centres may lie within reach, a pixel more each way for rounding.
    const double cx = double(g.ox) + g.gx, cy = double(g.oy) + g.gy;
    const double x0 = std::floor(cx - g.reach - 0.5) - 1, x1 = std::ceil(cx + g.reach - 0.5) + 1;
    const double y0 = std::floor(cy - g.reach - 0.5) - 1, y1 = std::ceil(cy + g.reach - 0.5) + 1;
    const double w = place.target.width(), h = place.target.height();
    if (!(x1 >= 0 && y1 >= 0 && x0 < w && y0 < h))
        return {};
    const int left = int(std::max(0.0, x0)), top = int(std::max(0.0, y0));
    const int right = int(std::min(w - 1, x1)), bottom = int(std::min(h - 1, y1));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<Group> groups(const LofiPrim* glows, std::size_t count, const Place& place)
{
    std::vector<Group> out;
    for (std::size_t i = 0; i < count; ++i) {
        const QRect r = bounds(glows[i], place);
        if (!r.isEmpty())
            out.push_back({ r, { i }, {} });
    }
    // Groups whose rectangles overlap are joined until none do; each keeps its glows in order.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < out.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < out.size() && !joined; ++j) {
                if (!out[i].rect.intersects(out[j].rect))
                    continue;
                out[i].rect |= out[j].rect;
                out[i].glows.insert(out[i].glows.end(), out[j].glows.begin(), out[j].glows.end());
                std::sort(out[i].glows.begin(), out[i].glows.end());
                out.erase(out.begin() + std::ptrdiff_t(j));
                joined = true;
            }
    }
    // Each group's rows as wide as its glows' chords there, a band every few rows.
    constexpr int bandRows = 16;
    for (Group& group : out) {
        const QRect& r = group.rect;
        std::vector<std::pair<int, int>> spans(std::size_t(r.height()), { r.right() + 1, r.left() - 1 });
        for (std::size_t i : group.glows) {
            const Glow g = glowOf(glows[i], place);
            const QRect area = bounds(glows[i], place);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const auto chord = chordOf(g, y, area);
                auto& span = spans[std::size_t(y - r.top())];
                if (chord.first <= chord.second)
                    span = { std::min(span.first, chord.first), std::max(span.second, chord.second) };
            }
        }
        for (int y = r.top(); y <= r.bottom();) {
            if (spans[std::size_t(y - r.top())].first > spans[std::size_t(y - r.top())].second) {
                ++y;
                continue;
            }
            int left = r.right() + 1, right = r.left() - 1, stop = y;
            for (; stop <= r.bottom() && stop < y + bandRows; ++stop) {
                const auto& span = spans[std::size_t(stop - r.top())];
                if (span.first > span.second)
                    break;
                left = std::min(left, span.first);
                right = std::max(right, span.second);
            }
            group.bands.push_back(QRect(QPoint(left, y), QPoint(right, stop - 1)));
            y = stop;
        }
    }
    return out;
}

void compose(const LofiPrim* glows, std::size_t count, const Place& place, const QRect& rect, std::uint32_t* pixels,
             std::size_t stride)
{
    static const Row row = chosenRow();
    for (std::size_t k = 0; k < count; ++k) {
        const QRect area = bounds(glows[k], place) & rect;
        if (area.isEmpty())
            continue;
        const Glow g = glowOf(glows[k], place);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto [x0, x1] = chordOf(g, y, area);
            if (x1 >= x0)
                row(g, rowOffset(g, y), x0, x1 - x0 + 1,
                    pixels + std::size_t(y - rect.top()) * stride + std::size_t(x0 - rect.left()));
        }
    }
}

} // namespace LofiScreenGlows
