#include "lofi/LofiOpaqueRows.h"
#include "lofi/LofiLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first pixel whose centre lies at or after the edge e (vertices lie on 256ths of a pixel).
inline int firstPixel(float e)
{
    const double snapped = std::nearbyint(double(e) * 256) / 256;
    return int(std::ceil(snapped - 0.5));
}

// a + (b - a) w / 256, rounded down, as the rasteriser's fast path blends two 8-bit texels.
inline int blend(int a, int b, int w)
{
    return a + (((b - a) * w) >> 8);
}

// The rasteriser's tiles, pixels a side.
constexpr int tile = 64;

// A coordinate in 16.16 fixed point as the fast path makes it.
inline int fixed16(double v)
{
    return int(float(v) * 65536.0f);
}

inline int channel(std::uint32_t v, int c)
{
    return int((v >> (8 * c)) & 0xffu);
}

} // namespace

void LofiOpaqueRows::fastRun(const LofiPrim& p, const Place& place, const QRect& quad, int y, int x0, int n,
                             std::uint32_t* out)
{
    const int pw = plateWidth_, ph = plateHeight_;
    // The fast path sets its sampler up where the row's rectangle enters each tile, in 16.16
    // fixed point, and steps it by a fixed-point step from there: its coordinates stray from
    // the exact ones by that step's rounding, pixel after pixel.
    const int ys = std::max(quad.top(), y & ~(tile - 1));
    const int dtdy = fixed16(double(ph) / double(place.sceneHeight));
    const int t = fixed16((double(ys) + 0.5 - double(place.originY) - double(p.par.y)) / double(place.sceneHeight) * ph)
        - 32768 + (y - ys) * dtdy;
    const int t0 = std::clamp(t >> 16, 0, ph - 1);
    const int t1 = std::clamp((t >> 16) + 1, 0, ph - 1);
    const int tw = (t >> 8) & 0xff;
    const std::uint32_t* upper = plate_.data() + std::size_t(t0) * std::size_t(pw);
    const std::uint32_t* lower = plate_.data() + std::size_t(t1) * std::size_t(pw);
    const int dsdx = fixed16(double(pw) / double(place.sceneWidth));
    // Each pixel's coordinate across, 16.16.
    across_.resize(std::size_t(n));
    int s = 0;
    for (int i = 0; i < n; ++i, s += dsdx) {
        const int x = x0 + i;
        if (i == 0 || (x & (tile - 1)) == 0) {
            const int xs = std::max(quad.left(), x & ~(tile - 1));
            s = fixed16((double(xs) + 0.5 - double(place.originX) - double(p.par.x)) / double(place.sceneWidth) * pw)
                - 32768 + (x - xs) * dsdx;
        }
        across_[std::size_t(i)] = s;
    }
    int i = 0;
#if defined(__SSE2__)
    // Two pixels at a time where each has its two texels side by side: the same arithmetic in
    // sixteen-bit lanes, (b - a) w / 256 rounded down being the high half of 2 (b - a) times
    // 128 w.
    const __m128i zero = _mm_setzero_si128();
    const __m128i down = _mm_set1_epi16(std::int16_t(tw << 7));
    const auto pair = [&](const std::uint32_t* row, int p0, int q0, __m128i w) {
        const __m128i vp = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + p0)), zero);
        const __m128i vq = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + q0)), zero);
        const __m128i first = _mm_unpacklo_epi64(vp, vq), second = _mm_unpackhi_epi64(vp, vq);
        return _mm_add_epi16(first, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(second, first), 1), w));
    };
    for (; i + 1 < n; i += 2) {
        const int sp = across_[std::size_t(i)], sq = across_[std::size_t(i) + 1];
        const int p0 = sp >> 16, q0 = sq >> 16;
        if (p0 < 0 || q0 < 0 || p0 + 1 > pw - 1 || q0 + 1 > pw - 1)
            break;
        const std::int16_t wp = std::int16_t(((sp >> 8) & 0xff) << 7), wq = std::int16_t(((sq >> 8) & 0xff) << 7);
        const __m128i w = _mm_setr_epi16(wp, wp, wp, wp, wq, wq, wq, wq);
        const __m128i top = pair(upper, p0, q0, w), bottom = pair(lower, p0, q0, w);
        const __m128i v = _mm_add_epi16(top, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(bottom, top), 1), down));
        const __m128i packed = _mm_or_si128(_mm_packus_epi16(v, v), _mm_set1_epi32(int(0xff000000u)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < n; ++i) {
        s = across_[std::size_t(i)];
        const int si = s >> 16;
        const int s0 = std::clamp(si, 0, pw - 1);
        const int s1 = std::clamp(si + 1, 0, pw - 1);
        const int sw = (s >> 8) & 0xff;
        const std::uint32_t a0 = upper[s0], a1 = upper[s1], b0 = lower[s0], b1 = lower[s1];
        std::uint32_t v = 0xff000000u;
        for (int c = 0; c < 3; ++c) {
            const int top = blend(channel(a0, c), channel(a1, c), sw);
            const int bottom = blend(channel(b0, c), channel(b1, c), sw);
            v |= std::uint32_t(blend(top, bottom, tw)) << (8 * c);
        }
        out[i] = v;
    }
}

