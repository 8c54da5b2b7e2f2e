/*
 * Turns a cold level, firelight and pointer strokes into render passes, and works out on the
 * processor which tiles and pixels those passes can touch. encode() is the full path: bake the
 * pattern if needed, upload a changed mask, then draw; encodeRegions() repeats the last two steps
 * over rectangles once a pattern of the right style exists. The wiping methods work on the bytes
 * in wipe_ and flag the change in wipeDirty_, which the next of these two calls turns into an
 * upload. coverage(), levelRange() and paintsGlints() share one readback of the pattern, made by
 * readCoverage() and tied to the texture's address, while edgeBand() keeps a separate one.
 */
#include "overlay/FrostRenderer.h"

#include "overlay/OverlayDamage.h"
#include "platform/Clock.h"
#include "shaders/GPU.h"

#include <QFloat16>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// int(x) truncating towards zero, for values that may lie far outside the int range.
int truncated(double x)
{
    // Written as a negated comparison so that a NaN also lands here instead of reaching the cast,
    // which would be undefined for it. Half the int limit leaves callers room to add or subtract
    // one without overflow.
    if (!(x > -2e9))
        return std::numeric_limits<int>::min() / 2;
    if (x > 2e9)
        return std::numeric_limits<int>::max() / 2;
    return static_cast<int>(x);
}

double sanitisedScale(double scale)
{
    // A scale from a view that has no size yet would make the mask infinite.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

int maskCells(int pixels, double scale)
{
    // 1000 pixels at scale 2 are 500 points and so 250 cells. A partial cell at the far edge is
    // dropped, and the minimum of 1 keeps the mask from being empty on tiny targets.
    return std::max(1, truncated(double(pixels) / scale * FrostRenderer::wipeScale));
}

// How long the pattern outlives the cold while nothing is wiped.
constexpr double patternKeepSeconds = 20;
// Below this the glass has no cold.
constexpr float noCold = 0.001f;

} // namespace

FrostRenderer::FrostRenderer(int widthPx, int heightPx, double scale, float seed)
    : FrostRenderer(widthPx, heightPx, scale, seed, Clock::media())
{
}

FrostRenderer::FrostRenderer(int widthPx, int heightPx, double scale, float seed, const GPU& gpu, const Clock& clock)
    : FrostRenderer(widthPx, heightPx, scale, seed, clock)
{
    // A delegating constructor cannot initialise members itself, so the context is set in the
    // body. With it set, gpu() does not go to the shared one.
    gpu_ = &gpu;
}

// Members are initialised in the order the class declares them: the clamped sizes and the scale
// come before wipeW_ and wipeH_, which are computed from them. Keep that order when moving fields.
// lastFrost_ starts at the present, so the keep time counts from construction until the first
// cold.
FrostRenderer::FrostRenderer(int widthPx, int heightPx, double scale, float seed, const Clock& clock)
    : clock_(clock)
    , widthPx_(std::max(1, widthPx))
    , heightPx_(std::max(1, heightPx))
    , scale_(sanitisedScale(scale))
    , seed_(seed)
    , lastFrost_(clock.now())
    , wipeW_(maskCells(widthPx_, scale_))
    , wipeH_(maskCells(heightPx_, scale_))
{
    // wipe_ is declared ahead of wipeW_ and wipeH_, so it can only be sized here, once both are
    // known.
    wipe_.assign(std::size_t(wipeW_) * std::size_t(wipeH_), 0);
}

const GPU& FrostRenderer::gpu()
{
    // Looked up on first use and then kept, so that building a renderer and wiping its mask does
    // not touch the shared context.
    if (!gpu_)
        gpu_ = &GPU::shared();
    return *gpu_;
}

bool FrostRenderer::makeWipeTexture()
{
    // The mask's size is fixed for the renderer's life, so one texture serves throughout.
    if (wipeTex_)
        return true;
    const GPU& context = gpu();
    if (!context.device)
        return false;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::r8Unorm, wipeW_, wipeH_);
    descriptor.usage = textureUsageShaderRead;
    descriptor.storageMode = StorageMode::managedStorage;
    wipeTex_ = context.device->makeTexture(descriptor);
    if (wipeTex_)
        wipeDirty_ = true;   // a new texture holds nothing yet
    return bool(wipeTex_);
}

