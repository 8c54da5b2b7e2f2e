// The room painting's light on the CPU: the painting under any light is a few terms per
// pixel, read once from the GPU's own pass, so a step of the firelight over the whole room
// is a multiply-add per byte instead of a pass of the software rasteriser.
#include "room/RoomView.h"

#include "room/RoomRegions.h"
#include "shaders/GPU.h"

#include <QFloat16>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__)
#include <tmmintrin.h>
#endif
#endif

using namespace roomregions;

namespace {

// Rows the terms pass draws at a time: four half-float targets of that many rows.
constexpr int termsBand = 128;

std::uint8_t unorm8(float v)
{
    return std::uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

// The frame's bytes under a light, in fixed point: the spill's terms are stored in 1/128 of
// a byte step, the sum is made in 1/32. kL = L in 1/32768; kA, kB, kC = f·L, f·L², f·L³ in
// 1/16384 (f·L stays under 2).
struct LightWeights {
    int kL, kA, kB, kC;
};

LightWeights weightsFor(float light, float spill)
{
    const float L = std::clamp(light, 0.0f, 1.0f), fL = L * std::clamp(spill, 0.0f, 1.9f);
    return { std::min(int(std::lround(L * 32768)), 32767), int(std::lround(fL * 16384)), int(std::lround(fL * L * 16384)),
             int(std::lround(fL * L * L * 16384)) };
}

// x · k / 65536, rounded down: one SSE2 multiply.
inline int mulHigh(int x, int k)
{
    return (x * k) >> 16;
}

// Rounds to the nearest byte; the four multiplies round down by half a unit on average.
constexpr int composeRounding = 16 + 2;

// One run of bytes of the frame under the light, clamped to 0…255.
void composeBytes(const std::uint8_t* cold, const std::uint8_t* lit, const std::int16_t* a, const std::int16_t* b,
                  const std::int16_t* c, std::uint8_t* out, std::size_t n, LightWeights w)
{
    std::size_t j = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, eight to a register; the packs saturate, which is the clamp.
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(composeRounding);
    const __m128i kL = _mm_set1_epi16(std::int16_t(w.kL)), kA = _mm_set1_epi16(std::int16_t(w.kA));
    const __m128i kB = _mm_set1_epi16(std::int16_t(w.kB)), kC = _mm_set1_epi16(std::int16_t(w.kC));
    auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; j + 16 <= n; j += 16) {
        const __m128i c8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cold + j));
        const __m128i l8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + j));
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = j + std::size_t(h) * 8;
            const __m128i c16 = h ? _mm_unpackhi_epi8(c8, zero) : _mm_unpacklo_epi8(c8, zero);
            const __m128i l16 = h ? _mm_unpackhi_epi8(l8, zero) : _mm_unpacklo_epi8(l8, zero);
            __m128i v = _mm_slli_epi16(c16, 5);
            v = _mm_adds_epi16(v, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(l16, c16), 6), kL));
            v = _mm_adds_epi16(v, _mm_mulhi_epi16(load(a + at), kA));
            v = _mm_adds_epi16(v, _mm_mulhi_epi16(load(b + at), kB));
            v = _mm_adds_epi16(v, _mm_mulhi_epi16(load(c + at), kC));
            halves[h] = _mm_srai_epi16(_mm_adds_epi16(v, round), 5);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(halves[0], halves[1]));
    }
#endif
    for (; j < n; ++j) {
        const int base = cold[j];
        const int v = (base << 5) + mulHigh((lit[j] - base) << 6, w.kL) + mulHigh(a[j], w.kA) + mulHigh(b[j], w.kB)
            + mulHigh(c[j], w.kC) + composeRounding;
        out[j] = std::uint8_t(std::clamp(v >> 5, 0, 255));
    }
}

// Three bytes a pixel (B, G, R) to the frame's four (an opaque A), n pixels; in may be read
// up to four bytes past its last pixel.
#if defined(__SSE2__) && defined(__GNUC__)
__attribute__((target("ssse3"))) void expandShuffled(const std::uint8_t* in, std::uint8_t* out, std::size_t n)
{
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(std::int32_t(0xff000000u));
    for (std::size_t j = 0; j + 4 <= n; j += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * 4), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
}
#endif

