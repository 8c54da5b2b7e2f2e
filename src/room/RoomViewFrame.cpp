// The room view's kept frame: each frame only what moves is drawn again, over the frame
// drawn before, and only that reaches the window.
//
// A software rasteriser (the floor the program is built for) runs every branch of a
// shader for every pixel it covers, so the passes here are cut into rectangles, each
// drawn with a variant of its pass that leaves out what cannot show there (GPU, room
// variants); every variant computes what it draws exactly as the full pass does. The room's
// light on the painting changes all the time while the fire burns: the frame holds it,
// quantised, and moves it on a dozen times a second, drawing the painting again only where
// the change shows; everything drawn in between uses the light held.
#include "room/RoomView.h"

#include "fireplace/FireModel.h"
#include "room/RoomRegions.h"
#include "shaders/GPU.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QRegion>

#include <algorithm>
#include <cmath>

using namespace roomregions;

namespace {

float quantise(float v, float step)
{
    return std::round(v / step) * step;
}

std::vector<QRect> rectsOf(const QRegion& region)
{
    return { region.begin(), region.end() };
}

// A rectangle given in points (view, origin top left) as a region of the drawable.
QRect pxRegion(const QRectF& points, float scale, const RoomUniforms& u)
{
    return regionPx(f4(points, double(scale)), u);
}

// A box around a point of the opening (points from the floor's centre, y up), half sizes
// in points, as a region of the drawable.
QRect openingBox(const RoomUniforms& u, float cx, float cy, float hx, float hy)
{
    const float s = u.scale;
    const float x = u.firebox.x + 0.5f * u.firebox.z + cx * s;
    const float y = u.firebox.y + u.firebox.w - cy * s;
    return regionPx({ x - hx * s - 1, y - hy * s - 1, 2 * hx * s + 2, 2 * hy * s + 2 }, u);
}

} // namespace

QSize RoomView::fireLayerSize(const RoomUniforms& u, DrawTiers::Tier tier)
{
    // The layer is soft throughout: sampled with filtering, two pixels a texel lose nothing
    // that shows, and a quarter of the texels cost a quarter as much.
    const float perPoint = tier == DrawTiers::Tier::full ? 1.0f : std::min(1.0f, 0.5f * std::max(u.scale, 1e-3f));
    const float pointsW = u.firebox.z / std::max(u.scale, 1e-3f), pointsH = u.firebox.w / std::max(u.scale, 1e-3f);
    // A texture side no GPU refuses; the layer is soft, so a larger opening only gets
    // coarser texels.
    constexpr int largest = 4096;
    return { clampedInt(std::ceil(double(pointsW) * perPoint), 8, largest),
             clampedInt(std::ceil(double(pointsH) * perPoint), 8, largest) };
}

RoomView::HeldLight RoomView::lightKey(const RoomUniforms& u) const
{
    HeldLight h;
    h.light = quantise(std::clamp(u.light * u.fx.x, 0.0f, 1.0f), lightStep);
    // Without light there is no spill to flicker.
    h.spill = h.light > 0 ? quantise(u.fx.y, spillStep) : 0.0f;
    h.fading = bool(texB_.cold);
    h.blend = h.fading ? quantise(u.timeBlend, blendStep) : 0.0f;
    h.hover = u.hover;
    return h;
}

void RoomView::applyHeld(RoomUniforms& u, const HeldLight& h) const
{
    // The painting takes saturate(light · flicker): the light is set so that the product
    // is the one held, while the flicker of the fire's own light stays live.
    u.light = u.fx.x > 0 ? h.light / u.fx.x : 0.0f;
    u.fx.y = h.spill;
    u.timeBlend = h.blend;
    if (h.fading) {
        auto at = [&](std::size_t c) { return tintA_[c] + (tintB_[c] - tintA_[c]) * h.blend; };
        u.tint = { at(0), at(1), at(2), at(3) };
    }
    u.hover = h.hover;
}

void RoomView::setTier(DrawTiers::Tier tier)
{
    if (tier == tier_)
        return;
    tier_ = tier;
    // What the kept frame holds was drawn for the other tier.
    kept_.valid = false;
    kept_.lastMoving.clear();
    hold_.set = false;
    lightTiles_.drawn.assign(lightTiles_.drawn.size(), { -1, -1, -1, -1 });
    paneLayer_.valid = false;
    paneLayer_.weatherTime = -1;
    fireLayer_.clear = false;
}

std::uint64_t RoomView::costConditions() const
{
    std::uint64_t h = std::uint64_t(std::uint32_t(drawableSize_.width())) << 32 | std::uint32_t(drawableSize_.height());
    h ^= std::uint64_t(qHash(scene_->name())) * 0x9e3779b97f4a7c15ull;
    h ^= (model_.lit ? 1ull : 0ull) << 62;
    h ^= (texB_.cold ? 1ull : 0ull) << 63;
    return h;
}

bool RoomView::fireboxMoves() const
{
    return model_.lit || light_ > 0.002f || burst_ > 0 || model_.smoke > 0.01 || pile_.isMoving() || !burns_.isEmpty();
}

