#pragma once

#include "platform/gpu/Gpu.h"

#include <QPointF>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Clock;
class GPU;
class OverlayDamage;

// The per-frame record of the frost pass, laid out like the shader block FrostU
// (src/shaders/frost.glsl), bound as fragment bytes 0.
struct FrostUniforms {
    Float2 sizePx;    // target size in pixels (FrostRenderer::encode writes it)
    Float2 glowPos;   // the fire's point in points, origin top left
    float scale = 1;  // pixels per point (FrostRenderer::encode writes it)
    float level = 0;  // cold level, 0 to about 2.45
    float time = 0;   // seconds (the overlay view's age)
    float glow = 0;   // firelight strength, 0 = no fire on this screen
    float flicker = 0.88f;   // firelight flicker factor (0.88 when steady)
    float style = 0;  // 0 ice crystals, 1 condensation (above 0.5 counts as condensation)
    float pad1 = 0;
    float pad2 = 0;
};
static_assert(sizeof(FrostUniforms) == 48);
static_assert(offsetof(FrostUniforms, sizePx) == 0 && offsetof(FrostUniforms, glowPos) == 8
              && offsetof(FrostUniforms, scale) == 16 && offsetof(FrostUniforms, level) == 20
              && offsetof(FrostUniforms, time) == 24 && offsetof(FrostUniforms, glow) == 28
              && offsetof(FrostUniforms, flicker) == 32 && offsetof(FrostUniforms, style) == 36
              && offsetof(FrostUniforms, pad1) == 40 && offsetof(FrostUniforms, pad2) == 44);

// The record of the two bakes, laid out like the shader block FrostBakeU.
struct BakeU {
    Float2 sizePx;
    float scale = 1;
    float seed = 0;
};
static_assert(sizeof(BakeU) == 16 && offsetof(BakeU, scale) == 8 && offsetof(BakeU, seed) == 12);

// Frost or mist on the glass of one overlay view, for one drawable pixel size.
//
// Once per cold style it bakes a pattern that tells for every pixel at which cold level the
// ice (or the condensation) reaches it and how it looks there; each frame it composes the
// visible layer from that pattern, the level, the fire's glow and a wipe mask kept on the
// processor, then lets the caller draw the particles in the same pass. The pattern is
// dropped after more than 20 seconds without cold while nothing is wiped, and baked again,
// identically, when the cold returns.
//
// The wipe mask holds one byte per 2 x 2 points (0 frost intact ... 255 wiped clean); the
// pointer wipes it, the tick lets it freeze back, and the next frame uploads it when it
// changed. The mask and its texture need no GPU until the first encode(), so the wiping
// logic runs without one. Main thread only.
class FrostRenderer {
public:
    using Extra = std::function<void(GpuRenderEncoder&)>;

    // A renderer for a target of widthPx x heightPx pixels (each at least 1) at `scale`
    // pixels per point, with this screen's pattern seed. Uses GPU::shared() (at the first
    // encode) and the media clock.
    FrostRenderer(int widthPx, int heightPx, double scale, float seed);
    // The same with a given context and clock; both must outlive the renderer.
    FrostRenderer(int widthPx, int heightPx, double scale, float seed, const GPU& gpu, const Clock& clock);
    // The mask logic alone, with a clock; encode() then uses GPU::shared().
    FrostRenderer(int widthPx, int heightPx, double scale, float seed, const Clock& clock);

    FrostRenderer(const FrostRenderer&) = delete;
    FrostRenderer& operator=(const FrostRenderer&) = delete;