// Records the bake into the caller's command buffer, ahead of the pass that samples the result.
// The members change only at the end, so a failed allocation or encoder leaves the earlier state
// in place and the next cold encode() tries again.
void FrostRenderer::bakeField(GpuCommandBuffer& commandBuffer, bool mist)
{
    const GPU& context = gpu();
    if (!context.device)
        return;
    // readCoverage() and edgeBand() depend on these formats: 4 bytes a pixel for mist, four half
    // floats (8 bytes) for ice. A change here must be matched in their row strides and element
    // types.
    auto descriptor = GpuTextureDescriptor::texture2D(mist ? PixelFormat::rgba8Unorm : PixelFormat::rgba16Float,
                                                      widthPx_, heightPx_);
    descriptor.usage = textureUsageShaderRead | textureUsageRenderTarget;
    descriptor.storageMode = StorageMode::privateStorage;
    GpuTexturePtr texture = context.device->makeTexture(descriptor);
    if (!texture)
        return;   // drawn from the lattice this frame; the next frame tries again

    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    // Nothing is loaded or cleared, so pixels the draw misses would be undefined: the three
    // vertices, made without a vertex buffer, have to span the whole target.
    pass.colorAttachments[0].loadAction = LoadAction::dontCare;
    pass.colorAttachments[0].storeAction = StoreAction::store;
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;
    BakeU bake;
    bake.sizePx = { float(widthPx_), float(heightPx_) };
    bake.scale = float(scale_);
    bake.seed = seed_;
    encoder->setPipelineState(mist ? context.mistBake : context.frostBake);
    encoder->setFragmentBytes(bake, 0);
    encoder->setFragmentTexture(context.noiseTex, 0);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();

    fieldTex_ = std::move(texture);
    fieldIsMist_ = mist;
    // readCoverage() recognises a pattern by its address. Emptying the thresholds forces a fresh
    // read even if a later texture is given an address used before.
    tileThreshold_.clear();
    thresholdOf_ = nullptr;
}

void FrostRenderer::encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer,
                           const FrostUniforms& uniforms, const Extra& extra)
{
    const double now = clock_.now();
    // The bake, the cached style and the choice of pipeline all hang on this same 0.5 threshold,
    // which coverage(), levelRange() and drawsRegions() repeat.
    const bool mist = uniforms.style > 0.5f;
    if (uniforms.level > noCold) {
        lastFrost_ = now;
        if (!fieldTex_ || mist != fieldIsMist_)
            bakeField(commandBuffer, mist);
    } else if (fieldTex_ && !hasWipes_ && now - lastFrost_ > patternKeepSeconds) {
        // With the last cold at 100 s, the pattern goes at the first call after 120 s. Wipes hold
        // it back however long that takes, until they have frozen over or been cleared.
        fieldTex_.reset();
        tileThreshold_.clear();
        thresholdOf_ = nullptr;
    }

    // The order matters: when the texture cannot be made, wipeDirty_ stays set and the next frame
    // tries the upload again. The row stride equals wipeW_ because a cell is one byte.
    if (wipeDirty_ && makeWipeTexture()) {
        wipeTex_->replace({ 0, 0, wipeW_, wipeH_ }, 0, wipe_.data(), std::size_t(wipeW_));
        wipeDirty_ = false;
    }

    // `pass` is a copy, so these settings do not reach the caller's descriptor.
    pass.colorAttachments[0].loadAction = LoadAction::clear;
    pass.colorAttachments[0].clearColor = { 0, 0, 0, 0 };
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;

    FrostUniforms u = uniforms;
    u.sizePx = { float(widthPx_), float(heightPx_) };
    u.scale = float(scale_);
    // With neither cold nor glow the draw is skipped, yet the pass still runs: its clear removes
    // the previous frame's frost, and `extra` still gets its encoder.
    if (u.level > noCold || u.glow > noCold) {
        const GPU& context = gpu();
        encoder->setPipelineState(context.frostDraw);
        encoder->setFragmentBytes(u, 0);
        // The noise texture stands in while there is no pattern, which happens when a bake failed
        // or when the fire glows without cold.
        encoder->setFragmentTexture(fieldTex_ ? fieldTex_ : context.noiseTex, 0);
        // Without a mask texture the slot reads zeros: the frost shows unwiped.
        encoder->setFragmentTexture(wipeTex_, 1);
        encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    }
    if (extra)
        extra(*encoder);
    encoder->endEncoding();
}

// Keeps the same clock as encode() but never bakes, having no command buffer to record into. The
// expiry rule here and in encode() must stay alike, or a pattern's life would depend on which of
// them a frame calls.
void FrostRenderer::tendPattern(const FrostUniforms& uniforms)
{
    const double now = clock_.now();
    if (uniforms.level > noCold) {
        lastFrost_ = now;
    } else if (fieldTex_ && !hasWipes_ && now - lastFrost_ > patternKeepSeconds) {
        fieldTex_.reset();
        tileThreshold_.clear();
        thresholdOf_ = nullptr;
    }
}