void RoomView::encodeFireLayer(const GpuCommandBufferPtr& commands, const RoomUniforms& u)
{
    const GPU& gpu = GPU::shared();
    const QSize layerSize = fireLayerSize(u, tier_);
    const int fw = layerSize.width(), fh = layerSize.height();
    if (makeFireTargets(layerSize))
        fireLayer_.clear = false;
    if (fireLayer_.targets.size() != 3)
        return;

    // The same tests as the fire layer's shader.
    const float W = u.firebox.z / u.scale, H = u.firebox.w / u.scale;
    const bool open = u.openFire > 0.5f, burning = u.lit > 0.5f;
    const float I = std::clamp(u.intensity + 0.25f * u.burst * u.lit, 0.0f, 1.0f);
    const bool flames = burning && I > 0.001f;
    float s = u.smoke;
    if (burning && I < 0.3f)
        s = std::max(s, 0.3f * (1 - I / 0.3f));
    const bool smoke = s > 0.01f;

    GpuRenderPassDescriptor pass;
    for (std::size_t i = 0; i < 3; ++i)
        pass.colorAttachments[i] = { fireLayer_.targets[i], LoadAction::dontCare, StoreAction::store, {} };
    if (!flames && !smoke) {
        // Nothing burns or rises: the layer is empty, and stays so without drawing.
        if (fireLayer_.clear)
            return;
        for (std::size_t i = 0; i < 3; ++i)
            pass.colorAttachments[i] = { fireLayer_.targets[i], LoadAction::clear, StoreAction::store, { 0, 0, 0, 0 } };
        if (auto encoder = commands->makeRenderEncoder(pass))
            encoder->endEncoding();
        fireLayer_.clear = true;
        return;
    }
    fireLayer_.clear = false;
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return;
    encoder->setFragmentBytes(u, 0);
    encoder->setFragmentBytes(Float2 { float(fw), float(fh) }, 1);
    encoder->setFragmentTexture(gpu.noiseTex, 0);
    const Float2 target { float(fw), float(fh) };
    auto draw = [&](const GpuPipelinePtr& pipeline, const QRect& r) {
        encoder->setPipelineState(pipeline);
        encoder->setVertexBytes(f4(r), 0);
        encoder->setVertexBytes(target, 1);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    };
    const QRect all(0, 0, fw, fh);
    if (!flames) {
        draw(gpu.fireLayerSmokeOnly, all);
        encoder->endEncoding();
        return;
    }
    // Where the two bodies of flame can show (fireBody's own box), in texels.
    const float pileTop = (1 - u.logTop) * H;
    const float baseY = std::max(0.10f * H, pileTop - 0.16f * H);
    float flameH = H * (0.16f + 0.50f * I) * (open ? 1.2f : 1.0f);
    const float ceilY = (1 - u.flameCeil) * H;
    if (u.flameCeil > 0.01f)
        flameH = std::min(flameH, 1.1f * (ceilY - baseY));
    const float hw = W * (0.14f + 0.08f * I) * (open ? 1.25f : 1.0f);
    QRect box = all;
    if (flameH > 0 && hw > 0) {
        struct Body {
            float x, y, halfW, height;
        };
        const Body bodies[2] = { { 0.035f * W, baseY + 0.03f * H, 0.95f * hw, 0.92f * flameH },
                                 { 0, baseY, 0.88f * hw, flameH } };
        // A body is empty where |q.x + sway| reaches 1 (the sway moves it by at most
        // 0.275) and outside -0.3 <= q.y <= 1.4.
        QRectF points;
        for (const Body& b : bodies)
            points |= QRectF(QPointF(b.x - 1.28f * b.halfW, b.y - 0.3f * b.height),
                             QPointF(b.x + 1.28f * b.halfW, b.y + 1.4f * b.height));
        // Points (from the floor's centre, y up) to texels (origin top left), a texel more.
        const double x0 = (points.left() / W + 0.5) * fw - 1, x1 = (points.right() / W + 0.5) * fw + 1;
        const double y0 = (1 - points.bottom() / H) * fh - 1, y1 = (1 - points.top() / H) * fh + 1;
        box = QRect(QPoint(clampedInt(std::floor(x0), -pixelReach, pixelReach), clampedInt(std::floor(y0), -pixelReach, pixelReach)),
                    QPoint(clampedInt(std::ceil(x1), -pixelReach, pixelReach) - 1, clampedInt(std::ceil(y1), -pixelReach, pixelReach) - 1))
                  .intersected(all);
    }
    for (const QRect& r : rectsOf(QRegion(all).subtracted(QRegion(box))))
        draw(smoke ? gpu.fireLayerHazeSmoke : gpu.fireLayerHaze, r);
    if (!box.isEmpty())
        draw(smoke ? gpu.fireLayerBodiesSmoke : gpu.fireLayerBodies, box);
    encoder->endEncoding();
}