void expandOpaque(const std::uint8_t* in, std::uint8_t* out, std::size_t n)
{
    std::size_t j = 0;
#if defined(__SSE2__)
#if defined(__GNUC__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) {
        expandShuffled(in, out, n);
        j = n - n % 4;
    }
#endif
    // Without a byte shuffle: through 16-bit lanes, x0…x5 to x0 x1 x2 0 x3 x4 x5 0.
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0), second = _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, 0);
    const __m128i opaque = _mm_set1_epi32(std::int32_t(0xff000000u));
    auto spread = [&](__m128i v) { return _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_slli_si128(v, 2), second)); };
    for (; j + 4 <= n; j += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j * 3));
        const __m128i lo = spread(_mm_unpacklo_epi8(v, zero)), hi = spread(_mm_unpacklo_epi8(_mm_srli_si128(v, 6), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * 4), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; j < n; ++j) {
        std::copy_n(in + j * 3, 3, out + j * 4);
        out[j * 4 + 3] = 255;
    }
}

// The spill's share of a colour's headroom (as the shader's roomSpill), B, G, R: at a room
// colour r and spill s the painting gains s·(k·r + e)·(1 − r).
constexpr std::array<float, 3> spillK { 0.10f, 0.30f, 0.55f }, spillE { 0.005f, 0.025f, 0.06f };

// The constants by colour byte, from any multiple of three on: eight bytes at a time
// start at a multiple of 24 plus 0, 8 or 16.
constexpr auto spillPattern(const std::array<float, 3>& v)
{
    std::array<float, 32> p {};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = v[i % 3];
    return p;
}
constexpr std::array<float, 32> spillKs = spillPattern(spillK), spillEs = spillPattern(spillE);

// One row's spill terms, n pixels from the x-th of row y. With r = C + L·D and the spill
// g·L·f, the gain is f·L·g·((e + (k − e)·C − k·C²) + L·D·(k − e − 2k·C) − L²·k·D²).
template <typename Terms>
void spillRow(Terms& t, std::size_t x, std::size_t y, std::size_t n)
{
    const std::size_t at = (y * std::size_t(t.key.size.width()) + x) * 3;
    const std::uint8_t* cold = &t.cold[at];
    const std::uint8_t* lit = &t.lit[at];
    const float* fall = &t.fallX[x * 3];
    const float gy = t.fallY[y] * (255.0f * Terms::termScale);
    std::int16_t* a = t.a.data();
    std::int16_t* b = t.b.data();
    std::int16_t* c = t.c.data();
    const std::size_t m = n * 3;
    std::size_t j = 0;
#if defined(__SSE2__)
    // Eight bytes at a time in two runs of four floats; the packs saturate like the clamp.
    const __m128i zero = _mm_setzero_si128();
    const __m128 inv = _mm_set1_ps(1.0f / 255), gY = _mm_set1_ps(gy), two = _mm_set1_ps(2.0f);
    auto bytes = [](const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    for (; j + 8 <= m; j += 8) {
        const __m128i c16 = _mm_unpacklo_epi8(bytes(cold + j), zero), l16 = _mm_unpacklo_epi8(bytes(lit + j), zero);
        const __m128i d16 = _mm_sub_epi16(l16, c16);
        const std::size_t phase = j % 24;
        __m128i outA[2], outB[2], outC[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i cw = h ? _mm_unpackhi_epi16(c16, zero) : _mm_unpacklo_epi16(c16, zero);
            const __m128i dw = _mm_srai_epi32(h ? _mm_unpackhi_epi16(d16, d16) : _mm_unpacklo_epi16(d16, d16), 16);
            const __m128 C = _mm_mul_ps(_mm_cvtepi32_ps(cw), inv), D = _mm_mul_ps(_mm_cvtepi32_ps(dw), inv);
            const __m128 k = _mm_loadu_ps(&spillKs[phase + std::size_t(h) * 4]);
            const __m128 e = _mm_loadu_ps(&spillEs[phase + std::size_t(h) * 4]);
            const __m128 g = _mm_mul_ps(_mm_loadu_ps(fall + j + std::size_t(h) * 4), gY);
            const __m128 kC = _mm_mul_ps(k, C), ke = _mm_sub_ps(k, e);
            const __m128 va = _mm_mul_ps(g, _mm_add_ps(e, _mm_mul_ps(_mm_sub_ps(ke, kC), C)));
            const __m128 gD = _mm_mul_ps(g, D);
            const __m128 vb = _mm_mul_ps(gD, _mm_sub_ps(ke, _mm_mul_ps(two, kC)));
            const __m128 vc = _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_mul_ps(gD, k), D));
            outA[h] = _mm_cvtps_epi32(va);
            outB[h] = _mm_cvtps_epi32(vb);
            outC[h] = _mm_cvtps_epi32(vc);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + j), _mm_packs_epi32(outA[0], outA[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + j), _mm_packs_epi32(outB[0], outB[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + j), _mm_packs_epi32(outC[0], outC[1]));
    }
#endif
    for (; j < m; ++j) {
        const float g = fall[j] * gy, k = spillK[j % 3], e = spillE[j % 3];
        const float C = float(cold[j]) * (1.0f / 255), D = float(int(lit[j]) - int(cold[j])) * (1.0f / 255);
        a[j] = std::int16_t(std::lrint(g * (e + (k - e - k * C) * C)));
        b[j] = std::int16_t(std::lrint(g * D * (k - e - 2 * k * C)));
        c[j] = std::int16_t(std::lrint(-g * k * D * D));
    }
}

