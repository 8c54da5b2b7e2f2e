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
#include <immintrin.h>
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

// The held light L and the spill's flicker times it, f·L (f·L stays under 2).
struct LightWeights {
    float L, fL;
};

LightWeights weightsFor(float light, float spill)
{
    const float L = std::clamp(light, 0.0f, 1.0f);
    return { L, L * std::clamp(spill, 0.0f, 1.9f) };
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
// start at a multiple of 24 plus 0, 8 or 16. E is e in byte steps.
constexpr auto spillPattern(const std::array<float, 3>& v, float scale)
{
    std::array<float, 32> p {};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = v[i % 3] * scale;
    return p;
}
constexpr std::array<float, 32> spillKs = spillPattern(spillK, 1), spillEs = spillPattern(spillE, 255);

#if defined(__SSE2__) && defined(__GNUC__)
// The compose below sixteen bytes at a time in runs of eight floats: the same operations in
// the same order on each byte, so the same bytes. Gives how many bytes it made.
__attribute__((target("avx2"))) std::size_t composeBytesWide(const std::uint8_t* cold, const std::uint8_t* lit,
                                                             const float* fall, float light, float sy, std::uint8_t* bytes,
                                                             std::size_t m)
{
    const __m256 L = _mm256_set1_ps(light), sY = _mm256_set1_ps(sy), full = _mm256_set1_ps(255.0f);
    std::size_t j = 0;
    for (; j + 16 <= m; j += 16) {
        const __m128i c8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cold + j));
        const __m128i l8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + j));
        const std::size_t phase = j % 24;
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 c = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(h ? _mm_srli_si128(c8, 8) : c8));
            const __m256 l = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(h ? _mm_srli_si128(l8, 8) : l8));
            const __m256 R = _mm256_add_ps(c, _mm256_mul_ps(L, _mm256_sub_ps(l, c)));
            const __m256 k = _mm256_loadu_ps(&spillKs[phase + std::size_t(h) * 8]);
            const __m256 e = _mm256_loadu_ps(&spillEs[phase + std::size_t(h) * 8]);
            const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(fall + j + std::size_t(h) * 8), sY);
            const __m256 gain = _mm256_mul_ps(_mm256_mul_ps(s, _mm256_add_ps(_mm256_mul_ps(k, R), e)), _mm256_sub_ps(full, R));
            const __m256i v = _mm256_cvtps_epi32(_mm256_add_ps(R, gain));
            half[h] = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + j), _mm_packus_epi16(half[0], half[1]));
    }
    return j;
}

