// The overlay's kept frame: what changed since the last one is redrawn over it (the damage
// the compositor is told of), with the lying snow kept beneath the moving particles.

#include "overlay/FrostOverlay.h"

#include "platform/Log.h"
#include "platform/gpu/Gpu.h"
#include "shaders/GPU.h"

#include <algorithm>
#include <cmath>

void FrostView::encodeKept(const GpuTexturePtr& frame, GpuCommandBuffer& commandBuffer, std::vector<GpuRegion>& damage,
                           double pointsWide)
{
    damage.clear();
    lastDamagePixels_ = 0;
    lastDamageRegions_ = 0;
    composed_ = false;
    levelRedrawn_.clear();
    if (!frame || frame->width() <= 0 || frame->height() <= 0)
        return;
    // 1. Stepping: the effect moves on to now.
    const Frame f = stepFrame(QSize(frame->width(), frame->height()), pointsWide);
    // 2. The frost layer, composed again where and when it must change, and in the
    //    economical tier the lying snow over it.
    OverlayDamage changed(f.pixels);
    OverlayDamage redraw(f.pixels);
    const bool economical = tier_ == DrawTiers::Tier::economical;
    // Where the particles drawn over the layer lie now (see 3.), and whether the flakes
    // are placed on the processor: a frame composed there may paint the glints too.
    OverlayDamage now = placeParticles(f, economical ? SnowRenderer::Part::moving : SnowRenderer::Part::all);
    // Where the frame goes into its window as pixels, falling snow is placed there on the
    // processor when it is plain flakes (else the pipeline draws it, as in whole frames).
    if (spritesPlaced_ && sprites_)
        sprites_->clear();
    spritesPlaced_ = false;
    if (economical && spritesForPixels_ && effect_ == ScreenEffect::snow) {
        if (!sprites_)
            sprites_ = std::make_unique<FlakeSprites>(gpu());
        spritesPlaced_ = sprites_->bake(double(f.pixels.width()) / f.pointsWide)
            && sprites_->place(snowRenderer_.lastVertices(), snowRenderer_.lastVertexCount());
    }
    if (!composeLayer(f.u, f.now, commandBuffer, changed, economical && composeOnProcessor_ && spritesPlaced_)
        || (economical && !keepLying(f, changed, commandBuffer, redraw))) {
        lying_.held = false;
        lying_.over = nullptr;
        underCopyOf_ = nullptr;
        drawWhole(f, GpuRenderPassDescriptor::clearing(frame, { 0, 0, 0, 0 }), commandBuffer);
        kept_.frame = nullptr;
        damage.push_back(GpuRegion { 0, 0, f.pixels.width(), f.pixels.height() });
        return;
    }
    // 3. The particles drawn over the layer are drawn again over what they covered in the
    //    last frame and what they cover now, with whatever of the layer changed.
    const bool fresh = kept_.frame != frame.get() || kept_.tiles.pixels() != f.pixels;
    redraw.add(changed);
    // Here `redraw` marks where the layer under the particles changed.
    const bool composing = economical && composeOnProcessor_ && spritesPlaced_ && readUnder(f, redraw, fresh, commandBuffer);
    if (!composing)
        underCopyOf_ = nullptr;   // the layer goes on without its copy
    if (!composing && glints_.behind) {
        // Left to a copy that is not made after all: drawn now, and beside the caps copied
        // into the layer of lying snow (tile by tile: the caps' tiles hold theirs already).
        OverlayDamage drawn = catchUpGlints(nullptr, commandBuffer);
        glints_.behind = false;
        redraw.add(drawn);
        if (lying_.held && lying_.layer && lying_.over == frostLayer_.get()) {
            drawn.subtract(lying_.tiles);
            std::vector<GpuRegion> tiles;
            for (int r = 0; r < drawn.rows(); ++r)
                for (int c = 0; c < drawn.columns(); ++c)
                    if (drawn.marked(c, r))
                        tiles.push_back(GpuRegion { c * OverlayDamage::tile, r * OverlayDamage::tile, OverlayDamage::tile,
                                                    OverlayDamage::tile });
            if (!tiles.empty())
                commandBuffer.copyTexture(frostLayer_, lying_.layer, tiles);
        }
    }
    if (composing) {
        // The flakes redrawn exactly where they were and are (the pixels their sprites
        // colour) rather than on the tiles their quads reach.
        std::vector<QRect> spriteRects;
        sprites_->rects(spriteRects);
        composing_.sprites.clear();
        composing_.afterComposed = keptSprites_.valid;
        if (!keptSprites_.valid)
            composing_.sprites = kept_.tiles.regions(joinGap, joinSpare);
        spriteDamage(keptSprites_.valid ? keptSprites_.rects : std::vector<QRect>(), spriteRects, f.pixels,
                     composing_.sprites);
        keptSprites_.rects = std::move(spriteRects);
        if (composing_.whole) {
            damage.push_back(GpuRegion { 0, 0, f.pixels.width(), f.pixels.height() });
        } else {
            if (!redraw.isEmpty())
                damage = redraw.regions(joinGap, joinSpare);
            damage.insert(damage.end(), composing_.sprites.begin(), composing_.sprites.end());
        }
    } else {
        if (fresh)
            redraw.addAll();
        else
            redraw.add(kept_.tiles);
        redraw.add(now);
        if (!redraw.isEmpty())
            damage = redraw.regions(joinGap, joinSpare);
    }
    kept_.tiles = std::move(now);
    kept_.frame = frame.get();
    keptSprites_.valid = composing;
    // The copy read back is taken in by composePixels() even when nothing shows a change.
    composed_ = composing && (!damage.empty() || !composing_.reads.empty() || (glints_.behind && glints_.repaint));
    if (damage.empty())
        return;
    // 4. Drawing: the layer under the redrawn rectangles, the particles over it (or all of
    //    it left to composePixels()).
    if (!composing && !drawKept(frame, economical ? under() : frostLayer_, f, damage, !spritesPlaced_, commandBuffer)) {
        kept_.frame = nullptr;
        damage.clear();
        return;
    }
    lastDamageRegions_ = damage.size();
    for (const GpuRegion& r : damage)
        lastDamagePixels_ += std::size_t(r.width) * std::size_t(r.height);
}