void FrostRenderer::encodeRegions(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer,
                                  const FrostUniforms& uniforms, const std::vector<GpuRegion>& regions, bool keep)
{
    const bool mist = uniforms.style > 0.5f;
    // The fallback covers the whole target and clears it, so `regions` and `keep` have no effect
    // there. It is also how a missing pattern comes to be baked, since this method does not bake.
    // A NaN level takes this way too.
    if (!(uniforms.level > noCold) || !fieldTex_ || mist != fieldIsMist_) {
        encode(pass, commandBuffer, uniforms);
        return;
    }
    lastFrost_ = clock_.now();
    if (wipeDirty_ && makeWipeTexture()) {
        wipeTex_->replace({ 0, 0, wipeW_, wipeH_ }, 0, wipe_.data(), std::size_t(wipeW_));
        wipeDirty_ = false;
    }
    pass.colorAttachments[0].loadAction = keep ? LoadAction::load : LoadAction::clear;
    pass.colorAttachments[0].clearColor = { 0, 0, 0, 0 };
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;
    // With no regions the pass is still opened, because without `keep` its clear is what empties
    // the target. The guard avoids binding an empty vertex array and drawing nothing.
    if (!regions.empty()) {
        FrostUniforms u = uniforms;
        u.sizePx = { float(widthPx_), float(heightPx_) };
        u.scale = float(scale_);
        std::vector<Float4> rects;
        rects.reserve(regions.size());
        for (const GpuRegion& r : regions)
            rects.push_back({ float(r.x), float(r.y), float(r.width), float(r.height) });
        const Float4 target { float(widthPx_), float(heightPx_), 0, 0 };
        encoder->setPipelineState(mist ? gpu().frostMistRects : gpu().frostIceRects);
        encoder->setVertexBytes(rects.data(), rects.size() * sizeof(Float4), 0);
        encoder->setVertexBytes(target, 1);
        encoder->setFragmentBytes(u, 0);
        encoder->setFragmentTexture(fieldTex_, 0);
        encoder->setFragmentTexture(wipeTex_, 1);
        // Each rectangle takes two triangles, six vertices: 3 regions draw 18.
        encoder->drawPrimitives(PrimitiveType::triangle, 0, int(rects.size() * 6));
    }
    encoder->endEncoding();
}

// The exact opposite of the test that sends encodeRegions() to encode(); the two have to change
// together.
bool FrostRenderer::drawsRegions(const FrostUniforms& uniforms) const
{
    return uniforms.level > noCold && fieldTex_ && (uniforms.style > 0.5f) == fieldIsMist_;
}

void FrostRenderer::encodeFirelight(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer,
                                    const FrostUniforms& uniforms, const std::vector<GpuRegion>& regions)
{
    // Unlike in encodeRegions(), an empty list needs no pass at all, since the target is loaded
    // rather than cleared.
    if (regions.empty())
        return;
    pass.colorAttachments[0].loadAction = LoadAction::load;
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;
    FrostUniforms u = uniforms;
    u.sizePx = { float(widthPx_), float(heightPx_) };
    u.scale = float(scale_);
    std::vector<Float4> rects;
    rects.reserve(regions.size());
    for (const GpuRegion& r : regions)
        rects.push_back({ float(r.x), float(r.y), float(r.width), float(r.height) });
    const Float4 target { float(widthPx_), float(heightPx_), 0, 0 };
    encoder->setPipelineState(gpu().frostFirelightRects);
    encoder->setVertexBytes(rects.data(), rects.size() * sizeof(Float4), 0);
    encoder->setVertexBytes(target, 1);
    encoder->setFragmentBytes(u, 0);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, int(rects.size() * 6));
    encoder->endEncoding();
}