    // Draws the layer into colour attachment 0 of `pass` (a bgra8Unorm target, cleared to
    // transparent here whatever the pass says) and then runs `extra` in the same pass, so
    // what it draws lies over the frost. Bakes the pattern first into the same command
    // buffer when cold is present and the pattern is missing or of the other style. When no
    // encoder can be made, nothing is drawn and `extra` does not run. uniforms.sizePx and
    // uniforms.scale are overwritten with this renderer's own.
    void encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FrostUniforms& uniforms,
                const Extra& extra = {});

    // The same layer drawn only over `regions` (target pixels; the rest of the target is
    // cleared), for a caller that knows where the layer can show (coverage()): the pixels
    // there come out as encode() gives them. Needs the pattern of the uniforms' style; without
    // it, or without the pipelines for it, it draws the whole layer as encode() does.
    // With keep, the rest of the target is left as it is instead (a layer that changes only
    // in these regions).
    void encodeRegions(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FrostUniforms& uniforms,
                       const std::vector<GpuRegion>& regions, bool keep = false);
    // The layer without cold (the firelight alone) drawn again over `regions` only, the rest of
    // the target left as it is; as encode() gives it there.
    void encodeFirelight(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FrostUniforms& uniforms,
                         const std::vector<GpuRegion>& regions);
    // Whether encodeRegions() can draw these uniforms over rectangles (rather than whole).
    bool drawsRegions(const FrostUniforms& uniforms) const;
    // Marks in `area` (a damage over this renderer's pixels) every tile where the layer for
    // these uniforms may be anything but transparent: where the cold can reach by the
    // pattern, and around the fire where its light shows. False (nothing marked) when that
    // is not known: no pattern of the uniforms' style yet (the pattern is read back once
    // after each bake, at the first call that needs it).
    // glintsOnly: only the tiles of that reach that hold ice glints, the only part of the ice
    // that changes with the time alone.
    bool coverage(const FrostUniforms& uniforms, OverlayDamage& area, bool glintsOnly = false);
    // The ice glints on the processor. Only the glints of ice change with the time alone,
    // and they lie on a few pixels (a glint lights about one cell in seventy of the
    // pattern): a view that composes its frames on the processor paints them itself rather
    // than drawing every tile that holds one. Whether glintColour() gives what the pass
    // draws at a glint's pixel for these uniforms: ice on unwiped glass without firelight,
    // the pattern read back (coverage()) and every glint a number.
    bool paintsGlints(const FrostUniforms& uniforms);
    // Of ice, the least and the most level the cold needs (the pattern's first channel) over
    // a tile of OverlayDamage (index row by row) and its neighbours; false when not known.
    bool levelRange(const FrostUniforms& uniforms, int tile, float& least, float& most);
    // The pixels whose pattern holds a glint (read with the coverage), and the colour the
    // pass draws at one of them for `uniforms` (B, G, R, A premultiplied, as the pass
    // stores it, within the rounding) when paintsGlints().
    struct GlintPixel {
        int x = 0, y = 0;
        float f[4] {};   // the pattern's texel
    };
    const std::vector<GlintPixel>& glintPixels() const { return glintPixels_; }
    // Where each pixel row's glints start in glintPixels(), which lists them row by row,
    // left to right (heightPx() + 1 entries, the last its end); empty with no glints listed.
    const std::vector<std::size_t>& glintRows() const { return glintRows_; }
    // The colour of any pixel of unlit, unwiped ice (the glints' formula holds for all of it).
    static std::uint32_t glintColour(const GlintPixel& pixel, const FrostUniforms& uniforms);
    // glintColour() in two steps, for a twinkle that moves the time alone: what depends on
    // the level (the colour without its sparkle, the sparkle's strength, 0 where it never
    // shows, and its phase), then the colour at a time. The same float steps in the same
    // order: the same colour to the bit.
    struct GlintBase {
        float r = 0, g = 0, b = 0, a = 0;
        float sparkle = 0, phase = 0;
    };
    static GlintBase glintBase(const GlintPixel& pixel, float level);
    static std::uint32_t glintColour(const GlintBase& base, float time);
    // Changes whenever glintPixels() is listed again (by any renderer).
    std::uint64_t glintListings() const { return glintListings_; }
    // The pixels of ice whose level (the pattern's first channel) lies within [lo, hi],
    // with their texels: where a creeping level moves the crisp growth edge, which a view
    // composing on the processor paints pixel by pixel (glintColour()). Null when not known
    // (no ice pattern, or a texel that is not a number); ordered by that level. The pattern
    // is read again only when the band kept does not hold [lo, hi]; it keeps a little more
    // on either side.
    const std::vector<GlintPixel>* edgeBand(float lo, float hi);
    // What encode() does for the pattern, for a frame that composes nothing: notes the cold,
    // or drops the pattern after 20 seconds without cold and without wipes.
    void tendPattern(const FrostUniforms& uniforms);
    // The pixels where some cell of the mask may be above 0 (empty without wipes), with a
    // margin for the mask's linear filtering.
    QRect wipedPixels() const;

    // Wipes along the segment from `from` to `to` (view points, origin top left, y down):
    // n + 1 brush stamps, n = int(length / 2) but at least 1, so one at each end and one
    // about every 2 points between. Parts outside the mask are clipped; any wipe marks the
    // mask changed and sets hasWipes().
    void wipe(QPointF from, QPointF to);
    // Lets wiped cells freeze back: perSecond is the share of a full wipe that returns per
    // second. Steps in whole units of 1/255, carrying the fraction to later calls.
    void refreeze(float dt, float perSecond);
    // Forgets every wipe at once (the carried fraction stays).
    void clearWipes();
    // Some cell of the mask is above 0.
    bool hasWipes() const { return hasWipes_; }
    // The brush at one point (view points): a soft disc of brushRadius points, combined with
    // the mask by maximum.
    void stamp(QPointF p);

    // How many stamps a wipe from `from` to `to` makes (n + 1).
    static int stampCount(QPointF from, QPointF to);

    int widthPx() const { return widthPx_; }
    int heightPx() const { return heightPx_; }
    double scale() const { return scale_; }
    float seed() const { return seed_; }
    int wipeW() const { return wipeW_; }
    int wipeH() const { return wipeH_; }
    static constexpr double wipeScale = 0.5;   // mask cells per point
    // Radius of the wiping brush in points.
    double brushRadius = 13;
    // The mask, row by row from the top.
    const std::vector<std::uint8_t>& wipeMask() const { return wipe_; }
    std::uint8_t wipeCell(int i, int j) const { return wipe_[std::size_t(j) * std::size_t(wipeW_) + std::size_t(i)]; }
    bool wipeDirty() const { return wipeDirty_; }
    float refreezeCarry() const { return refreezeCarry_; }
    // The baked pattern, when present, and whether it is the condensation pattern.
    const GpuTexturePtr& fieldTex() const { return fieldTex_; }
    bool fieldIsMist() const { return fieldIsMist_; }
    // The mask on the GPU (made at the first encode).
    const GpuTexturePtr& wipeTex() const { return wipeTex_; }
    // Media time of the last frame with cold.
    double lastFrost() const { return lastFrost_; }