bool LofiOpaqueRows::drawable(const LofiPrim& p, const Place& place) const
{
    if (!drawable(p) || !hasPainting() || !(place.sceneWidth > 0) || !(place.sceneHeight > 0))
        return false;
    // A row whose texture coordinates stay within the painting is drawn by the fast path;
    // beyond it the rasteriser takes its general path for some tiles of the row (left to it).
    const float hx = p.geo.z + place.margin, hy = p.geo.w + place.margin;
    // Rows cut at the target's edges are left to the rasteriser too: it sets up a cut row's
    // coordinates from its cut corners, a rounding apart from the whole row's.
    const float x0 = place.originX + p.geo.x - hx, x1 = place.originX + p.geo.x + hx;
    const float y0 = place.originY + p.geo.y - hy, y1 = place.originY + p.geo.y + hy;
    if (x0 < 0.5f || y0 < 0.5f || x1 > float(place.target.width()) - 0.5f || y1 > float(place.target.height()) - 0.5f)
        return false;
    const float u0 = (p.geo.x - hx - p.par.x) / place.sceneWidth, u1 = (p.geo.x + hx - p.par.x) / place.sceneWidth;
    const float v0 = (p.geo.y - hy - p.par.y) / place.sceneHeight, v1 = (p.geo.y + hy - p.par.y) / place.sceneHeight;
    return u0 >= 0 && u1 <= 1 && v0 >= 0 && v1 <= 1;
}

bool LofiOpaqueRows::drawable(const LofiPrim& p)
{
    return int(p.rot.z) == LofiPrim::strip && int(p.rot.w) == 0 && p.color.w >= 1 && p.rot.x == 1 && p.rot.y == 0
        && std::isfinite(p.par.x) && std::isfinite(p.par.y) && std::isfinite(p.geo.x) && std::isfinite(p.geo.y)
        && std::isfinite(p.geo.z) && std::isfinite(p.geo.w);
}

void LofiOpaqueRows::setPainting(std::shared_ptr<const LofiPlate> painting)
{
    painting_ = painting && painting->whole() ? std::move(painting) : nullptr;
    plateWidth_ = painting_ ? painting_->width : 0;
    plateHeight_ = painting_ ? painting_->height : 0;
    plate_ = painting_ ? std::span<const std::uint32_t>(painting_->texels) : std::span<const std::uint32_t>();
}

void LofiOpaqueRows::draw(const LofiPrim* rows, std::size_t count, const Place& place, const QRect& band,
                          std::uint32_t* pixels)
{
    if (!hasPainting() || !pixels || !rows || count == 0 || !(place.sceneWidth > 0) || !(place.sceneHeight > 0))
        return;
    const QRect area = band & QRect(QPoint(0, 0), place.target);
    if (area.isEmpty())
        return;
    const std::size_t stride = std::size_t(band.width());

    // Each row's pixels (the quad with its margin, pixel centres inside it), and for each pixel
    // row of the area the rows over it in their order.
    std::vector<QRect> quads(count);
    std::vector<int> first(std::size_t(area.height()) + 1, 0);
    for (std::size_t r = 0; r < count; ++r) {
        const LofiPrim& p = rows[r];
        if (!drawable(p, place))
            continue;
        const float hx = p.geo.z + place.margin, hy = p.geo.w + place.margin;
        const QRect quad = QRect(QPoint(firstPixel(place.originX + p.geo.x - hx), firstPixel(place.originY + p.geo.y - hy)),
                                 QPoint(firstPixel(place.originX + p.geo.x + hx) - 1,
                                        firstPixel(place.originY + p.geo.y + hy) - 1))
            & area;
        quads[r] = quad;
        for (int y = quad.top(); y <= quad.bottom(); ++y)
            ++first[std::size_t(y - area.top()) + 1];
    }
    for (std::size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    std::vector<int> over(std::size_t(first.back()));
    std::vector<int> filled(first.begin(), first.end() - 1);
    for (std::size_t r = 0; r < count; ++r)
        for (int y = quads[r].top(); y <= quads[r].bottom(); ++y)
            over[std::size_t(filled[std::size_t(y - area.top())]++)] = int(r);

    owner_.resize(std::size_t(area.width()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int from = first[std::size_t(y - area.top())], to = first[std::size_t(y - area.top()) + 1];
        if (from == to)
            continue;
        std::fill(owner_.begin(), owner_.end(), -1);
        for (int k = from; k < to; ++k) {
            const int r = over[std::size_t(k)];
            const QRect& q = quads[std::size_t(r)];
            std::fill(owner_.begin() + (q.left() - area.left()), owner_.begin() + (q.right() + 1 - area.left()), r);
        }
        std::uint32_t* out = pixels + std::size_t(y - band.top()) * stride + std::size_t(area.left() - band.left());
        for (int x = 0; x < area.width();) {
            const int r = owner_[std::size_t(x)];
            int end = x + 1;
            while (end < area.width() && owner_[std::size_t(end)] == r)
                ++end;
            if (r < 0) {
                x = end;
                continue;
            }
            const LofiPrim& p = rows[std::size_t(r)];
            fastRun(p, place, quads[std::size_t(r)], y, area.left() + x, end - x, out + x);
            x = end;
        }
    }
}
