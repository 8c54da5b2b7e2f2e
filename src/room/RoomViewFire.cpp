// The kept frame's opening on the CPU. Each frame the fire in a fireplace is a chain of
// overs of a few layers: the fire behind the logs, the coal bed's glow, the logs, the front
// flames, the grate, the smoke and haze, over the walls and into the painting. All but the
// fire layer stay put between redraws of the opening's still parts (a few a second), so
// they are read back then; the fire layer (a quarter of the pixels) is read back every
// frame and the chain runs here, as roomFireTail does, at a fraction of what a pass of the
// software rasteriser costs reading seven textures a pixel; the sparks are a few dots in
// that chain. The coal bed itself is drawn by the GPU over it, with the sparks over the bed.
#include "room/RoomView.h"

#include "shaders/GPU.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

namespace {

float saturate(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float smoothstep(float e0, float e1, float x)
{
    const float t = saturate((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// The lattice the shaders' filtered noise reads (vnoiseT): the bilinear filter between
// lattice centres, fed with the smoothstepped fraction.
float latticeNoise(const std::vector<std::uint8_t>& lattice, float x, float y)
{
    const float ix = std::floor(x), iy = std::floor(y);
    const float fx = x - ix, fy = y - iy;
    const float wx = fx * fx * (3.0f - 2.0f * fx), wy = fy * fy * (3.0f - 2.0f * fy);
    const int x0 = int(ix) & 255, y0 = int(iy) & 255, x1 = (x0 + 1) & 255, y1 = (y0 + 1) & 255;
    auto at = [&](int cx, int cy) { return float(lattice[std::size_t(cy) * 256 + std::size_t(cx)]) / 255.0f; };
    const float a = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
    const float b = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
    return a + (b - a) * wy;
}

// Where a filtered read at a pixel's centre falls in a layer of n texels over the length
// of the opening: the two texels (clamped to the edge) and the second one's weight.
struct Tap {
    int i0, i1;
    float w;
};

Tap tapAt(float fraction, int n)
{
    const float t = fraction * float(n) - 0.5f;
    const float i = std::floor(t);
    const int i0 = int(i);
    return { std::clamp(i0, 0, n - 1), std::clamp(i0 + 1, 0, n - 1), t - i };
}

// One row of a rectangle of the opening, composed a pixel (four floats) or two (eight) at a
// time with the same operations in the same order, so both give the same bytes. The
// eight-float helpers are inlined into the one function built for the wider vectors only:
// no call passes eight floats between functions built otherwise.
#pragma GCC diagnostic ignored "-Wpsabi"
using F4 = float __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using I8 = std::int32_t __attribute__((vector_size(32)));

struct FireRow {
    const F4* rooms;    // the room, the walls and the logs at each pixel of the row
    const F4* walls;
    const F4* logs;
    const float* glow;  // the coal bed's glow per unit of heat
    float hot;
    const F4* layer;    // the fire layer filtered to this row: back, front, smoke per texel
    const Tap* columns;
    const F4* across;   // the columns' filter weights, over four lanes
    float k;
    F4 dark, glowColour;
    std::uint8_t* out;
};

// The sparks that reach a row, added a pixel at a time.
struct RowSparks {
    const std::vector<const Float4*>* sparks;
    int x0;
    float py, centreX, sc, cf;
    F4 colour;
};

template <class V> constexpr int pixelsIn = int(sizeof(V) / sizeof(F4));

template <class V> __attribute__((always_inline)) inline V lane3(V v)
{
    if constexpr (pixelsIn<V> == 1)
        return __builtin_shufflevector(v, v, 3, 3, 3, 3);
    else
        return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
}

template <class V> __attribute__((always_inline)) inline V splatV(float v)
{
    if constexpr (pixelsIn<V> == 1)
        return V { v, v, v, v };
    else
        return V { v, v, v, v, v, v, v, v };
}

// The glow at pixel x (and x + 1) times the heat, each over its pixel's four lanes.
template <class V> __attribute__((always_inline)) inline V glowAt(const FireRow& in, int x)
{
    const float g0 = in.hot * in.glow[x];
    if constexpr (pixelsIn<V> == 1)
        return V { g0, g0, g0, g0 };
    else {
        const float g1 = in.hot * in.glow[x + 1];
        return V { g0, g0, g0, g0, g1, g1, g1, g1 };
    }
}

template <class V> __attribute__((always_inline)) inline V join(const F4* a, const F4* b)
{
    if constexpr (pixelsIn<V> == 1)
        return *a;
    else
        return __builtin_shufflevector(*a, *b, 0, 1, 2, 3, 4, 5, 6, 7);
}

template <class V> __attribute__((always_inline)) inline V widen(F4 v)
{
    if constexpr (pixelsIn<V> == 1)
        return v;
    else
        return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

// c < 0 ? 0 : c, then c > 1 ? 1 : c, in one max and one min a lane (a compare and a blend
// each otherwise). max(0, c) and min(1, c) give c where c is not a number, as the compares do.
__attribute__((always_inline)) inline F4 clampUnit(F4 c)
{
    return F4(_mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), __m128(c))));
}

#if defined(__GNUC__)
__attribute__((target("avx2"), always_inline)) inline F8 clampUnit(F8 c)
{
    return F8(_mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), __m256(c))));
}
#endif