private:
    const GPU& gpu();
    bool makeWipeTexture();
    void bakeField(GpuCommandBuffer& commandBuffer, bool mist);
    void growWiped(int i0, int j0, int i1, int j1);
    void readCoverage();

    const GPU* gpu_ = nullptr;
    const Clock& clock_;
    const int widthPx_;
    const int heightPx_;
    const double scale_;
    GpuTexturePtr fieldTex_;
    bool fieldIsMist_ = false;
    const float seed_;
    double lastFrost_;
    GpuTexturePtr wipeTex_;
    std::vector<std::uint8_t> wipe_;
    const int wipeW_;
    const int wipeH_;
    bool wipeDirty_ = true;
    bool hasWipes_ = false;
    float refreezeCarry_ = 0;
    // Cells outside [wipedX0, wipedX1) x [wipedY0, wipedY1) are 0: refreezing and clearing
    // touch only this box.
    int wipedX0_ = 0, wipedY0_ = 0, wipedX1_ = 0, wipedY1_ = 0;
    // The least first channel of the pattern (the level the cold needs) on each tile of
    // OverlayDamage and its neighbours, read back from the pattern it was taken of.
    std::vector<float> tileThreshold_;
    // Whether each tile or a neighbour holds an ice glint (third channel above 0).
    std::vector<std::uint8_t> tileGlint_;
    // The most of that first channel on each tile and its neighbours.
    std::vector<float> tileCeiling_;
    const GpuTexture* thresholdOf_ = nullptr;
    std::vector<GlintPixel> glintPixels_;
    std::uint64_t glintListings_ = 0;
    std::vector<std::size_t> glintRows_;
    bool glintsNumeric_ = false;
    // The band edgeBand() keeps, the levels it holds and the pattern it was read from.
    std::vector<GlintPixel> band_;
    float bandLo_ = 0, bandHi_ = -1;
    const GpuTexture* bandOf_ = nullptr;
};