// One row of n pixels of the frame from the x-th pixel of row y on: the compose runs over
// the colour bytes alone, then each pixel takes its opaque alpha.
template <typename Terms>
void composeRow(Terms& t, std::size_t x, std::size_t y, std::size_t n, LightWeights weights, std::uint8_t* out)
{
    const std::size_t at = (y * std::size_t(t.key.size.width()) + x) * 3;
    t.row.resize(n * 3 + 16);
    t.a.resize(n * 3);
    t.b.resize(n * 3);
    t.c.resize(n * 3);
    spillRow(t, x, y, n);
    composeBytes(&t.cold[at], &t.lit[at], t.a.data(), t.b.data(), t.c.data(), t.row.data(), n * 3, weights);
    expandOpaque(t.row.data(), out, n);
}

// Rows of a rectangle composed and uploaded at a time: the frame's bytes on their way stay
// small (a quarter of a megabyte) whatever the drawable's size.
constexpr std::size_t composeChunkPixels = 65536;

} // namespace

bool RoomView::paintingExact(const RoomUniforms& u) const
{
    // The painting pixel on pixel: drawable and painting of one size, at the origin.
    const PaintingPair& A = texA_;
    return A.cold && A.lit && u.pix.x < 1.5f && u.imgOrigin.x == 0 && u.imgOrigin.y == 0
        && int(u.imgSizePx.x) == A.cold->width() && int(u.imgSizePx.y) == A.cold->height()
        && u.imgSizePx.x == float(A.cold->width()) && u.imgSizePx.y == float(A.cold->height())
        && A.lit->width() == A.cold->width();
}