bool RoomView::encodeFireStill(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const RoomExtraU& extra,
                               const QRect& box, const std::vector<LogLayerGPU>& logs)
{
    const GPU& gpu = GPU::shared();
    auto make = [&](GpuTexturePtr& texture, PixelFormat format) {
        if (texture && texture->width() == box.width() && texture->height() == box.height())
            return true;
        auto descriptor = GpuTextureDescriptor::texture2D(format, box.width(), box.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        descriptor.storageMode = StorageMode::privateStorage;
        texture = gpu.device->makeTexture(descriptor);
        firebox_.lastDrawn = -1e9;
        firebox_.logsKnown = false;
        return bool(texture);
    };
    if (!make(firebox_.logs, GPU::logsLayerFormat) || !make(firebox_.still[0], GPU::fireStillFormats[0])
        || !make(firebox_.still[1], GPU::fireStillFormats[1]))
        return false;
    const double now = clock_.now();
    const double every = (model_.lit || light_ > 0.002f) ? 1 / logsLayerPerSecond : 1.0;
    const bool due = now - firebox_.lastDrawn >= every || pile_.isMoving() || debugPile || !kept_.valid;
    if (!due)
        return true;
    firebox_.lastDrawn = now;
    firebox_.drawnSinceRead = true;
    ++firebox_.draws;
    const GpuTexturePtr& log0 = logTex_.empty() ? emptyTex_ : logTex_[0];
    const Float2 target { float(box.width()), float(box.height()) };

    // The walls and the painting under the opening: on the CPU where it can, else drawn.
    firebox_.stillByGpu = !composeFireStill(u, box);
    if (firebox_.stillByGpu) {
        fireTerms_.roomMade.reset();
        GpuRenderPassDescriptor pass;
        for (std::size_t i = 0; i < firebox_.still.size(); ++i)
            pass.colorAttachments[i] = { firebox_.still[i], LoadAction::dontCare, StoreAction::store, {} };
        auto encoder = commands->makeRenderEncoder(pass);
        if (!encoder)
            return false;
        encoder->setFragmentBytes(u, 0);
        encoder->setFragmentBytes(extra, 5);
        encoder->setFragmentTexture(texA_.cold, 0);
        encoder->setFragmentTexture(texA_.lit, 1);
        encoder->setFragmentTexture(grateTex_ ? grateTex_ : emptyTex_, 7);
        encoder->setPipelineState(gpu.roomFireStill);
        encoder->setVertexBytes(Float4 { 0, 0, target.x, target.y }, 0);
        encoder->setVertexBytes(target, 1);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    }

    // The logs, only around them; the rest of the layer is empty. A pass runs every log of
    // its list for every pixel (a software rasteriser runs both sides of a branch), while a
    // pixel shows only the logs whose boxes hold it: the layer is cut where the boxes' edges
    // lie, and each piece drawn with the logs over it, in their order. A log adds nothing
    // outside its box, so each pixel comes out as with the whole list.
    std::vector<LogPiece> pieces = logPieces(u, box, logs);
    // Or every log over the whole layer.
    if (!logsInPieces() && !logs.empty())
        pieces = { { (logs.size() >= 32 ? 0u : 1u << logs.size()) - 1u, QRegion(0, 0, box.width(), box.height()) } };
    // The pieces overwrite their texels; the rest stays empty from the last clear, which is
    // needed again only where the pieces drawn last lay and these do not (the pile moved).
    QRegion region;
    for (const LogPiece& piece : pieces)
        region += piece.region;
    const bool clear = !firebox_.logsKnown || !firebox_.logsDrawn.subtracted(region).isEmpty();
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { firebox_.logs, clear ? LoadAction::clear : LoadAction::load, StoreAction::store,
                                 { 0, 0, 0, 0 } };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return false;
    if (!pieces.empty()) {
        encoder->setFragmentBytes(extra, 5);
        encoder->setFragmentTexture(log0, 4);
        encoder->setFragmentTexture(logTex_.size() > 1 ? logTex_[1] : log0, 5);
        encoder->setFragmentTexture(logNoiseTex_ ? logNoiseTex_ : emptyTex_, 12);
        encoder->setPipelineState(gpu.roomLogsLayer);
        encoder->setVertexBytes(target, 1);
    }
    for (const LogPiece& piece : pieces) {
        std::vector<LogLayerGPU> list;
        for (std::size_t i = 0; i < logs.size(); ++i)
            if (piece.logs >> i & 1u)
                list.push_back(logs[i]);
        RoomUniforms pu = u;
        pu.logCount = float(list.size());
        encoder->setFragmentBytes(pu, 0);
        encoder->setFragmentBytes(list.data(), list.size() * sizeof(LogLayerGPU), 2);
        for (const QRect& r : piece.region) {
            encoder->setVertexBytes(f4(r), 0);
            encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    }
    encoder->endEncoding();
    // Known once the pass runs: a buffer dropped uncommitted leaves the layer as it was.
    commands->process([this, layer = std::weak_ptr(firebox_.logs), region] {
        if (layer.lock() != firebox_.logs)
            return;
        firebox_.logsDrawn = region;
        firebox_.logsKnown = true;
    });
    return true;
}

bool& RoomView::logsInPieces()
{
    static bool pieces = true;
    return pieces;
}

std::vector<RoomView::LogPiece> RoomView::logPieces(const RoomUniforms& u, const QRect& box, const std::vector<LogLayerGPU>& logs)
{
    // Each log's box in the layer's pixels: its rotated rectangle and two pixels more, and
    // an art pixel more where pixels are snapped to the art's grid.
    const float grow = 2 + (u.pix.x >= 1.5f ? std::ceil(u.pix.x) : 0.0f);
    std::vector<QRect> boxes(logs.size());
    std::vector<int> xs, ys;
    for (std::size_t i = 0; i < logs.size() && i < 32; ++i) {
        const LogLayerGPU& log = logs[i];
        if (log.st.x <= 0.001f)
            continue;
        const float c = std::abs(log.rot.x), sn = std::abs(log.rot.y);
        const float hx = c * log.rect.z / 2 + sn * log.rect.w / 2 + grow, hy = sn * log.rect.z / 2 + c * log.rect.w / 2 + grow;
        boxes[i] = regionPx({ log.rect.x - hx, log.rect.y - hy, 2 * hx, 2 * hy }, u).intersected(box).translated(-box.topLeft());
        if (boxes[i].isEmpty())
            continue;
        xs.insert(xs.end(), { boxes[i].left(), boxes[i].right() + 1 });
        ys.insert(ys.end(), { boxes[i].top(), boxes[i].bottom() + 1 });
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // The grid the boxes' edges make: each cell lies wholly inside or outside each box.
    std::vector<LogPiece> pieces;
    for (std::size_t row = 0; row + 1 < ys.size(); ++row)
        for (std::size_t column = 0; column + 1 < xs.size(); ++column) {
            const QRect cell(QPoint(xs[column], ys[row]), QPoint(xs[column + 1] - 1, ys[row + 1] - 1));
            std::uint32_t set = 0;
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].contains(cell))
                    set |= 1u << i;
            if (set == 0)
                continue;
            auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const LogPiece& p) { return p.logs == set; });
            if (piece == pieces.end())
                pieces.push_back({ set, QRegion(cell) });
            else
                piece->region += cell;
        }
    return pieces;
}

QRegion RoomView::bedRegion(const RoomUniforms& u)
{
    // Beyond 1.25 of its half sizes from its centre (an ellipse) the bed gives only its
    // glow: the ellipse in a few bands, each as wide as the ellipse is within it.
    const float W = u.firebox.z / u.scale, H = u.firebox.w / u.scale;
    const float a = 1.25f * 0.27f * W, b = 1.25f * 0.055f * H;
    constexpr int bands = 6;
    QRegion region;
    for (int i = 0; i < bands; ++i) {
        const float t0 = -1 + 2.0f * float(i) / bands, t1 = t0 + 2.0f / bands;
        const float nearest = t0 <= 0 && t1 >= 0 ? 0.0f : std::min(std::abs(t0), std::abs(t1));
        const float half = a * std::sqrt(std::max(0.0f, 1 - nearest * nearest));
        region += openingBox(u, 0, 0.05f * H + 0.5f * b * (t0 + t1), half, b / bands);
    }
    return region;
}

RoomView::FrameParts RoomView::frameParts(RoomUniforms& u) const
{
    FrameParts parts;
    for (const LayoutRect& pane : scene_->layout().usedPanes())
        parts.panes.push_back(f4(rect(pane), double(u.scale)));
    parts.logs = logLayers(u.firebox, u.scale);
    u.logCount = float(parts.logs.size());
    parts.sparks = sparkData(u);
    u.fx.z = float(parts.sparks.size());

    parts.drawable = QRect(0, 0, int(u.sizePx.x), int(u.sizePx.y));
    parts.fire = regionPx(u.firebox, u);
    parts.window = u.paneCount > 0.5f ? regionPx(u.winBox, u) : QRect();
    for (const Float4& pane : parts.panes) {
        parts.paneRects.push_back(regionPx(pane, u).intersected(parts.window));
        parts.paneArea += parts.paneRects.back();
    }

    // The matchbox, and while something is dragged, what the pointer carries.
    const float box = 48 * u.scale;
    QRectF top(u.matchPos.x - box / 2, u.matchPos.y - box / 2, box, box);
    if (u.dragKind > 0.5f) {
        const float m = u.sprite.x > 0 ? std::max(u.sprite.z * u.firebox.z, u.sprite.w * u.firebox.w) : 90 * u.scale;
        const float side = 2 * (40 * u.scale + 0.75f * m);
        const QRectF carried(u.dragPos.x - side / 2, u.dragPos.y - side / 2, side, side);
        top |= carried;
        parts.moving.push_back(pxRegion(carried, 1, u));
    }
    for (const PaperBurns::Item& item : burns_.items)
        if (const auto bounds = PaperBurns::bounds(item, u.scale, u.time))
            parts.moving.push_back(pxRegion(*bounds, u.scale, u));
    parts.top = pxRegion(top, 1, u);
    return parts;
}