// Reads the whole pattern back and condenses it into per-tile minima, maxima and glint flags, plus
// the list of glint pixels. Failure is reported through thresholdOf_, which stays null: callers
// compare it with fieldTex_, or check the table's size, before using the results.
void FrostRenderer::readCoverage()
{
    // An empty table counts as unread even when the addresses agree, which also covers the case
    // where both pointers are null.
    if (thresholdOf_ == fieldTex_.get() && !tileThreshold_.empty())
        return;
    tileThreshold_.clear();
    tileGlint_.clear();
    glintPixels_.clear();
    glintRows_.clear();
    // Counted across renderers: a renderer made afresh at the same address lists anew.
    static std::atomic<std::uint64_t> listings { 0 };
    glintListings_ = ++listings;
    glintsNumeric_ = false;
    thresholdOf_ = nullptr;
    if (!fieldTex_ || fieldTex_->width() != widthPx_ || fieldTex_->height() != heightPx_)
        return;
    const OverlayDamage grid(QSize(widthPx_, heightPx_));
    constexpr int tile = OverlayDamage::tile;
    const std::size_t columns = std::size_t(grid.columns()), tiles = columns * std::size_t(grid.rows());
    // Infinities are the neutral start for a minimum and a maximum, so the first pixel noted
    // replaces them.
    std::vector<float> least(tiles, std::numeric_limits<float>::infinity());
    std::vector<float> most(tiles, -std::numeric_limits<float>::infinity());
    std::vector<std::uint8_t> glints(tiles, 0);
    const auto note = [&](int x, int y, float level, bool glint) {
        const std::size_t t = std::size_t(y / tile) * columns + std::size_t(x / tile);
        // Not a number: the shader's comparisons fail, so count it as reached.
        least[t] = std::min(least[t], std::isnan(level) ? -std::numeric_limits<float>::infinity() : level);
        // A NaN pushes the maximum to infinity just as it pushes the minimum to minus infinity, so
        // the tile's range is open at both ends.
        most[t] = std::max(most[t], std::isnan(level) ? std::numeric_limits<float>::infinity() : level);
        glints[t] |= glint;
    };
    // The first channel (the level the cold needs) and, of ice, the third (glints) of every
    // pixel as the shader reads them.
    const std::size_t pixels = std::size_t(widthPx_) * std::size_t(heightPx_);
    if (fieldIsMist_) {
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[pixels * 4]);
        fieldTex_->getBytes(bytes.get(), std::size_t(widthPx_) * 4, { 0, 0, widthPx_, heightPx_ });
        for (int y = 0; y < heightPx_; ++y)
            for (int x = 0; x < widthPx_; ++x)
                note(x, y, float(bytes[(std::size_t(y) * std::size_t(widthPx_) + std::size_t(x)) * 4]) / 255.0f, false);
    } else {
        std::unique_ptr<qfloat16[]> halves(new qfloat16[pixels * 4]);
        fieldTex_->getBytes(halves.get(), std::size_t(widthPx_) * 8, { 0, 0, widthPx_, heightPx_ });
        glintRows_.reserve(std::size_t(heightPx_) + 1);
        for (int y = 0; y < heightPx_; ++y) {
            // Records the list's length before the row is scanned, so row y owns the entries from
            // glintRows_[y] up to glintRows_[y + 1]. Rows with 2, 0 and 3 glints give 0, 2, 2, 5,
            // the last pushed after the loop.
            glintRows_.push_back(glintPixels_.size());
            for (int x = 0; x < widthPx_; ++x) {
                const qfloat16* texel = halves.get() + (std::size_t(y) * std::size_t(widthPx_) + std::size_t(x)) * 4;
                const float b = float(texel[2]);
                note(x, y, float(texel[0]), !(b <= 0.0f));   // a glint, or not a number
                if (!(b <= 0.0f))
                    glintPixels_.push_back(GlintPixel { x, y, { float(texel[0]), float(texel[1]), b, float(texel[3]) } });
            }
        }
        glintRows_.push_back(glintPixels_.size());
        // One infinite or NaN channel in a single glint turns processor painting off for the whole
        // pattern. A pattern without glints passes, as there is nothing to paint wrongly.
        glintsNumeric_ = std::all_of(glintPixels_.begin(), glintPixels_.end(), [](const GlintPixel& g) {
            return std::isfinite(g.f[0]) && std::isfinite(g.f[1]) && std::isfinite(g.f[2]) && std::isfinite(g.f[3]);
        });
    }
    // Each tile also takes its neighbours' level (the linear sample at a tile's edge may
    // lean on the pixel beyond). A glint changes only its own pixels (the shader reads the
    // pattern's texel at each pixel): a tile holds one only when one of its pixels does,
    // which leaves out two thirds of the ice's tiles when only the glints move.
    tileThreshold_.assign(tiles, std::numeric_limits<float>::infinity());
    tileCeiling_.assign(tiles, -std::numeric_limits<float>::infinity());
    tileGlint_ = glints;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns(); ++c) {
            const std::size_t t = std::size_t(r) * columns + std::size_t(c);
            // Takes in up to nine tiles, the tile itself included; those outside the grid are
            // skipped, so a corner of a larger grid looks at four.
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || cc < 0 || rr >= grid.rows() || cc >= grid.columns())
                        continue;
                    const std::size_t n = std::size_t(rr) * columns + std::size_t(cc);
                    tileThreshold_[t] = std::min(tileThreshold_[t], least[n]);
                    tileCeiling_[t] = std::max(tileCeiling_[t], most[n]);
                }
        }
    // Set last, as the mark that every table above belongs to this texture.
    thresholdOf_ = fieldTex_.get();
}