// Eight bytes of the compose below, as eight 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m128i composeRun(__m128i c8, __m128i l8, const float* f, __m256 L,
                                                                        __m256 sY, __m256 k, __m256 e)
{
    const __m256 full = _mm256_set1_ps(255.0f);
    const __m256 c = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(c8));
    const __m256 l = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(l8));
    const __m256 R = _mm256_add_ps(c, _mm256_mul_ps(L, _mm256_sub_ps(l, c)));
    const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(f), sY);
    const __m256 gain = _mm256_mul_ps(_mm256_mul_ps(s, _mm256_add_ps(_mm256_mul_ps(k, R), e)), _mm256_sub_ps(full, R));
    const __m256i v = _mm256_cvtps_epi32(_mm256_add_ps(R, gain));
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// As above eight pixels (24 bytes) at a time, each spill constant in a register of its own
// and the pixels written straight out with their opaque alpha. Gives how many pixels it made.
__attribute__((target("avx2"))) std::size_t composePixelsWide(const std::uint8_t* cold, const std::uint8_t* lit,
                                                              const float* fall, float light, float sy, std::uint8_t* out,
                                                              std::size_t n)
{
    const __m256 L = _mm256_set1_ps(light), sY = _mm256_set1_ps(sy);
    const __m256 k0 = _mm256_loadu_ps(&spillKs[0]), k1 = _mm256_loadu_ps(&spillKs[8]), k2 = _mm256_loadu_ps(&spillKs[16]);
    const __m256 e0 = _mm256_loadu_ps(&spillEs[0]), e1 = _mm256_loadu_ps(&spillEs[8]), e2 = _mm256_loadu_ps(&spillEs[16]);
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(std::int32_t(0xff000000u));
    std::size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const std::size_t j = p * 3;
        const __m128i c8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cold + j));
        const __m128i l8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lit + j));
        const __m128i c8b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cold + j + 16));
        const __m128i l8b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lit + j + 16));
        const __m128i a = composeRun(c8, l8, fall + j, L, sY, k0, e0);
        const __m128i b = composeRun(_mm_srli_si128(c8, 8), _mm_srli_si128(l8, 8), fall + j + 8, L, sY, k1, e1);
        const __m128i c = composeRun(c8b, l8b, fall + j + 16, L, sY, k2, e2);
        const __m128i first = _mm_packus_epi16(a, b), second = _mm_packus_epi16(c, c);
        // Bytes 0…11 are pixels 0…3, bytes 12…23 pixels 4…7.
        const __m128i upper = _mm_alignr_epi8(second, first, 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * 4), _mm_or_si128(_mm_shuffle_epi8(first, order), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p * 4 + 16), _mm_or_si128(_mm_shuffle_epi8(upper, order), opaque));
    }
    return p;
}
#endif

// One row of n pixels of the frame from the x-th pixel of row y on, as the shader's
// roomLitAt: in byte steps the room is R = cold + L·(lit − cold) and the spill s = g·f·L
// gives R + s·(k·R + E)·(255 − R) / 255. The compose runs over the colour bytes alone,
// then each pixel takes its opaque alpha.
template <typename Terms>
void composeRow(Terms& t, std::size_t x, std::size_t y, std::size_t n, LightWeights w, std::uint8_t* out)
{
    const std::size_t at = (y * std::size_t(t.key.size.width()) + x) * 3;
    const std::uint8_t* cold = &t.cold[at];
    const std::uint8_t* lit = &t.lit[at];
    const float* fall = &t.fallX[x * 3];
    const float sy = t.fallY[y] * w.fL / 255;
    t.row.resize(n * 3 + 16);
    std::uint8_t* bytes = t.row.data();
    const std::size_t m = n * 3;
    std::size_t j = 0;
    // The pixels made straight into the frame's bytes: the rest are composed from there on.
    std::size_t done = 0;
#if defined(__SSE2__)
#if defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && RoomView::wideLightCompose()) {
        done = composePixelsWide(cold, lit, fall, w.L, sy, out, n);
        j = done * 3;
        j += composeBytesWide(cold + j, lit + j, fall + j, w.L, sy, bytes + j, m - j);
    }
#endif
    // Eight bytes at a time in two runs of four floats; the packs saturate, which is the clamp.
    const __m128i zero = _mm_setzero_si128();
    const __m128 L = _mm_set1_ps(w.L), sY = _mm_set1_ps(sy), full = _mm_set1_ps(255.0f);
    auto load8 = [](const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    for (; j + 8 <= m; j += 8) {
        const __m128i c16 = _mm_unpacklo_epi8(load8(cold + j), zero), l16 = _mm_unpacklo_epi8(load8(lit + j), zero);
        const std::size_t phase = j % 24;
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128 c = _mm_cvtepi32_ps(h ? _mm_unpackhi_epi16(c16, zero) : _mm_unpacklo_epi16(c16, zero));
            const __m128 l = _mm_cvtepi32_ps(h ? _mm_unpackhi_epi16(l16, zero) : _mm_unpacklo_epi16(l16, zero));
            const __m128 R = _mm_add_ps(c, _mm_mul_ps(L, _mm_sub_ps(l, c)));
            const __m128 k = _mm_loadu_ps(&spillKs[phase + std::size_t(h) * 4]);
            const __m128 e = _mm_loadu_ps(&spillEs[phase + std::size_t(h) * 4]);
            const __m128 s = _mm_mul_ps(_mm_loadu_ps(fall + j + std::size_t(h) * 4), sY);
            const __m128 gain = _mm_mul_ps(_mm_mul_ps(s, _mm_add_ps(_mm_mul_ps(k, R), e)), _mm_sub_ps(full, R));
            half[h] = _mm_cvtps_epi32(_mm_add_ps(R, gain));
        }
        const __m128i v16 = _mm_packs_epi32(half[0], half[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + j), _mm_packus_epi16(v16, v16));
    }