bool RoomView::prepareLightTerms(const RoomUniforms& u)
{
    LightTerms& t = lightTerms_;
    const LightTerms::Key key { timeA_,
                                drawableSize_,
                                { u.firebox.x, u.firebox.y, u.firebox.z, u.firebox.w, u.imgOrigin.x, u.imgOrigin.y,
                                  u.imgSizePx.x, u.imgSizePx.y, u.pix.x, u.pix.y, u.pix.z, u.pix.w },
                                paintingExact(u) };
    if (t.key == key && (t.ready || t.failed))
        return t.ready;
    t = LightTerms {};
    t.key = key;
    t.failed = true;
    const GPU& gpu = GPU::shared();
    const int w = drawableSize_.width(), h = drawableSize_.height();
    if (w < 1 || h < 1 || !texA_.cold || !texA_.lit)
        return false;
    const int band = std::min(h, termsBand);
    std::array<GpuTexturePtr, 4> targets;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto descriptor = GpuTextureDescriptor::texture2D(GPU::lightTermsFormats[i], w, band);
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        descriptor.storageMode = StorageMode::privateStorage;
        targets[i] = gpu.device->makeTexture(descriptor);
        if (!targets[i])
            return false;
    }
    // B, G, R of each pixel: the frame's alpha is always opaque.
    const std::size_t values = std::size_t(w) * std::size_t(h) * 3;
    t.cold.assign(values, 0);
    t.lit.assign(values, 0);
    // The spill's falloff around the opening (as roomLitAt), at pixel centres snapped to the
    // art pixel grid like the shader's.
    const auto snap = [&](float p, float origin) {
        return u.pix.x < 1.5f ? p : origin + (std::floor((p - origin) / u.pix.x) + 0.5f) * u.pix.x;
    };
    const float cx = u.firebox.x + 0.5f * u.firebox.z, cy = u.firebox.y + 0.8f * u.firebox.w;
    t.fallX.resize(std::size_t(w) * 3);
    t.fallY.resize(std::size_t(h));
    for (int x = 0; x < w; ++x) {
        const float d = (snap(float(x) + 0.5f, u.pix.y) - cx) / (u.firebox.z * 1.9f);
        std::fill_n(&t.fallX[std::size_t(x) * 3], 3, std::exp(-d * d));
    }
    for (int y = 0; y < h; ++y) {
        const float d = (snap(float(y) + 0.5f, u.pix.z) - cy) / (u.firebox.z * 1.5f);
        t.fallY[std::size_t(y)] = std::exp(-d * d);
    }
    std::vector<qfloat16> half(std::size_t(w) * std::size_t(band) * 4);
    std::vector<float> read(half.size());
    const GpuPipelinePtr& pipeline = key.exact ? gpu.roomLightTermsExact : gpu.roomLightTerms;
    for (int y0 = 0; y0 < h; y0 += band) {
        const int rows = std::min(band, h - y0);
        GpuRenderPassDescriptor pass;
        for (std::size_t i = 0; i < targets.size(); ++i)
            pass.colorAttachments[i] = { targets[i], LoadAction::dontCare, StoreAction::store, {} };
        auto commands = gpu.queue->commandBuffer();
        auto encoder = commands ? commands->makeRenderEncoder(pass) : nullptr;
        if (!encoder)
            return false;
        RoomExtraU extra;
        extra.paneBox = { 0, float(y0), float(w), float(rows) };
        encoder->setFragmentBytes(u, 0);
        encoder->setFragmentBytes(extra, 5);
        encoder->setFragmentTexture(texA_.cold, 0);
        encoder->setFragmentTexture(texA_.lit, 1);
        encoder->setPipelineState(pipeline);
        encoder->setVertexBytes(Float4 { 0, 0, float(w), float(rows) }, 0);
        encoder->setVertexBytes(Float2 { float(w), float(band) }, 1);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        // t0 = (C, a.r), t1 = (D, a.g), each R, G, B, A; the frame's bytes are B, G, R, A.
        const std::size_t count = std::size_t(w) * std::size_t(rows);
        for (std::size_t i = 0; i < 2; ++i) {
            targets[i]->getBytes(half.data(), std::size_t(w) * 8, { 0, 0, w, band });
            qFloatFromFloat16(read.data(), half.data(), qsizetype(count * 4));
            const std::size_t first = std::size_t(y0) * std::size_t(w) * 3;
            for (std::size_t p = 0; p < count; ++p) {
                const float* v = &read[p * 4];
                const std::size_t at = first + p * 3;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const std::size_t o = at + 2 - ch;   // R, G, B to B, G, R
                    if (i == 0)
                        t.cold[o] = unorm8(v[ch]);
                    else
                        t.lit[o] = unorm8(float(t.cold[o]) / 255.0f + v[ch]);
                }
            }
        }
    }
    t.ready = true;
    t.failed = false;
    return true;
}