namespace {

// Marks the tiles the triangles of `v` (n vertices, in points) may touch at `scale`.
void markTriangles(const SnowVertex* v, std::size_t n, double scale, OverlayDamage& tiles)
{
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        const float x0 = std::min({ v[i].a.x, v[i + 1].a.x, v[i + 2].a.x });
        const float x1 = std::max({ v[i].a.x, v[i + 1].a.x, v[i + 2].a.x });
        const float y0 = std::min({ v[i].a.y, v[i + 1].a.y, v[i + 2].a.y });
        const float y1 = std::max({ v[i].a.y, v[i + 1].a.y, v[i + 2].a.y });
        tiles.addPoints(QRectF(x0, y0, x1 - x0, y1 - y0), scale);
    }
}

} // namespace

OverlayDamage FrostView::placeParticles(const Frame& f, SnowRenderer::Part part)
{
    // The particles' vertices, written once: their bounds here, drawn by drawKept().
    OverlayDamage tiles(f.pixels);
    const std::size_t n = f.particles ? snowRenderer_.prepare(*f.particles, part) : 0;
    markTriangles(snowRenderer_.lastVertices(), n, double(f.pixels.width()) / f.pointsWide, tiles);
    return tiles;
}

void FrostView::lyingHeights(std::vector<float>& out) const
{
    out.clear();
    if (effect_ != ScreenEffect::snow)
        return;
    for (const auto& [id, pile] : snow_.piles())
        out.insert(out.end(), pile->h.begin(), pile->h.end());
    out.insert(out.end(), snow_.ground().h.begin(), snow_.ground().h.end());
}

bool FrostView::snowLies() const
{
    if (effect_ != ScreenEffect::snow)
        return false;
    const auto any = [](const SnowField::Pile& pile) {
        return std::any_of(pile.h.begin(), pile.h.end(), [](float h) { return h >= 0.05f; });
    };
    if (any(snow_.ground()))
        return true;
    for (const auto& [id, pile] : snow_.piles())
        if (any(*pile))
            return true;
    return false;
}

const GpuTexturePtr& FrostView::under() const
{
    return lying_.held ? lying_.layer : frostLayer_;
}