const GpuPipelinePtr& RoomView::windowPipeline() const
{
    const GPU& gpu = GPU::shared();
    const RoomLayout& layout = scene_->layout();
    return layout.isOpenFire() ? gpu.roomWindowOpen : layout.isRainy() ? gpu.roomWindowRain : gpu.roomWindow;
}

const GpuPipelinePtr& RoomView::firePipeline() const
{
    const GPU& gpu = GPU::shared();
    return scene_->layout().isOpenFire() ? gpu.roomFireOpen : gpu.roomFire;
}

namespace {

// A list bound by value; an empty one still binds one zeroed entry.
template <typename T>
void bindList(GpuRenderEncoder& encoder, const std::vector<T>& list, int slot)
{
    static const T zero {};
    if (list.empty())
        encoder.setFragmentBytes(&zero, sizeof(T), slot);
    else
        encoder.setFragmentBytes(list.data(), list.size() * sizeof(T), slot);
}

} // namespace

void RoomView::bindFrame(GpuRenderEncoder& encoder, const RoomUniforms& u, const FrameParts& parts, bool coverage) const
{
    encoder.setFragmentBytes(u, 0);
    bindList(encoder, parts.panes, 1);
    bindList(encoder, parts.logs, 2);
    bindList(encoder, parts.sparks, 3);
    // Coverage from an earlier frame would sit at another place: only this frame's counts.
    bindRoomTextures(encoder, coverage);
}

void RoomView::encodePapers(GpuRenderEncoder& encoder, const RoomUniforms& u) const
{
    const auto papers = burns_.gpu(u.scale, u.time);
    if (papers.empty())
        return;
    encoder.setPipelineState(GPU::shared().paper);
    encoder.setVertexBytes(u.sizePx, 1);
    for (const PaperBurns::Draw& paper : papers) {
        encoder.setVertexBytes(paper.record, 0);
        encoder.setFragmentBytes(paper.record, 4);
        encoder.setFragmentTexture(paper.texture, 15);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    }
}

// --- The kept frame ------------------------------------------------------------------------

bool RoomView::keepFrameTexture()
{
    const QSize size = drawableSize_;
    if (kept_.texture && kept_.texture->width() == size.width() && kept_.texture->height() == size.height())
        return true;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    descriptor.storageMode = StorageMode::privateStorage;
    kept_.texture = GPU::shared().device->makeTexture(descriptor);
    kept_.valid = false;
    return bool(kept_.texture);
}

std::optional<std::vector<QRect>> RoomView::renderFrame(const GpuCommandBufferPtr& commands)
{
    if (!texA_.cold || !commands || drawableSize_.isEmpty() || !keepFrameTexture())
        return std::nullopt;
    auto live = uniforms(drawableSize_, shaderTime());
    if (!live)
        return std::nullopt;
    paneTerms_.fresh = QRegion();
    if (tier_ == DrawTiers::Tier::full) {
        keepPanes();
        panesDrawnElsewhere();
        return renderWhole(commands, *live);
    }

    // The light and the frost as the kept frame holds them, then what moved since the last
    // frame, then the layers those parts are drawn from, then the parts themselves.
    RoomUniforms u = *live;
    Redraw redraw = holdFrameLight(u);
    FrameParts parts = frameParts(u);
    KeptRegions regions = keptRegions(keptDirty(u, parts, redraw), parts);
    const bool whole = redraw == Redraw::whole;
    if (regions.all.isEmpty())
        return std::vector<QRect> {};
    lightDrawn(u, regions.base, whole);
    const Variants variants = keptVariants(parts);
    RoomExtraU extra;
    extra.logsBox = f4(parts.fire);
    extra.light = { hold_.held.light, hold_.held.spill, 0, 0 };
    extra.paneBox = f4(parts.window);
    // In a plain room the painting takes its light on the CPU, from its terms; before the
    // passes drawn over it (the matchbox) run. Only where no other pass draws: the fire and
    // the panes passes cover their regions whole, a whole redraw's too.
    const bool composed = lightComposed(u);
    // The opening but for its coal bed on the CPU where it can be: its layers are drawn and
    // waited for first, then read.
    const bool fireOnCpu = fireOnProcessor() && variants.plain && !parts.logs.empty() && !regions.fire.isEmpty()
        && u.pix.x < 1.5f;
    // The snowy panes likewise, from their still parts and the snow's coverage.
    const bool panesOnCpu = panesOnProcessor() && variants.plainPanes && !regions.panes.isEmpty() && u.pix.x < 1.5f;
    // Panes an earlier frame left out of the kept frame for the window go into it now, unless
    // only the panes change again and are composed over them.
    if (!paneTerms_.pending.isEmpty() && !(panesOnCpu && regions.all == regions.panes && redraw == Redraw::moving))
        keepPanes();
    const GpuCommandBufferPtr layerCommands = fireOnCpu || panesOnCpu ? GPU::shared().queue->commandBuffer() : nullptr;
    const auto layers = encodeKeptLayers(layerCommands ? layerCommands : commands, u, parts, regions, extra, variants);
    if (layerCommands) {
        layerCommands->commit();
        layerCommands->waitUntilCompleted();
    }
    if (!layers)
        return std::nullopt;
    if (composed)
        composeLight(regions.base);
    const bool fireComposed = fireOnCpu && layers->logsReady
        && composeFire(u, parts.fire, regions.fire.subtracted(bedRegion(u)), parts.sparks);
    if (!regions.fire.isEmpty())
        firebox_.composedOnCpu = fireComposed;
    QRegion panes = regions.panes;
    const bool panesComposed = panesOnCpu && layers->coverage
        && composePanes(u, parts.window, panes, redraw == Redraw::moving, kept_.moved.intersected(regions.panes));
    if (!panesComposed)
        keepPanes();
    if (!panesComposed && !regions.panes.isEmpty())
        panesDrawnElsewhere();
    // Panes that stay as they are are neither drawn nor shown again.
    if (panesComposed && panes != regions.panes) {
        regions.all -= regions.panes.subtracted(panes);
        regions.panes = panes;
    }
    if (!encodeKeptPass(commands, u, parts, regions, extra, whole, variants, *layers, composed, fireComposed,
                        panesComposed))
        return std::nullopt;
    kept_.valid = true;
    kept_.uniforms = u;
    return rectsOf(regions.all);
}