void RoomView::composeLight(const QRegion& region)
{
    LightTerms& t = lightTerms_;
    if (!t.ready || !kept_.texture)
        return;
    const LightWeights weights = weightsFor(hold_.held.light, hold_.held.spill);
    for (const QRect& r : region.intersected(QRect(QPoint(0, 0), t.key.size))) {
        const std::size_t rowBytes = std::size_t(r.width()) * 4;
        const int rows = int(std::max<std::size_t>(composeChunkPixels / std::size_t(r.width()), 1));
        for (int y0 = r.top(); y0 <= r.bottom(); y0 += rows) {
            const int y1 = std::min(y0 + rows - 1, r.bottom());
            t.scratch.resize(rowBytes * std::size_t(y1 - y0 + 1));
            for (int y = y0; y <= y1; ++y)
                composeRow(t, std::size_t(r.left()), std::size_t(y), std::size_t(r.width()), weights,
                           &t.scratch[std::size_t(y - y0) * rowBytes]);
            kept_.texture->replace({ r.x(), y0, r.width(), y1 - y0 + 1 }, 0, t.scratch.data(), rowBytes);
        }
    }
}

std::size_t RoomView::lightTermsBytes() const
{
    const LightTerms& t = lightTerms_;
    return t.cold.capacity() + t.lit.capacity() + (t.fallX.capacity() + t.fallY.capacity()) * sizeof(float)
        + (t.a.capacity() + t.b.capacity() + t.c.capacity()) * sizeof(std::int16_t)
        + t.scratch.capacity() + t.row.capacity();
}

bool RoomView::relightPanes(const QRect& window)
{
    LightTerms& t = lightTerms_;
    const GpuTexturePtr& layer = paneLayer_.still[0];
    const QSize size = t.key.size;
    if (!t.ready || size != drawableSize_ || t.key.time != timeA_ || !layer || window.isEmpty()
        || !QRect(QPoint(0, 0), size).contains(window))
        return false;
    const std::size_t w = std::size_t(window.width()), h = std::size_t(window.height());
    std::vector<qfloat16>& inside = paneLayer_.inside;
    if (inside.size() != w * h) {
        // The layer as the GPU drew it (an earlier command buffer): keep its alpha.
        std::vector<qfloat16> texels(w * h * 4);
        layer->getBytes(texels.data(), w * 8, { 0, 0, window.width(), window.height() });
        inside.resize(w * h);
        for (std::size_t i = 0; i < w * h; ++i)
            inside[i] = texels[i * 4 + 3];
    }
    // The painting with the held light as the frame gets it (within a byte step of it drawn
    // whole, and the panes' pass only mixes over it), R, G, B, with the alpha kept.
    static const std::array<qfloat16, 256> halfOf = [] {
        std::array<qfloat16, 256> table;
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = qfloat16(float(i) / 255.0f);
        return table;
    }();
    const LightWeights weights = weightsFor(hold_.held.light, hold_.held.spill);
    std::vector<qfloat16>& out = paneLayer_.upload;
    out.resize(w * h * 4);
    std::vector<std::uint8_t> bytes(w * 4);
    for (std::size_t y = 0; y < h; ++y) {
        composeRow(t, std::size_t(window.x()), std::size_t(window.y()) + y, w, weights, bytes.data());
        qfloat16* row = &out[y * w * 4];
        for (std::size_t x = 0; x < w; ++x) {
            row[x * 4] = halfOf[bytes[x * 4 + 2]];
            row[x * 4 + 1] = halfOf[bytes[x * 4 + 1]];
            row[x * 4 + 2] = halfOf[bytes[x * 4]];
            row[x * 4 + 3] = inside[y * w + x];
        }
    }
    layer->replace({ 0, 0, window.width(), window.height() }, 0, out.data(), w * 8);
    return true;
}