bool FrostRenderer::levelRange(const FrostUniforms& uniforms, int tile, float& least, float& most)
{
    if (!(uniforms.level > noCold) || uniforms.style > 0.5f || !fieldTex_ || fieldIsMist_)
        return false;
    readCoverage();
    // The negative test comes before the cast, which would turn -1 into a huge index. On any false
    // return `least` and `most` are left untouched.
    if (thresholdOf_ != fieldTex_.get() || tile < 0 || std::size_t(tile) >= tileCeiling_.size())
        return false;
    least = tileThreshold_[std::size_t(tile)];
    most = tileCeiling_[std::size_t(tile)];
    return true;
}

// Returns a pointer to a member that the next rereading call refills, so it must not be held
// across calls. The band may be wider than asked for, and callers who need exactly [lo, hi] have
// to filter it.
const std::vector<FrostRenderer::GlintPixel>* FrostRenderer::edgeBand(float lo, float hi)
{
    if (!fieldTex_ || fieldIsMist_ || fieldTex_->width() != widthPx_ || fieldTex_->height() != heightPx_
        || !(lo <= hi))
        return nullptr;
    // Asking for [1.00, 1.01] keeps 0.98 to 1.07, so a later [1.03, 1.05] is answered without
    // touching the texture. The margin is larger above, favouring a rising level.
    if (bandOf_ == fieldTex_.get() && lo >= bandLo_ && hi <= bandHi_)
        return &band_;
    // A level creeps by a few thousandths a second: the band read holds the next half
    // minute's or so.
    const float keepLo = lo - 0.02f, keepHi = hi + 0.06f;
    // Disowned before reading, so that any early return below leaves a band the cache test will
    // not accept.
    band_.clear();
    bandOf_ = nullptr;
    const std::size_t pixels = std::size_t(widthPx_) * std::size_t(heightPx_);
    std::unique_ptr<qfloat16[]> halves(new qfloat16[pixels * 4]);
    fieldTex_->getBytes(halves.get(), std::size_t(widthPx_) * 8, { 0, 0, widthPx_, heightPx_ });
    for (int y = 0; y < heightPx_; ++y)
        for (int x = 0; x < widthPx_; ++x) {
            const qfloat16* texel = halves.get() + (std::size_t(y) * std::size_t(widthPx_) + std::size_t(x)) * 4;
            const float f[4] = { float(texel[0]), float(texel[1]), float(texel[2]), float(texel[3]) };
            // A bad level anywhere rejects the pattern, because it cannot be placed inside or
            // outside the band. The other channels matter just for pixels the band keeps, hence
            // their check after the range test.
            if (!std::isfinite(f[0]))
                return nullptr;   // the pass's comparisons go their own way there
            if (f[0] < keepLo || f[0] > keepHi)
                continue;
            if (!std::isfinite(f[1]) || !std::isfinite(f[2]) || !std::isfinite(f[3])) {
                band_.clear();
                return nullptr;
            }
            band_.push_back(GlintPixel { x, y, { f[0], f[1], f[2], f[3] } });
        }
    // By level, so that the pixels of a stretch of levels lie together.
    std::sort(band_.begin(), band_.end(), [](const GlintPixel& a, const GlintPixel& b) { return a.f[0] < b.f[0]; });
    band_.shrink_to_fit();
    bandLo_ = keepLo;
    bandHi_ = keepHi;
    bandOf_ = fieldTex_.get();
    return &band_;
}

bool FrostRenderer::paintsGlints(const FrostUniforms& uniforms)
{
    // Each condition removes something glintBase() leaves out of its formula. wipeDirty_ counts as
    // well: until the mask is uploaded the texture may still show old wipes. The glow test is
    // stricter than noCold, refusing even a faint positive glow and NaN.
    if (!(uniforms.level > noCold) || uniforms.style > 0.5f || !(uniforms.glow <= 0) || hasWipes_ || wipeDirty_
        || !fieldTex_ || fieldIsMist_)
        return false;
    readCoverage();
    return thresholdOf_ == fieldTex_.get() && glintsNumeric_;
}