std::vector<QRect> RoomView::renderWhole(const GpuCommandBufferPtr& commands, const RoomUniforms& u)
{
    // Every pass over the whole frame, as the room is designed to be drawn.
    GpuRenderPassDescriptor whole;
    whole.colorAttachments[0] = { kept_.texture, LoadAction::dontCare, StoreAction::store, {} };
    encode(whole, commands, u);
    kept_.valid = true;
    kept_.uniforms = u;
    hold_.lastWhole = clock_.now();
    ++kept_.wholeRedraws;
    return { QRect(QPoint(0, 0), drawableSize_) };
}

bool RoomView::lightComposed(const RoomUniforms& u)
{
    return plainRoom(hold_.held) && hold_.held.light > 0 && prepareLightTerms(u);
}

bool RoomView::plainRoom(const HeldLight& h) const
{
    // An open fire is all window.
    return !h.fading && std::abs(h.hover - 1) > 0.5f && !scene_->layout().isOpenFire();
}

RoomView::Redraw RoomView::holdFrameLight(RoomUniforms& u)
{
    const double now = clock_.now();
    const HeldLight key = lightKey(u);
    // Light steps fall on the shader clock's steps, with the snow behind the panes.
    const double step = std::floor(double(u.time) * lightStepsPerSecond);
    Redraw redraw = kept_.valid ? Redraw::moving : Redraw::whole;
    if (!(key == hold_.held)) {
        const bool atOnce = !hold_.set || key.fading != hold_.held.fading || key.hover != hold_.held.hover;
        bool take = atOnce;
        if (!atOnce && plainRoom(key))
            take = step != hold_.stepIndex;
        else if (!atOnce)
            take = now - hold_.lastWhole >= 1 / fullRedrawsPerSecond;
        if (take) {
            if (atOnce || !plainRoom(key))
                redraw = Redraw::whole;
            else if (redraw != Redraw::whole)
                redraw = Redraw::lightStep;
            hold_.held = key;
            hold_.set = true;
        }
    }
    if (redraw == Redraw::whole) {
        hold_.lastWhole = now;
        ++kept_.wholeRedraws;
    } else if (redraw == Redraw::lightStep) {
        ++hold_.steps;
    }
    if (redraw != Redraw::moving)
        hold_.stepIndex = step;
    applyHeld(u, hold_.held);
    // The frost on the panes moves slowly: held too, in steps.
    const float frost = quantise(u.frost, frostStep);
    if (frost != paneLayer_.frost) {
        paneLayer_.frost = frost;
        paneLayer_.frostMoved = true;
    }
    u.frost = paneLayer_.frost;
    // The panes' still parts hold the light: a light step gives them the new one.
    if (redraw == Redraw::whole)
        paneLayer_.valid = false;
    else if (redraw == Redraw::lightStep)
        paneLayer_.lightMoved = true;
    return redraw;
}

QRegion RoomView::keptDirty(const RoomUniforms& u, const FrameParts& parts, Redraw& redraw)
{
    const float weather = windowWeatherTime(u.time);
    QRegion dirty;
    if (redraw == Redraw::whole) {
        dirty = parts.drawable;
    } else {
        if (fireboxMoves())
            dirty += parts.fire;
        // The panes when their weather has moved on or their still parts changed.
        if (weather != paneLayer_.weatherTime || !paneLayer_.valid || paneLayer_.lightMoved || paneLayer_.frostMoved)
            dirty += parts.paneArea;
        // What moves over the room, where it is now and where it was.
        kept_.moved = QRegion();
        for (const QRect& r : parts.moving)
            kept_.moved += r;
        for (const QRect& r : kept_.lastMoving)
            kept_.moved += r;
        dirty += kept_.moved;
        // The light moved on: the painting where that shows, and the matchbox in its light.
        // Where that is most of the room, a GPU drawing the painting draws it whole: one
        // rectangle under everything, and one to read back and send, rather than many. Where
        // the processor gives it the light a rectangle costs no draw, so only the tiles the
        // step shows are composed and sent.
        if (redraw == Redraw::lightStep) {
            const bool composed = lightComposed(u);
            const QRegion light = lightRegion(u, composed);
            double area = 0;
            for (const QRect& r : light)
                area += double(r.width()) * r.height();
            if (area > wholeShare * parts.drawable.width() * parts.drawable.height() && !composed) {
                redraw = Redraw::whole;
                dirty = parts.drawable;
            }
            dirty += light;
            dirty += parts.top;
        }
        dirty &= QRegion(parts.drawable);
    }
    kept_.lastMoving = parts.moving;
    if (u.paneCount > 0.5f && dirty.intersects(parts.paneArea))
        paneLayer_.weatherTime = weather;
    return dirty;
}

// --- Light steps ---------------------------------------------------------------------------