bool FrostView::keepLying(const Frame& f, const OverlayDamage& changed, GpuCommandBuffer& commandBuffer,
                          OverlayDamage& redraw)
{
    lyingHeights(heightsNow_);
    const bool lies = snowLies();
    if (!lies && !lying_.held) {
        // Nothing lies: frames are drawn over the frost layer, and the layer of lying snow
        // falls behind it (copied whole when snow lies again).
        lying_.over = nullptr;
        return true;
    }
    const std::uint64_t layout = snow_.layoutChanges();
    const bool sameLayer = lying_.layer && lying_.over == frostLayer_.get() && lying_.tiles.pixels() == f.pixels
        && lying_.layer->width() == f.pixels.width() && lying_.layer->height() == f.pixels.height();
    bool due = !sameLayer || !lying_.held || layout != lying_.layout || heightsNow_.size() != lying_.heights.size()
        || snowMelt >= settledMelt || f.now - lying_.at >= layerRefresh;
    for (std::size_t i = 0; !due && i < heightsNow_.size(); ++i)
        due = std::abs(heightsNow_[i] - lying_.heights[i]) > lyingTolerance;
    // The rectangles the changed frost is copied in may take in a few tiles it did not
    // mark: the caps are drawn again when those reach them.
    const std::vector<GpuRegion> frost = changed.isEmpty() ? std::vector<GpuRegion>() : changed.regions();
    if (!due && !frost.empty()) {
        OverlayDamage over(f.pixels);
        for (const GpuRegion& r : frost)
            over.add(QRect(r.x, r.y, r.width, r.height));
        over.intersect(lying_.tiles);
        due = !over.isEmpty();
    }
    if (!due) {
        // The frost changed away from the caps: copied into the layer as it is.
        if (!frost.empty() && !commandBuffer.copyTexture(frostLayer_, lying_.layer, frost))
            return false;
        return true;
    }
    if (!lying_.layer || lying_.layer->width() != f.pixels.width() || lying_.layer->height() != f.pixels.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, f.pixels.width(), f.pixels.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        lying_.layer = gpu().device ? gpu().device->makeTexture(descriptor) : nullptr;
        if (!lying_.layer)
            return false;
    }
    // The caps of now, over the frost under them and under the caps they replace (all of
    // them lie in `tiles`, so rectangles that take in more only copy frost where it is).
    const std::size_t n = f.particles ? lyingRenderer_.prepare(*f.particles, SnowRenderer::Part::lying) : 0;
    OverlayDamage tiles(f.pixels);
    markTriangles(lyingRenderer_.lastVertices(), n, double(f.pixels.width()) / f.pointsWide, tiles);
    const bool wasHeld = lying_.held && lying_.tiles.pixels() == f.pixels;
    OverlayDamage area(f.pixels);
    if (sameLayer) {
        area.add(changed);
        area.add(lying_.tiles);
        area.add(tiles);
    } else {
        area.addAll();
    }
    // The glints under what is copied at the layer's time first.
    if (glints_.behind)
        catchUpGlints(&area, commandBuffer);
    const bool copied = area.isFull() ? commandBuffer.copyTexture(frostLayer_, lying_.layer)
                                      : commandBuffer.copyTexture(frostLayer_, lying_.layer, area.regions());
    if (!copied)
        return false;
    if (n > 0) {
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0] = { lying_.layer, LoadAction::load, StoreAction::store, {} };
        auto enc = commandBuffer.makeRenderEncoder(pass);
        if (!enc)
            return false;
        lyingRenderer_.draw(*enc, f.boundsPt(), f.time);
        enc->endEncoding();
    }
    // Frames drawn over the frost layer (nothing held) or the last caps change where the
    // caps were and are.
    if (wasHeld)
        redraw.add(lying_.tiles);
    redraw.add(tiles);
    lying_.over = frostLayer_.get();
    lying_.tiles = std::move(tiles);
    lying_.heights.swap(heightsNow_);
    lying_.layout = layout;
    lying_.at = f.now;
    // Snow lying where no cap is drawn (its edge covered) keeps the layer in use.
    lying_.held = lies;
    if (!lying_.held)
        lying_.over = nullptr;
    ++lyingDraws_;
    return true;
}

bool FrostView::drawKept(const GpuTexturePtr& frame, const GpuTexturePtr& under, const Frame& f,
                         const std::vector<GpuRegion>& rects, bool particles, GpuCommandBuffer& commandBuffer)
{
    if (!particles)
        return commandBuffer.copyTexture(under, frame, rects);
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { frame, LoadAction::load, StoreAction::store, {} };
    std::unique_ptr<GpuRenderEncoder> enc;
    if (!commandBuffer.copyTexture(under, frame, rects) || !(enc = commandBuffer.makeRenderEncoder(pass)))
        return false;
    snowRenderer_.draw(*enc, f.boundsPt(), f.time);
    enc->endEncoding();
    return true;
}