// The opening's chain at pixel x (and x + 1), as roomFireTail gives it, before the clamp.
// In is the caller's own copy: the bytes written out cannot change it.
template <class V>
__attribute__((always_inline)) inline V fireColour(const FireRow& in, int x, const RowSparks* sparks)
{
    constexpr int P = pixelsIn<V>;
    const V room = join<V>(&in.rooms[x], &in.rooms[x + P - 1]);
    const V inBox = lane3(room);
    const Tap& c0 = in.columns[x];
    const Tap& c1 = in.columns[x + P - 1];
    const F4* a0 = &in.layer[std::size_t(c0.i0) * 3];
    const F4* b0 = &in.layer[std::size_t(c0.i1) * 3];
    const F4* a1 = &in.layer[std::size_t(c1.i0) * 3];
    const F4* b1 = &in.layer[std::size_t(c1.i1) * 3];
    const V wx = join<V>(&in.across[x], &in.across[x + P - 1]);
    const V back = join<V>(a0, a1) + (join<V>(b0, b1) - join<V>(a0, a1)) * wx;
    const V front = join<V>(a0 + 1, a1 + 1) + (join<V>(b0 + 1, b1 + 1) - join<V>(a0 + 1, a1 + 1)) * wx;
    const V smoke = join<V>(a0 + 2, a1 + 2) + (join<V>(b0 + 2, b1 + 2) - join<V>(a0 + 2, a1 + 2)) * wx;
    const V logs = join<V>(&in.logs[x], &in.logs[x + P - 1]);
    const V inside = join<V>(&in.walls[x], &in.walls[x + P - 1]);
    const V g = lane3(inside);
    const V one = splatV<V>(1), k = splatV<V>(in.k);
    // The fire behind over the bed's glow, the logs over that, the front flames.
    V acc = back + widen<V>(in.glowColour) * (glowAt<V>(in, x) * (one - lane3(back)));
    acc = logs + acc * (one - lane3(logs));
    acc = front * k + acc * (one - lane3(front) * k);
    // The grate in front of wood and fire, then the smoke and haze.
    V cover = inside * g;
    if constexpr (P == 1)
        cover = __builtin_shufflevector(cover, g, 0, 1, 2, 7);
    else
        cover = __builtin_shufflevector(cover, g, 0, 1, 2, 11, 4, 5, 6, 15);
    acc = g > splatV<V>(0.002f) ? cover + acc * (one - g) : acc;
    if constexpr (P == 1) {
        if (sparks) {
            const float gs = g[0];
            for (const Float4* s : *sparks->sparks) {
                const float dx = ((float(sparks->x0 + x) + 0.5f) - sparks->centreX) / sparks->sc - s->x,
                            dy = sparks->py - s->y;
                float b = saturate(1 - std::sqrt(dx * dx + dy * dy) / 1.8f);
                if (b <= 0)
                    continue;
                b = b * s->z * sparks->cf * (1 - gs);
                b = b * b * (3 - 2 * b);
                const float a = std::max(acc[3], 0.95f * b);
                acc += sparks->colour * V { b, b, b, b };
                acc[3] = a;
            }
        }
    }
    const V m = smoke * (one - g);
    acc = m + acc * (one - lane3(m));
    const V fire = acc + inside * widen<V>(in.dark) * (one - lane3(acc));
    V colour = inBox > splatV<V>(0) ? room * (one - inBox) + fire * inBox : room;
    return colour;
}