#endif
    for (; j < m; ++j) {
        const float c = cold[j], R = c + w.L * (float(lit[j]) - c);
        const float v = R + fall[j] * sy * (spillK[j % 3] * R + spillE[j % 3] * 255) * (255 - R);
        bytes[j] = std::uint8_t(std::clamp(std::lrint(v), 0L, 255L));
    }
    expandOpaque(bytes + done * 3, out + done * 4, n - done);
}

// A byte's value as a half float (the panes' still layer).
const std::array<qfloat16, 256>& halfOfByte()
{
    static const std::array<qfloat16, 256> table = [] {
        std::array<qfloat16, 256> values;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = qfloat16(float(i) / 255.0f);
        return values;
    }();
    return table;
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
    // The light step's reach was measured from the terms being replaced.
    lightTiles_.termsReach.clear();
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
    t.fireBox = regionPx(u.firebox, u).intersected(QRect(0, 0, w, h));
    t.fireCold.assign(std::size_t(std::max(t.fireBox.width(), 0)) * std::size_t(std::max(t.fireBox.height(), 0)) * 3, 0);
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
            if (i == 0)
                for (int y = std::max(y0, t.fireBox.top()); y <= std::min(y0 + rows - 1, t.fireBox.bottom()); ++y)
                    for (int x = t.fireBox.left(); x <= t.fireBox.right(); ++x) {
                        const float* v = &read[(std::size_t(y - y0) * std::size_t(w) + std::size_t(x)) * 4];
                        std::uint16_t* c = &t.fireCold[(std::size_t(y - t.fireBox.y()) * std::size_t(t.fireBox.width())
                                                        + std::size_t(x - t.fireBox.x())) * 3];
                        for (std::size_t ch = 0; ch < 3; ++ch)
                            c[ch] = std::uint16_t(std::clamp(v[ch], 0.0f, 1.0f) * 65535.0f + 0.5f);
                    }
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

void RoomView::litRow(std::size_t x, std::size_t y, std::size_t n, std::uint8_t* out)
{
    composeRow(lightTerms_, x, y, n, weightsFor(hold_.held.light, hold_.held.spill), out);
}

bool& RoomView::wideLightCompose()
{
    static bool wide = true;
    return wide;
}

std::size_t RoomView::lightTermsBytes() const
{
    const LightTerms& t = lightTerms_;
    return t.cold.capacity() + t.lit.capacity() + (t.fallX.capacity() + t.fallY.capacity()) * sizeof(float) + t.fireCold.capacity() * sizeof(std::uint16_t)
        + t.scratch.capacity() + t.row.capacity();
}

bool RoomView::relightPanes(const QRect& window, const std::vector<QRect>& panes)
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
    const std::array<qfloat16, 256>& halfOf = halfOfByte();
    const LightWeights weights = weightsFor(hold_.held.light, hold_.held.spill);
    std::vector<qfloat16>& out = paneLayer_.upload;
    const bool copied = paneTerms_.ready && paneTerms_.window == window && !paneLayer_.drawnSinceRead
        && paneTerms_.still.size() == w * h;
    std::array<std::uint16_t, 4>* copy = copied ? paneTerms_.still.data() : nullptr;
    if (copy)
        paneTerms_.plainReady = false;
    if (!copied) {
        uploadPaneLayer();
        paneLayer_.drawnSinceRead = true;
    }
    std::vector<std::uint8_t> bytes(w * 4);
    for (const QRect& pane : panes) {
        const QRect r = pane.intersected(window);
        if (r.isEmpty())
            continue;
        const std::size_t rw = std::size_t(r.width()), rh = std::size_t(r.height());
        const std::size_t x0 = std::size_t(r.x() - window.x()), y0 = std::size_t(r.y() - window.y());
        // With the CPU's copy relit the panes are composed from it: the GPU's layer waits.
        const QRect inLayer(int(x0), int(y0), r.width(), r.height());
        if (copy && std::find(paneLayer_.unsent.begin(), paneLayer_.unsent.end(), inLayer) == paneLayer_.unsent.end())
            paneLayer_.unsent.push_back(inLayer);
        out.resize(copy ? 0 : rw * rh * 4);
        for (std::size_t y = 0; y < rh; ++y) {
            composeRow(t, std::size_t(r.x()), std::size_t(r.y()) + y, rw, weights, bytes.data());
            const qfloat16* in = &inside[(y0 + y) * w + x0];
            if (!copy) {
                qfloat16* row = &out[y * rw * 4];
                for (std::size_t x = 0; x < rw; ++x) {
                    row[x * 4] = halfOf[bytes[x * 4 + 2]];
                    row[x * 4 + 1] = halfOf[bytes[x * 4 + 1]];
                    row[x * 4 + 2] = halfOf[bytes[x * 4]];
                    row[x * 4 + 3] = in[x];
                }
            }
            // The CPU's copy of the layer (composePanes) takes the same values; its alpha, how
            // far inside a pane, was read from the same layer and stays.
            if (copy)
                for (std::size_t x = 0; x < rw; ++x) {
                    // A byte b is b / 255 of the whole, 257 · b of 65535.
                    std::array<std::uint16_t, 4>& texel = copy[(y0 + y) * w + x0 + x];
                    texel[0] = std::uint16_t(bytes[x * 4 + 2] * 257);
                    texel[1] = std::uint16_t(bytes[x * 4 + 1] * 257);
                    texel[2] = std::uint16_t(bytes[x * 4] * 257);
                }
        }
        if (!copy)
            layer->replace({ int(x0), int(y0), r.width(), r.height() }, 0, out.data(), rw * 8);
    }
    return true;
}