namespace {

// A painting's pixels as stored (no colour conversion), or a null image.
QImage storedPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    image.setColorSpace(QColorSpace());
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

bool RoomView::prepareLightTiles(const RoomUniforms& u)
{
    LightTiles& t = lightTiles_;
    const QSize size = drawableSize_;
    if (t.time == timeA_ && t.size == size && !t.reach.empty())
        return true;
    t = LightTiles {};
    const QImage cold = storedPicture(scene_->url(timeA_, false));
    const QImage lit = storedPicture(scene_->url(timeA_, true));
    if (cold.isNull() || lit.isNull() || cold.size() != lit.size() || size.isEmpty())
        return false;
    t.time = timeA_;
    t.size = size;
    t.columns = (size.width() + lightTile - 1) / lightTile;
    t.rows = (size.height() + lightTile - 1) / lightTile;
    const std::size_t count = std::size_t(t.columns) * std::size_t(t.rows);
    t.reach.assign(count, 0);
    t.spill.assign(count, 0);
    t.drawn.assign(count, { -1, -1, -1, -1 });

    // Drawable pixels to painting pixels; a pixel reads the painting around its centre (a
    // filtered read, an art pixel's centre): a margin of a pixel, or of an art pixel.
    const double sx = cold.width() / double(std::max(u.imgSizePx.x, 1.0f));
    const double sy = cold.height() / double(std::max(u.imgSizePx.y, 1.0f));
    const double margin = 1 + (u.pix.x > 1.5f ? double(u.pix.x) : 0.0);
    const float cx = u.firebox.x + 0.5f * u.firebox.z, cy = u.firebox.y + 0.8f * u.firebox.w;
    const float rx = u.firebox.z * 1.9f, ry = u.firebox.z * 1.5f;
    for (int row = 0; row < t.rows; ++row) {
        for (int column = 0; column < t.columns; ++column) {
            const int x0 = column * lightTile, y0 = row * lightTile;
            const int x1 = std::min(x0 + lightTile, size.width()), y1 = std::min(y0 + lightTile, size.height());
            const int px0 = clampedInt(std::floor((x0 - margin - u.imgOrigin.x) * sx), 0, cold.width() - 1);
            const int px1 = clampedInt(std::ceil((x1 + margin - u.imgOrigin.x) * sx), 0, cold.width() - 1);
            const int py0 = clampedInt(std::floor((y0 - margin - u.imgOrigin.y) * sy), 0, cold.height() - 1);
            const int py1 = clampedInt(std::ceil((y1 + margin - u.imgOrigin.y) * sy), 0, cold.height() - 1);
            int largest = 0;
            for (int y = py0; y <= py1; ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(cold.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(lit.constScanLine(y));
                for (int x = px0; x <= px1; ++x) {
                    largest = std::max({ largest, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                         std::abs(qBlue(a[x]) - qBlue(b[x])) });
                }
            }
            const std::size_t i = std::size_t(row) * std::size_t(t.columns) + std::size_t(column);
            // Two values more for a decoder that rounds otherwise than the one that made the
            // textures.
            t.reach[i] = std::min(largest + 2, 255) / 255.0f;
            // The spill's falloff is largest at the tile's point nearest its centre.
            const float nx = std::clamp(cx, float(x0 - margin), float(x1 + margin));
            const float ny = std::clamp(cy, float(y0 - margin), float(y1 + margin));
            const float dx = (nx - cx) / rx, dy = (ny - cy) / ry;
            t.spill[i] = std::exp(-(dx * dx + dy * dy));
        }
    }
    return true;
}

QRegion RoomView::lightRegion(const RoomUniforms& u, bool runs)
{
    const QRect drawable(QPoint(0, 0), drawableSize_);
    if (!prepareLightTiles(u))
        return QRegion(drawable);
    LightTiles& t = lightTiles_;
    // Where the processor composes the painting it reads the terms' bytes and nothing
    // else: the tile's largest difference among them bounds the change, with no margin
    // for a filtered read or another decoder.
    const LightTerms& terms = lightTerms_;
    if (runs && t.termsReach.empty() && terms.ready && terms.key.size == t.size && terms.key.time == t.time) {
        t.termsReach.assign(t.reach.size(), 0);
        const std::size_t w = std::size_t(t.size.width());
        for (int y = 0; y < t.size.height(); ++y) {
            const std::size_t row = std::size_t(y / lightTile) * std::size_t(t.columns);
            const std::uint8_t* c = &terms.cold[std::size_t(y) * w * 3];
            const std::uint8_t* l = &terms.lit[std::size_t(y) * w * 3];
            for (int column = 0; column < t.columns; ++column) {
                const std::size_t x0 = std::size_t(column * lightTile) * 3;
                const std::size_t x1 = std::min(std::size_t((column + 1) * lightTile), w) * 3;
                int largest = 0;
                for (std::size_t j = x0; j < x1; ++j)
                    largest = std::max(largest, std::abs(int(l[j]) - int(c[j])));
                float& reach = t.termsReach[row + std::size_t(column)];
                reach = std::max(reach, largest / 255.0f);
            }
        }
    }
    const std::vector<float>& reachOf = runs && !t.termsReach.empty() ? t.termsReach : t.reach;
    const float L = hold_.held.light, Lf = hold_.held.light * hold_.held.spill;
    // Per row of tiles one span, from the first tile drawn again to the last: few rectangles
    // (each costs a draw, a read-back and a put), the tiles between drawn with the light too.
    // With runs, each run of tiles drawn again is a rectangle of its own and the tiles
    // between keep their light.
    QRegion region;
    auto add = [&](int row, int first, int last) {
        for (int column = first; column <= last; ++column)
            t.drawn[std::size_t(row) * std::size_t(t.columns) + std::size_t(column)] = { L, L, Lf, Lf };
        const QRect span(QPoint(first * lightTile, row * lightTile), QPoint((last + 1) * lightTile - 1, (row + 1) * lightTile - 1));
        region += regionPx(f4(span), u);
    };
    for (int row = 0; row < t.rows; ++row) {
        int first = -1, last = -1;
        for (int column = 0; column < t.columns; ++column) {
            const std::size_t i = std::size_t(row) * std::size_t(t.columns) + std::size_t(column);
            const std::array<float, 4>& d = t.drawn[i];
            bool redraw = d[0] < 0;
            if (!redraw) {
                // How far the painting there can have moved since it was drawn: through
                // the mix of the cold and the lit painting, and through the spill (its
                // gain moves a colour by at most 0.17 of the spill, and the mix's change
                // by at most 0.61 of the spill more).
                const float dL = std::max(std::abs(L - d[0]), std::abs(L - d[1]));
                const float dLf = std::max(std::abs(Lf - d[2]), std::abs(Lf - d[3]));
                const float s = t.spill[i] * std::max(Lf, d[3]);
                const float moved = dL * reachOf[i] * (1 + 0.61f * s) + dLf * t.spill[i] * 0.17f;
                redraw = moved * 255 >= 1;
            }
            if (redraw) {
                first = first < 0 ? column : first;
                last = column;
            } else if (runs && first >= 0) {
                add(row, first, last);
                first = -1;
            }
        }
        if (first >= 0)
            add(row, first, last);
    }
    return region & QRegion(drawable);
}

void RoomView::lightDrawn(const RoomUniforms& u, const QRegion& base, bool whole)
{
    LightTiles& t = lightTiles_;
    // Made with the first whole frame, so that the first light step need not draw it all.
    if (whole && plainRoom(hold_.held))
        prepareLightTiles(u);
    if (t.reach.empty() || t.size != drawableSize_ || t.time != timeA_)
        return;
    const float L = hold_.held.light, Lf = hold_.held.light * hold_.held.spill;
    if (whole) {
        std::fill(t.drawn.begin(), t.drawn.end(), std::array<float, 4> { L, L, Lf, Lf });
        return;
    }
    // Tiles drawn in part hold both lights.
    for (const QRect& r : base) {
        const int c0 = std::max(r.left() / lightTile, 0), c1 = std::min(r.right() / lightTile, t.columns - 1);
        const int r0 = std::max(r.top() / lightTile, 0), r1 = std::min(r.bottom() / lightTile, t.rows - 1);
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                std::array<float, 4>& d = t.drawn[std::size_t(row) * std::size_t(t.columns) + std::size_t(column)];
                if (d[0] < 0)
                    continue;
                d = { std::min(d[0], L), std::max(d[1], L), std::min(d[2], Lf), std::max(d[3], Lf) };
            }
    }
}

RoomView::KeptRegions RoomView::keptRegions(const QRegion& dirty, const FrameParts& parts)
{
    KeptRegions r;
    r.all = dirty;
    r.fire = dirty.intersected(parts.fire);
    r.panes = dirty.intersected(parts.paneArea).subtracted(parts.fire);
    r.base = dirty.subtracted(parts.fire).subtracted(parts.paneArea);
    return r;
}

bool RoomView::smokeNear(const RoomUniforms& u)
{
    // encodeFireLayer's test is s > 0.01, s = smoke or, burning below 0.3 of its intensity,
    // 0.3 · (1 - I / 0.3); here with a margin, and without the burst (it ends at once).
    const bool burning = u.lit > 0.5f;
    return u.smoke > 0.005f || (burning && u.intensity < 0.35f);
}

bool RoomView::panesApart(const RoomLayout& layout) const
{
    // In points, a point apart at least: placed in pixels they cannot meet.
    const std::vector<LayoutRect>& used = layout.usedPanes();
    for (std::size_t i = 0; i < used.size(); ++i)
        for (std::size_t j = i + 1; j < used.size(); ++j)
            if (rect(used[i]).adjusted(-1, -1, 1, 1).intersects(rect(used[j])))
                return false;
    return true;
}

RoomView::Variants RoomView::keptVariants(const FrameParts& parts) const
{
    const RoomLayout& layout = scene_->layout();
    bool panesApart = true;
    for (std::size_t i = 0; i < parts.paneRects.size() && panesApart; ++i)
        for (std::size_t j = i + 1; j < parts.paneRects.size() && panesApart; ++j)
            panesApart = !parts.paneRects[i].intersects(parts.paneRects[j]);
    Variants v;
    v.plain = plainRoom(hold_.held);
    v.plainPanes = v.plain && !layout.isRainy() && panesApart;
    v.plainRain = v.plain && layout.isRainy() && panesApart;
    return v;
}

std::optional<RoomView::KeptLayers> RoomView::encodeKeptLayers(const GpuCommandBufferPtr& commands, RoomUniforms& u,
                                                               const FrameParts& parts, const KeptRegions& regions,
                                                               const RoomExtraU& extra, Variants variants)
{
    if (!regions.fire.isEmpty() || !burns_.isEmpty())
        encodeFireLayer(commands, u);
    if (fireLayer_.targets.size() != 3)
        return std::nullopt;
    KeptLayers layers;
    if (!regions.panes.isEmpty()) {
        const QRect covBox = integral(u.winBox).intersected(parts.drawable);
        if (!covBox.isEmpty()) {
            layers.coverage = encodeWindowSnow(commands, covBox, u.scale, windowWeatherTime(u.time));
            u.snowBox = f4(covBox);
        }
        if ((variants.plainPanes || variants.plainRain) && !encodePaneStill(commands, u, parts, extra))
            return std::nullopt;
    }
    const bool layered = variants.plain && !parts.logs.empty() && !regions.fire.isEmpty();
    layers.logsReady = layered && encodeFireStill(commands, u, extra, parts.fire, parts.logs);
    return layers;
}

bool RoomView::encodePaneStill(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                               const RoomExtraU& extra)
{
    const GPU& gpu = GPU::shared();
    const QRect& windowR = parts.window;
    for (std::size_t i = 0; i < paneLayer_.still.size(); ++i) {
        GpuTexturePtr& layer = paneLayer_.still[i];
        if (!layer || layer->width() != windowR.width() || layer->height() != windowR.height()) {
            auto descriptor = GpuTextureDescriptor::texture2D(GPU::paneStillFormats[i], windowR.width(), windowR.height());
            descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
            descriptor.storageMode = StorageMode::privateStorage;
            layer = gpu.device->makeTexture(descriptor);
            paneLayer_.valid = false;
        }
    }
    if (!paneLayer_.still[0] || !paneLayer_.still[1])
        return false;
    // Only the light moved: the painting under the panes takes it on the CPU where it can.
    if (paneLayer_.valid && paneLayer_.lightMoved && !relightPanes(windowR, parts.paneRects))
        paneLayer_.valid = false;
    paneLayer_.lightMoved = false;
    // Only the frost moved on a snowy window: its layer alone, which reads no painting (one
    // let go while unread stays so).
    const bool frostOnly = paneLayer_.valid && paneLayer_.frostMoved && !scene_->layout().isRainy();
    if (paneLayer_.frostMoved && !frostOnly)
        paneLayer_.valid = false;
    paneLayer_.frostMoved = false;
    if (frostOnly)
        return encodePaneFrost(commands, u, parts, extra);
    if (paneLayer_.valid)
        return true;
    paneLayer_.inside.clear();
    // The panes' still parts, drawn again when the light or the frost moved on.
    GpuRenderPassDescriptor still;
    for (std::size_t i = 0; i < paneLayer_.still.size(); ++i)
        still.colorAttachments[i] = { paneLayer_.still[i], LoadAction::dontCare, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(still);
    if (!encoder)
        return false;
    encoder->setFragmentBytes(u, 0);
    encoder->setFragmentBytes(parts.panes.data(), parts.panes.size() * sizeof(Float4), 1);
    encoder->setFragmentTexture(texA_.cold, 0);
    encoder->setFragmentTexture(texA_.lit, 1);
    encoder->setFragmentTexture(glassTex_ ? glassTex_ : emptyTex_, 8);
    encoder->setFragmentTexture(gpu.noiseTex, 13);
    encoder->setPipelineState(scene_->layout().isRainy() ? gpu.roomPaneRainStill : gpu.roomPaneStill);
    drawEachPane(*encoder, parts, extra);
    encoder->endEncoding();
    paneLayer_.valid = true;
    paneLayer_.drawnSinceRead = true;
    paneLayer_.unsent.clear();
    return true;
}

// Each pane's rectangle of the window, with that pane's record.
void RoomView::drawEachPane(GpuRenderEncoder& encoder, const FrameParts& parts, const RoomExtraU& extra)
{
    const QRect& windowR = parts.window;
    const Float2 target { float(windowR.width()), float(windowR.height()) };
    for (std::size_t i = 0; i < parts.paneRects.size(); ++i) {
        const QRect r = parts.paneRects[i].translated(-windowR.topLeft());
        if (r.isEmpty())
            continue;
        RoomExtraU record = extra;
        record.pane = parts.panes[i];
        encoder.setFragmentBytes(record, 5);
        encoder.setVertexBytes(f4(r), 0);
        encoder.setVertexBytes(target, 1);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    }
}

bool RoomView::encodePaneFrost(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                               const RoomExtraU& extra)
{
    GpuRenderPassDescriptor frost;
    frost.colorAttachments[0] = { paneLayer_.still[1], LoadAction::load, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(frost);
    if (!encoder)
        return false;
    encoder->setFragmentBytes(u, 0);
    encoder->setFragmentBytes(parts.panes.data(), parts.panes.size() * sizeof(Float4), 1);
    encoder->setFragmentTexture(glassTex_ ? glassTex_ : emptyTex_, 8);
    encoder->setFragmentTexture(GPU::shared().noiseTex, 13);
    encoder->setPipelineState(GPU::shared().roomPaneFrost);
    drawEachPane(*encoder, parts, extra);
    encoder->endEncoding();
    paneLayer_.frostSinceRead = true;
    return true;
}

bool RoomView::encodeKeptPass(const GpuCommandBufferPtr& commands, const RoomUniforms& u, const FrameParts& parts,
                              const KeptRegions& regions, const RoomExtraU& extra, bool whole, Variants variants,
                              const KeptLayers& layers, bool baseDrawn, bool fireDrawn, bool panesDrawn)
{
    const GPU& gpu = GPU::shared();
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { kept_.texture, LoadAction::load, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return false;
    bindFrame(*encoder, u, parts, layers.coverage);
    encoder->setFragmentBytes(extra, 5);
    auto orEmpty = [&](const GpuTexturePtr& texture) -> const GpuTexturePtr& { return texture ? texture : emptyTex_; };
    // The panes' pass below reads their layer and the snow's coverage.
    if (!panesDrawn && !regions.panes.isEmpty()) {
        uploadPaneLayer();
        uploadCoverage();
    }
    encoder->setFragmentTexture(orEmpty(firebox_.logs), 16);
    encoder->setFragmentTexture(orEmpty(paneLayer_.still[0]), 17);
    encoder->setFragmentTexture(orEmpty(paneLayer_.still[1]), 18);
    encoder->setFragmentTexture(orEmpty(firebox_.still[0]), 19);
    encoder->setFragmentTexture(orEmpty(firebox_.still[1]), 20);

    // The painting where nothing else draws; in a whole redraw one rectangle under
    // everything, cheaper than the many the holes leave.
    const GpuPipelinePtr& base = !variants.plain ? gpu.roomBaseRect
        : hold_.held.light <= 0                  ? gpu.roomBaseCold
        : paintingExact(u)                       ? gpu.roomBaseLitExact
                                                 : gpu.roomBaseLit;
    if (!baseDrawn && whole && !fireDrawn && !panesDrawn) {
        drawRegion(*encoder, base, parts.drawable, u);
    } else if (!baseDrawn) {
        for (const QRect& r : rectsOf(regions.base))
            drawRegion(*encoder, base, r, u);
    }

    // The panes.
    const GpuPipelinePtr& panes = variants.plainPanes ? gpu.roomPaneSnow : variants.plainRain ? gpu.roomPaneRain : windowPipeline();
    if (!panesDrawn)
        for (const QRect& r : rectsOf(regions.panes))
            drawRegion(*encoder, panes, r, u);

    // The firebox: with the logs layer, the coal bed only around the bed; then the sparks'
    // boxes drawn again over it with the sparks (over the bed only where the CPU composed the
    // rest). Drawing those few boxes twice costs less than cutting the opening into the many
    // thin rectangles around them (each draw costs some, and a rasteriser shading 4 x 4
    // blocks pays for pixels a thin one leaves out).
    if (layers.logsReady) {
        const QRegion bed = bedRegion(u);
        for (const QRect& r : rectsOf(regions.fire.intersected(bed)))
            drawRegion(*encoder, gpu.roomFireKeptNoSparks, r, u);
        if (!fireDrawn)
            for (const QRect& r : rectsOf(regions.fire.subtracted(bed)))
                drawRegion(*encoder, gpu.roomFireKeptPlain, r, u);
        // Spark boxes grown to a grid of 16 pixels: fewer, larger rectangles.
        QRegion sparkRegion;
        for (const Float4& s : parts.sparks) {
            const QRect b = openingBox(u, s.x, s.y, 1.8f, 1.8f);
            const int x0 = b.left() & ~15, y0 = b.top() & ~15;
            const QRect grid(QPoint(x0, y0), QPoint((b.right() | 15), (b.bottom() | 15)));
            sparkRegion += regionPx(f4(grid), u);
        }
        const QRegion withSparks = regions.fire.intersected(sparkRegion);
        for (const QRect& r : rectsOf(withSparks.intersected(bed)))
            drawRegion(*encoder, gpu.roomFireKept, r, u);
        // The opening composed on the CPU has its sparks already.
        if (!fireDrawn)
            for (const QRect& r : rectsOf(withSparks.subtracted(bed)))
                drawRegion(*encoder, gpu.roomFireKeptNoBed, r, u);
    } else {
        for (const QRect& r : rectsOf(regions.fire))
            drawRegion(*encoder, firePipeline(), r, u);
    }

    // Papers: each lies wholly inside what was drawn again.
    encodePapers(*encoder, u);

    // The matchbox and what the pointer carries, over what was drawn again only (each
    // pixel once: the region's rectangles do not overlap).
    for (const QRect& r : rectsOf(regions.all.intersected(parts.top)))
        drawRegion(*encoder, gpu.roomTop, r, u);
    encoder->endEncoding();
    return true;
}