// Truncated as a cast would; R, G, B to B, G, R and an opaque alpha.
__attribute__((always_inline)) inline void storePixels(F4 colour, std::uint8_t* out)
{
    const F4 bgra = __builtin_shufflevector(colour, splatV<F4>(255.0f), 2, 1, 0, 7);
    const __m128i i = __m128i(__builtin_convertvector(bgra, I4));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
    const int v = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &v, 4);
}

__attribute__((always_inline)) inline void storePixels(F8 colour, std::uint8_t* out)
{
    const F8 bgra = __builtin_shufflevector(colour, splatV<F8>(255.0f), 2, 1, 0, 11, 6, 5, 4, 15);
    const I8 i = __builtin_convertvector(bgra, I8);
    const __m128i lo = __m128i(__builtin_shufflevector(i, i, 0, 1, 2, 3));
    const __m128i hi = __m128i(__builtin_shufflevector(i, i, 4, 5, 6, 7));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128()));
}

// Four bytes as floats of the whole, b / 255: widened in the vector lanes (a float each
// converted alone costs several times as much).
F4 unitFloats(const std::uint8_t* bytes)
{
    std::int32_t v;
    std::memcpy(&v, bytes, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
    return F4(_mm_cvtepi32_ps(wide)) * (1.0f / 255.0f);
}

void fireRow(const FireRow& row, int from, int n, const RowSparks* sparks)
{
    const FireRow in = row;
    for (int x = from; x < n; ++x)
        storePixels(clampUnit(fireColour<F4>(in, x, sparks)) * 255.0f + 0.5f, in.out + std::size_t(x) * 4);
}

// A row of the layer between two rows of texels: out = r0 + (r1 − r0) · w.
void lerpRows(const F4* r0, const F4* r1, float w, F4* out, std::size_t from, std::size_t to)
{
    const F4 wy { w, w, w, w };
    for (std::size_t i = from; i < to; ++i)
        out[i] = r0[i] + (r1[i] - r0[i]) * wy;
}

#if defined(__GNUC__)
// As above two texel lanes at a time in the processor's wider vectors.
__attribute__((target("avx2"))) void lerpRowsWide(const F4* r0, const F4* r1, float w, F4* out, std::size_t from,
                                                  std::size_t to)
{
    const F8 wy { w, w, w, w, w, w, w, w };
    std::size_t i = from;
    for (; i + 2 <= to; i += 2) {
        F8 a, b;
        std::memcpy(&a, &r0[i], sizeof a);
        std::memcpy(&b, &r1[i], sizeof b);
        const F8 v = a + (b - a) * wy;
        std::memcpy(&out[i], &v, sizeof v);
    }
    for (; i < to; ++i)
        out[i] = r0[i] + (r1[i] - r0[i]) * F4 { w, w, w, w };
}

// Two pixels at a time in the processor's wider vectors; the last odd one as above.
__attribute__((target("avx2"))) void fireRowWide(const FireRow& row, int from, int n)
{
    const FireRow in = row;
    int x = from;
    for (; x + 2 <= n; x += 2)
        storePixels(clampUnit(fireColour<F8>(in, x, nullptr)) * 255.0f + 0.5f, in.out + std::size_t(x) * 4);
    for (; x < n; ++x)
        storePixels(clampUnit(fireColour<F4>(in, x, nullptr)) * 255.0f + 0.5f, in.out + std::size_t(x) * 4);
}
#endif

// A byte's value over 255 as a half float, converted as the rows are (qFloatToFloat16).
const std::array<qfloat16, 256>& byteHalves()
{
    static const std::array<qfloat16, 256> table = [] {
        std::array<float, 256> values;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(i) / 255.0f;
        std::array<qfloat16, 256> halves;
        qFloatToFloat16(halves.data(), values.data(), qsizetype(values.size()));
        return halves;
    }();
    return table;
}

} // namespace

bool& RoomView::wideFireCompose()
{
    static bool wide = true;
    return wide;
}