namespace {

float saturate(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Needs e1 to differ from e0. Halfway between them t is 0.5 and the result 0.5, with zero slope at
// both ends.
float smoothstep(float e0, float e1, float x)
{
    const float t = saturate((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Rounded half up as std::lround does for these: a float in [0, 255] plus a half is exact
// in double precision.
std::uint32_t unorm(float x) { return std::uint32_t(double(saturate(x) * 255.0f) + 0.5); }

} // namespace

FrostRenderer::GlintBase FrostRenderer::glintBase(const GlintPixel& pixel, float level)
{
    // frostIce() of the shader without heat, wipes or firelight.
    const float* f = pixel.f;
    // How far the level has passed the one this pixel needs; cover and depth both grow from it.
    const float front = level - f[0];
    GlintBase base;
    // Where the ice has not reached (no cover), nothing shows: most of the glass while the
    // cold creeps in.
    if (!(front > 0.0f))
        return base;
    // The edge is crisp: cover is full once the level is 0.025 past the pixel's own, while depth
    // goes on building until 0.6.
    const float cover = smoothstep(0.0f, 0.025f, front);
    const float depth = smoothstep(0.02f, 0.6f, front);
    // The base haze deepens from 0.10 to 0.48, then the fourth channel scales it: by 0.2 at 0, 0.6
    // at 0.5 and 1.0 at 1.
    const float haze = (0.10f + (0.48f - 0.10f) * depth) * (0.6f + 0.8f * (f[3] - 0.5f));
    base.a = cover * saturate(haze + f[1] * 0.75f);
    const float white = saturate(f[1] * 1.3f + depth * 0.25f);
    // Premultiplied by alpha. The factors do not exceed 1, so no channel rises above alpha.
    base.r = (0.80f + 0.20f * white) * base.a;
    base.g = (0.88f + 0.12f * white) * base.a;
    base.b = (0.97f + 0.03f * white) * base.a;
    base.sparkle = f[2] != 0 ? f[2] * cover : 0.0f;
    base.phase = f[3] * 50.0f;
    return base;
}

std::uint32_t FrostRenderer::glintColour(const GlintBase& base, float time)
{
    // The sine is mapped to 0..1, so a sparkle only adds light, repeating about every 2.7 seconds.
    // Skipping it at zero strength saves the sine for pixels that do not twinkle.
    const float sp = base.sparkle != 0 ? base.sparkle * (0.5f + 0.5f * std::sin(time * 2.3f + base.phase)) : 0.0f;
    // The sparkle goes into alpha as well as the colours, which keeps the result validly
    // premultiplied. Blue takes the lowest byte and alpha the highest.
    return unorm(base.b + sp) | unorm(base.g + sp) << 8 | unorm(base.r + sp) << 16 | unorm(saturate(base.a + sp)) << 24;
}

std::uint32_t FrostRenderer::glintColour(const GlintPixel& pixel, const FrostUniforms& u)
{
    return glintColour(glintBase(pixel, u.level), u.time);
}

bool FrostRenderer::coverage(const FrostUniforms& uniforms, OverlayDamage& area, bool glintsOnly)
{
    const bool cold = uniforms.level > noCold;
    const bool mist = uniforms.style > 0.5f;
    // The tile indices below are shared between `area` and the tables, so both must describe the
    // same pixel size.
    if (area.pixels() != QSize(widthPx_, heightPx_))
        return false;
    if (cold) {
        if (!fieldTex_ || mist != fieldIsMist_)
            return false;
        readCoverage();
        // Also catches a failed readback, which leaves the table empty.
        if (tileThreshold_.size() != std::size_t(area.columns()) * std::size_t(area.rows()))
            return false;
        // Ice shows where level - heat x 0.9 - t > 0, condensation where level - heat x 0.9
        // - 4 t > -0.1; the heat only holds the cold back. A little to spare for rounding.
        const float reach = mist ? (uniforms.level + 0.1f) / 4.0f + 0.001f : uniforms.level + 0.001f;
        for (int r = 0; r < area.rows(); ++r)
            for (int c = 0; c < area.columns(); ++c) {
                const std::size_t i = std::size_t(r) * std::size_t(area.columns()) + std::size_t(c);
                // Strictly below the reach: at level 0.3 ice tiles need a threshold under 0.301,
                // mist tiles one under (0.3 + 0.1) / 4 + 0.001 = 0.101. One pixel in the tile's
                // corner stands for the whole tile.
                if (tileThreshold_[i] < reach && (!glintsOnly || tileGlint_[i]))
                    area.add(QRect(c * OverlayDamage::tile, r * OverlayDamage::tile, 1, 1));
            }
    }
    // Leaves before the firelight, which is no glint. Without cold, or for mist, the answer is
    // false.
    if (glintsOnly)
        return cold && !mist;
    if (uniforms.glow > noCold) {
        // The firelight, (1, 0.52, 0.18) x glow x flicker x exp(-5 d^2) x 0.2 at d screen
        // heights (vertical distances x 1.25), rounds to nothing in 8 bits below 0.4 / 255;
        // the flicker is at most 1.
        const double strongest = double(uniforms.glow) * std::max(1.0f, uniforms.flicker) * 0.2 * 255.0 / 0.4;
        // At or below 1 the light is invisible even at its centre, and the logarithm would be zero
        // or negative, leaving no radius to take.
        if (strongest > 1) {
            // Solves strongest x exp(-5 d^2) = 1 for d. Glow 1 with flicker 0.88 gives 127.5 and d
            // of about 0.985 screen heights; on 1000 pixels at scale 2 that is about 494 points
            // sideways and 396 up and down, spare points included.
            const double reach = std::sqrt(std::log(strongest) / 5.0);
            const double H = double(heightPx_) / scale_;
            const double rx = reach * H + 2, ry = reach * H / 1.25 + 2;
            area.addPoints(QRectF(uniforms.glowPos.x - rx, uniforms.glowPos.y - ry, 2 * rx, 2 * ry), scale_);
        }
    }
    return true;
}

QRect FrostRenderer::wipedPixels() const
{
    if (wipedX0_ >= wipedX1_ || wipedY0_ >= wipedY1_)
        return {};
    // Cells of 1 / wipeScale points, sampled linearly: a cell reaches half a cell further.
    const double cell = scale_ / wipeScale;
    // At scale 2 a cell is 4 pixels wide, so cells 10 to 12 (end excluded) give 35 to 53. The
    // result is not clipped: a wipe at the left edge yields a negative x0.
    const int x0 = int(std::floor((wipedX0_ - 1) * cell)) - 1, x1 = int(std::ceil((wipedX1_ + 1) * cell)) + 1;
    const int y0 = int(std::floor((wipedY0_ - 1) * cell)) - 1, y1 = int(std::ceil((wipedY1_ + 1) * cell)) + 1;
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

int FrostRenderer::stampCount(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // A length of 10 gives n = 5 and six stamps; a length of 3, or a mere click, gives n = 1 and
    // two. As n is never 0, wipe() can divide by it.
    int n = truncated(length * 0.5);
    if (n < 2)
        n = 1;
    return n + 1;
}

void FrostRenderer::wipe(QPointF from, QPointF to)
{
    // Set even for a stroke that raises no cell. The next refreeze() that takes a whole step then
    // finds the box empty and resets hasWipes_.
    wipeDirty_ = true;
    hasWipes_ = true;
    if (!std::isfinite(from.x()) || !std::isfinite(from.y()) || !std::isfinite(to.x()) || !std::isfinite(to.y()))
        return;
    const int n = stampCount(from, to) - 1;
    const QPointF d = to - from;

    // Stamps whose brush cannot reach a cell change nothing: only the part of the segment
    // within a brush (and a cell) of the mask is walked, so a long stroke far off the
    // screen costs nothing.
    const double margin = brushRadius + 4;
    // The part of the segment still worth walking, as fractions of its length; each call of `clip`
    // narrows it along one axis.
    double t0 = 0, t1 = 1;
    const auto clip = [&](double start, double delta, double lo, double hi) {
        // A segment parallel to this axis's limits cannot be divided by its delta: it lies either
        // wholly between them or wholly outside.
        if (delta == 0)
            return start >= lo && start <= hi;
        double a = (lo - start) / delta, b = (hi - start) / delta;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    if (!clip(from.x(), d.x(), -margin, wipeW_ / wipeScale + margin)
        || !clip(from.y(), d.y(), -margin, wipeH_ / wipeScale + margin))
        return;
    // Rounded outwards so that no stamp near the limits is lost: n = 100 with t0 = 0.253 and t1 =
    // 0.5 walks 25 to 50. Positions still follow the full n, so clipping does not shift the
    // stamps.
    const int first = std::clamp(int(std::floor(t0 * n)), 0, n);
    const int last = std::clamp(int(std::ceil(t1 * n)), 0, n);
    for (int i = first; i <= last; ++i)
        stamp(from + d * (double(i) / double(n)));
}

// Works in cell units, where the default radius of 13 points is 6.5 cells. Raises bytes and the
// wiped box; the flags wipeDirty_ and hasWipes_ are left to wipe().
void FrostRenderer::stamp(QPointF p)
{
    const double cx = p.x() * wipeScale;
    const double cy = p.y() * wipeScale;
    const double R = brushRadius * wipeScale;
    // brushRadius is public and may be changed, so a zero, negative or NaN radius is turned away
    // here.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(R > 0))
        return;
    const int i0 = std::max(0, truncated(cx - R - 1));
    const int i1 = std::min(wipeW_ - 1, truncated(cx + R + 1));
    const int j0 = std::max(0, truncated(cy - R - 1));
    const int j1 = std::min(wipeH_ - 1, truncated(cy + R + 1));
    if (i0 > i1 || j0 > j1)
        return;
    // The inner 55 per cent of the disc wipes fully; the rim fades out smoothly. At R = 6.5 that
    // is 3.575 cells, and midway to the edge k is 0.5 and the stored value 127.
    const double inner = 0.55 * R;
    bool raised = false;
    for (int j = j0; j <= j1; ++j) {
        std::uint8_t* row = wipe_.data() + std::size_t(j) * std::size_t(wipeW_);
        const double dy = j + 0.5 - cy;
        for (int i = i0; i <= i1; ++i) {
            const double dx = i + 0.5 - cx;
            const double dist = std::sqrt(dx * dx + dy * dy);
            if (dist >= R)
                continue;
            const double k = dist <= inner ? 1.0 : 1.0 - (dist - inner) / (R - inner);
            const double v = std::clamp((3 - 2 * k) * k * k * 255, 0.0, 255.0);
            const auto value = static_cast<std::uint8_t>(v);
            // Keeping the larger value stops overlapping stamps from adding up, so a stroke's soft
            // rim does not harden however closely its stamps lie.
            if (value > row[i]) {
                row[i] = value;
                raised = true;
            }
        }
    }
    // The ends are exclusive, hence the + 1. The box covers the brush's whole square, which may
    // include cells that stayed 0.
    if (raised)
        growWiped(i0, j0, i1 + 1, j1 + 1);
}

void FrostRenderer::growWiped(int i0, int j0, int i1, int j1)
{
    // An empty box is replaced, not merged: taking the minimum with its zeros would stretch it to
    // the top left corner.
    if (wipedX0_ >= wipedX1_ || wipedY0_ >= wipedY1_) {
        wipedX0_ = i0;
        wipedY0_ = j0;
        wipedX1_ = i1;
        wipedY1_ = j1;
        return;
    }
    wipedX0_ = std::min(wipedX0_, i0);
    wipedY0_ = std::min(wipedY0_, j0);
    wipedX1_ = std::max(wipedX1_, i1);
    wipedY1_ = std::max(wipedY1_, j1);
}

void FrostRenderer::refreeze(float dt, float perSecond)
{
    if (!hasWipes_ || !(perSecond > 0))
        return;
    const float add = dt * perSecond * 255;
    // An infinity or NaN added to the carry would stay there for good.
    if (!std::isfinite(add))
        return;
    // At 60 frames a second and perSecond = 0.05 each call adds 0.2125, too little for a byte. The
    // fifth brings the carry to 1.0625: one step is taken and 0.0625 remains.
    refreezeCarry_ += add;
    // Whole steps; a step of 255 or more clears every cell, so larger counts need not fit.
    const float whole = std::trunc(std::min(refreezeCarry_, 1e9f));
    if (whole <= 0)
        return;
    // The full count is taken off, not the 255 actually applied, so a long pause does not leave
    // steps that would eat into later wipes.
    refreezeCarry_ -= whole;
    const int c = int(std::min(whole, 255.0f));

    bool any = false;
    for (int j = wipedY0_; j < wipedY1_; ++j) {
        std::uint8_t* row = wipe_.data() + std::size_t(j) * std::size_t(wipeW_);
        for (int i = wipedX0_; i < wipedX1_; ++i) {
            const int v = row[i];
            row[i] = static_cast<std::uint8_t>(v > c ? v - c : 0);
            any = any || row[i] > 0;
        }
    }
    // The box keeps its size while any cell is above 0, and collapses only when the last one has
    // frozen over.
    hasWipes_ = any;
    if (!any)
        wipedX0_ = wipedY0_ = wipedX1_ = wipedY1_ = 0;
    wipeDirty_ = true;
}

void FrostRenderer::clearWipes()
{
    // With nothing wiped, the early return avoids a needless upload.
    if (!hasWipes_)
        return;
    std::fill(wipe_.begin(), wipe_.end(), std::uint8_t(0));
    wipedX0_ = wipedY0_ = wipedX1_ = wipedY1_ = 0;
    wipeDirty_ = true;
    hasWipes_ = false;
}