void RoomView::uploadPaneLayer()
{
    PaneLayer& p = paneLayer_;
    if (p.unsent.empty())
        return;
    const GpuTexturePtr& layer = p.still[0];
    const PaneTerms& t = paneTerms_;
    const std::size_t w = std::size_t(t.window.width());
    const bool known = layer && layer->width() == t.window.width() && layer->height() == t.window.height()
        && t.still.size() == w * std::size_t(t.window.height()) && p.inside.size() == t.still.size();
    // The bytes relightPanes gives: the CPU's copy holds each byte b as 257 · b.
    const std::array<qfloat16, 256>& halfOf = halfOfByte();
    for (const QRect& r : known ? p.unsent : std::vector<QRect> {}) {
        const std::size_t rw = std::size_t(r.width());
        p.upload.resize(rw * std::size_t(r.height()) * 4);
        for (int y = 0; y < r.height(); ++y) {
            const std::size_t at = std::size_t(r.y() + y) * w + std::size_t(r.x());
            qfloat16* row = &p.upload[std::size_t(y) * rw * 4];
            for (std::size_t x = 0; x < rw; ++x) {
                for (std::size_t ch = 0; ch < 3; ++ch)
                    row[x * 4 + ch] = halfOf[t.still[at + x][ch] / 257];
                row[x * 4 + 3] = p.inside[at + x];
            }
        }
        layer->replace({ r.x(), r.y(), r.width(), r.height() }, 0, p.upload.data(), rw * 8);
    }
    p.unsent.clear();
}