bool& RoomView::fireStillsKept()
{
    static bool kept = true;
    return kept;
}

bool& RoomView::fireOnProcessor()
{
    static bool onProcessor = true;
    return onProcessor;
}

bool RoomView::readFireTerms(const RoomUniforms& u, const QRect& box)
{
    FireTerms& t = fireTerms_;
    if (t.ready && t.box == box && !firebox_.drawnSinceRead)
        return true;
    t.ready = false;
    const GpuTexturePtr& still0 = firebox_.still[0];
    const GpuTexturePtr& still1 = firebox_.still[1];
    const GpuTexturePtr& logs = firebox_.logs;
    const int w = box.width(), h = box.height();
    for (const GpuTexturePtr& texture : { still0, still1, logs })
        if (!texture || texture->width() != w || texture->height() != h)
            return false;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Still parts made here (composeFireStill) are in the copy already.
    if (firebox_.stillByGpu || t.box != box || t.room.size() != n * 4) {
        // Kept as drawn: each row is widened to floats as it is composed.
        t.room.resize(n * 4);
        t.walls.resize(n * 4);
        still0->getBytes(t.room.data(), std::size_t(w) * 8, { 0, 0, w, h });
        still1->getBytes(t.walls.data(), std::size_t(w) * 8, { 0, 0, w, h });
        t.shape = fireShape(u, box);
        t.shapeKnown = true;
        t.roomMade.reset();
    }
    t.box = box;
    // The layer is empty but where its pieces were last drawn: only their bounds are read,
    // the copy kept empty elsewhere.
    const QRect all(0, 0, w, h);
    const QRect read = fireStillsKept() && firebox_.logsKnown ? firebox_.logsDrawn.boundingRect().intersected(all) : all;
    if (t.logs.size() != n * 4) {
        t.logs.assign(n * 4, qfloat16(0.0f));
        t.logsRead = QRect();
    }
    if (!t.logsRead.isEmpty() && !read.contains(t.logsRead))
        for (int y = t.logsRead.top(); y <= t.logsRead.bottom(); ++y)
            std::fill_n(&t.logs[(std::size_t(y) * std::size_t(w) + std::size_t(t.logsRead.x())) * 4],
                        std::size_t(t.logsRead.width()) * 4, qfloat16(0.0f));
    if (!read.isEmpty())
        logs->getBytes(&t.logs[(std::size_t(read.y()) * std::size_t(w) + std::size_t(read.x())) * 4], std::size_t(w) * 8,
                       { read.x(), read.y(), read.width(), read.height() });
    t.logsRead = read;

    firebox_.drawnSinceRead = false;
    t.ready = true;

    // The coal bed's glow per unit of heat, as coalBedWith gives it away from the bed: of
    // the opening's place and size alone.
    const std::array<float, 6> glowKey { u.firebox.x, u.firebox.y, u.firebox.z, u.firebox.w, u.scale, 0 };
    if (t.glowKey == glowKey && t.glow.size() == n)
        return true;
    t.glowKey = glowKey;
    static const std::vector<std::uint8_t> lattice = GPU::noiseLattice();
    const float sc = u.scale, W = u.firebox.z / sc, H = u.firebox.w / sc;
    t.glow.resize(n);
    for (int y = 0; y < h; ++y) {
        const float py = (u.firebox.y + u.firebox.w - (float(box.y() + y) + 0.5f)) / sc;
        for (int x = 0; x < w; ++x) {
            const float px = ((float(box.x() + x) + 0.5f) - (u.firebox.x + 0.5f * u.firebox.z)) / sc;
            const float qx = px / (0.27f * W), qy = (py - 0.05f * H) / (0.055f * H);
            const float e = std::sqrt(qx * qx + qy * qy) + (latticeNoise(lattice, 0.12f * px, 0.12f * py) - 0.5f) * 0.3f;
            // Far from the bed the glow is nothing a byte shows; kept out of the tiny
            // (denormal) floats, which the processor handles many times slower.
            const float glow = 0.16f * std::exp(-1.2f * e * e);
            t.glow[std::size_t(y) * std::size_t(w) + std::size_t(x)] = glow < 1e-6f ? 0.0f : glow;
        }
    }
    return true;
}

std::array<float, 9> RoomView::fireShape(const RoomUniforms& u, const QRect& box)
{
    return { float(box.x()), float(box.y()), float(box.width()), float(box.height()), u.firebox.x, u.firebox.y,
             u.scale, u.arch.x, u.arch.y };
}

bool RoomView::composeFireStill(const RoomUniforms& u, const QRect& box)
{
    FireTerms& t = fireTerms_;
    const LightTerms& terms = lightTerms_;
    const std::size_t w = std::size_t(box.width()), h = std::size_t(box.height()), n = w * h;
    if (!fireOnProcessor() || u.pix.x >= 1.5f || u.openFire > 0.5f || !lightComposed(u) || terms.fireBox != box
        || terms.fireCold.size() != n * 3 || !t.shapeKnown || t.shape != fireShape(u, box) || t.box != box
        || t.room.size() != n * 4 || t.walls.size() != n * 4 || !firebox_.still[0] || !firebox_.still[1])
        return false;

    // The room under the opening holds only the held light: made again when that moved.
    const FireTerms::RoomMade made { terms.key, hold_.held.light, hold_.held.spill, box, firebox_.still[0].get() };
    const bool roomDue = !fireStillsKept() || t.roomMade != made;

    // The fire's light on the walls as roomFireLight gives it: of the frame's flare and
    // flicker, falling off round the fire above the pile.
    const Float4 fb = u.firebox;
    const float sc = u.scale, W = fb.z / sc, H = fb.w / sc;
    const float I = saturate(u.intensity + 0.25f * u.burst * u.lit);
    const float amount = I * u.lit * u.fx.x;
    const float pileTop = (1 - u.logTop) * H;
    const float fcY = std::max(0.12f * H, pileTop - 0.18f * H);
    // exp(-1.3 (dx² + dy²)) as a column factor times a row factor.
    std::vector<float> lightX(w);
    for (std::size_t x = 0; x < w; ++x) {
        const float dx = ((float(box.x()) + float(x) + 0.5f) - (fb.x + 0.5f * fb.z)) / sc / (0.45f * W);
        lightX[x] = amount * std::exp(-1.3f * dx * dx);
    }
    std::vector<std::uint8_t> bytes(roomDue ? w * 4 : 0);
    const std::array<qfloat16, 256>& halfOf = byteHalves();
    std::vector<V4> walls(w);
    // R, G, B a lane each, every product in the same order as one channel at a time
    // (nothing is contracted): the same bits.
    const V4 tint { 1.0f, 0.62f, 0.35f, 0.0f }, lift { 0.1f, 0.04f, 0.01f, 0.0f };
    const V4 one = { 65535.0f, 65535.0f, 65535.0f, 65535.0f };
    const V4 base = { 0.85f, 0.85f, 0.85f, 0.85f };
    for (std::size_t y = 0; y < h; ++y) {
        const float py = (fb.y + fb.w - (float(box.y()) + float(y) + 0.5f)) / sc;
        const float dy = (py - fcY - 0.12f * H) / (0.6f * H);
        const float lightY = std::exp(-1.3f * dy * dy);
        qfloat16* roomOut = &t.room[y * w * 4];
        qfloat16* wallsOut = &t.walls[y * w * 4];
        if (roomDue) {
            litRow(std::size_t(box.x()), std::size_t(box.y()) + y, w, bytes.data());
            // R, G, B from the frame's B, G, R; the alpha (how much the opening shows) kept.
            for (std::size_t x = 0; x < w; ++x) {
                roomOut[x * 4] = halfOf[bytes[x * 4 + 2]];
                roomOut[x * 4 + 1] = halfOf[bytes[x * 4 + 1]];
                roomOut[x * 4 + 2] = halfOf[bytes[x * 4]];
            }
        }
        const std::uint16_t* cold = &terms.fireCold[y * w * 3];
        for (std::size_t x = 0; x < w; ++x) {
            const float light = lightX[x] * lightY;
            const V4 c = V4 { float(cold[x * 3]), float(cold[x * 3 + 1]), float(cold[x * 3 + 2]), 0.0f } / one;
            const float spread = 2.2f * light;
            V4 v = c * (base + V4 { spread, spread, spread, spread } * tint) + V4 { light, light, light, light } * lift;
            v[3] = float(wallsOut[x * 4 + 3]);
            walls[x] = v;
        }
        qFloatToFloat16(wallsOut, reinterpret_cast<const float*>(walls.data()), qsizetype(w * 4));
    }
    // The GPU's passes over the opening (the coal bed, the sparks) read the same.
    if (roomDue) {
        firebox_.still[0]->replace({ 0, 0, box.width(), box.height() }, 0, t.room.data(), w * 8);
        t.roomMade = made;
        ++t.rooms;
    }
    firebox_.still[1]->replace({ 0, 0, box.width(), box.height() }, 0, t.walls.data(), w * 8);
    ++t.stills;
    return true;
}

bool RoomView::composeFire(const RoomUniforms& u, const QRect& box, const QRegion& region,
                           const std::vector<Float4>& sparks)
{
    if (!fireOnProcessor() || u.pix.x >= 1.5f || u.openFire > 0.5f || !kept_.texture || fireLayer_.targets.size() != 3
        || box.isEmpty())
        return false;
    if (!readFireTerms(u, box))
        return false;
    FireTerms& t = fireTerms_;

    // This frame's fire layer, texel by texel: back, front, smoke, four floats each.
    const int fw = fireLayer_.targets[0]->width(), fh = fireLayer_.targets[0]->height();
    const std::size_t texels = std::size_t(fw) * std::size_t(fh);
    t.half.resize(texels * 4);
    t.back.resize(texels * 4);
    t.front.resize(texels * 4);
    t.smoke.resize(texels * 4);
    fireLayer_.targets[0]->getBytes(t.half.data(), std::size_t(fw) * 8, { 0, 0, fw, fh });
    qFloatFromFloat16(t.back.data(), t.half.data(), qsizetype(texels * 4));
    fireLayer_.targets[1]->getBytes(t.front.data(), std::size_t(fw) * 4, { 0, 0, fw, fh });
    fireLayer_.targets[2]->getBytes(t.smoke.data(), std::size_t(fw) * 4, { 0, 0, fw, fh });
    t.layer.resize(texels * 3);
    for (std::size_t i = 0; i < texels; ++i) {
        t.layer[i * 3] = V4 { t.back[i * 4], t.back[i * 4 + 1], t.back[i * 4 + 2], t.back[i * 4 + 3] };
        t.layer[i * 3 + 1] = unitFloats(&t.front[i * 4]);
        t.layer[i * 3 + 2] = unitFloats(&t.smoke[i * 4]);
    }

    const Float4 fb = u.firebox;
    const float sc = u.scale, H = fb.w / sc;
    const float I = saturate(u.intensity + 0.25f * u.burst * u.lit);
    const float pileTop = (1 - u.logTop) * H;
    const float hot = u.lit > 0.5f ? 0.3f + 0.7f * I : 0.15f * u.smoke;
    const V4 glowColour { 1.0f, 0.36f, 0.08f, 0.0f };
    const std::size_t bw = std::size_t(box.width());
    auto splat = [](float v) { return V4 { v, v, v, v }; };
    // The sparks (points from the floor's centre, y up, within 1.8 points of each) fade
    // under the ceiling as the flames do.
    const float ceilY = (1 - u.flameCeil) * H;
    const float centreX = fb.x + 0.5f * fb.z;
    const V4 sparkColour { 1.5f, 0.66f * 1.5f, 0.3f * 1.5f, 0.0f };
    std::vector<const Float4*> rowSparks;

    std::vector<Tap> columns;
    std::vector<V4> across;
    std::vector<V4> row(static_cast<std::size_t>(fw) * 3);
#if defined(__GNUC__)
    static const bool wideVectors = __builtin_cpu_supports("avx2");
    const bool wide = wideVectors && wideFireCompose();
#else
    const bool wide = false;
#endif
    for (const QRect& r : region.intersected(box)) {
        columns.resize(std::size_t(r.width()));
        across.resize(std::size_t(r.width()));
        for (int x = 0; x < r.width(); ++x) {
            columns[std::size_t(x)] = tapAt(((float(r.x() + x) + 0.5f) - fb.x) / fb.z, fw);
            across[std::size_t(x)] = splat(columns[std::size_t(x)].w);
        }
        // The texels this rectangle's columns read (the taps only grow along a row).
        const std::size_t texel0 = std::size_t(columns.front().i0) * 3, texel1 = std::size_t(columns.back().i1 + 1) * 3;
        const std::size_t rowBytes = std::size_t(r.width()) * 4;
        t.out.resize(rowBytes * std::size_t(r.height()));
        t.wide.resize(std::size_t(r.width()) * 3);
        for (int y = 0; y < r.height(); ++y) {
            const float pxY = float(r.y() + y) + 0.5f;
            const float py = (fb.y + fb.w - pxY) / sc;
            // Only the flames above the pile top show in front of the wood, at 45 %; the walls
            // darken towards the top of the opening.
            const float k = 0.45f * smoothstep(pileTop - 0.08f * H, pileTop + 0.02f * H, py);
            const V4 dark = splat(0.75f + 0.25f * (1 - smoothstep(0.6f * H, H, py)));
            // The sparks that reach this row.
            rowSparks.clear();
            for (const Float4& s : sparks)
                if (std::abs(py - s.y) < 1.8f)
                    rowSparks.push_back(&s);
            const float cf = 1 - smoothstep(ceilY - 0.14f * H, ceilY, py);
            // The filtered read in two steps: between the two rows of texels, then along.
            const Tap tap = tapAt((pxY - fb.y) / fb.w, fh);
            const V4* r0 = &t.layer[std::size_t(tap.i0) * std::size_t(fw) * 3];
            const V4* r1 = &t.layer[std::size_t(tap.i1) * std::size_t(fw) * 3];
#if defined(__GNUC__)
            if (wide)
                lerpRowsWide(r0, r1, tap.w, row.data(), texel0, texel1);
            else
#endif
                lerpRows(r0, r1, tap.w, row.data(), texel0, texel1);
            const std::size_t termsRow = std::size_t(r.y() + y - box.y()) * bw + std::size_t(r.x() - box.x());
            // This row's room, walls and logs, widened.
            const std::size_t rw = std::size_t(r.width());
            V4* const rooms = t.wide.data();
            V4* const walls = rooms + rw;
            V4* const logsRow = walls + rw;
            qFloatFromFloat16(reinterpret_cast<float*>(rooms), &t.room[termsRow * 4], qsizetype(rw * 4));
            qFloatFromFloat16(reinterpret_cast<float*>(walls), &t.walls[termsRow * 4], qsizetype(rw * 4));
            qFloatFromFloat16(reinterpret_cast<float*>(logsRow), &t.logs[termsRow * 4], qsizetype(rw * 4));
            const FireRow in { rooms, walls, logsRow, &t.glow[termsRow], hot, row.data(), columns.data(), across.data(), k, dark,
                               glowColour, &t.out[std::size_t(y) * rowBytes] };
            const RowSparks rowSparksAt { &rowSparks, r.x(), py, centreX, sc, cf, sparkColour };
#if defined(__GNUC__)
            if (wide && rowSparks.empty()) {
                fireRowWide(in, 0, r.width());
                continue;
            }
            if (wide) {
                // A spark adds nothing beyond 1.8 points of it: only the columns within reach
                // of this row's sparks (a pixel more each side) take the one-pixel way.
                float lo = rowSparks.front()->x, hi = lo;
                for (const Float4* s : rowSparks) {
                    lo = std::min(lo, s->x);
                    hi = std::max(hi, s->x);
                }
                const float left = centreX - 0.5f - float(r.x());
                const float from = std::floor((lo - 1.8f) * sc + left) - 1, to = std::ceil((hi + 1.8f) * sc + left) + 2;
                if (std::isfinite(from) && std::isfinite(to)) {
                    const int x0 = int(std::clamp(from, 0.0f, float(r.width())));
                    const int x1 = int(std::clamp(to, float(x0), float(r.width())));
                    fireRowWide(in, 0, x0);
                    fireRow(in, x0, x1, &rowSparksAt);
                    fireRowWide(in, x1, r.width());
                    continue;
                }
            }
#endif
            fireRow(in, 0, r.width(), rowSparks.empty() ? nullptr : &rowSparksAt);
        }
        kept_.texture->replace({ r.x(), r.y(), r.width(), r.height() }, 0, t.out.data(), rowBytes);
    }
    ++t.frames;
    return true;
}
