// The room view's kept frame: each frame only what moves is drawn again, over the frame
// drawn before, and only that reaches the window.
//
// A software rasteriser (the floor the program is built for) runs every branch of a
// shader for every pixel it covers, so the passes here are cut into rectangles, each
// drawn with a variant of its pass that leaves out what cannot show there (GPU, room
// variants); every variant computes what it draws exactly as the full pass does. The room's
// light on the painting changes all the time while the fire burns: the frame holds it,
// quantised, and redraws the whole room when it has moved on by a step, a few times a
// second; everything drawn in between uses the light held.
#include "room/RoomView.h"

#include "fireplace/FireModel.h"
#include "room/RoomRegions.h"
#include "shaders/GPU.h"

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
    return { std::max(int(std::ceil(pointsW * perPoint)), 8), std::max(int(std::ceil(pointsH * perPoint)), 8) };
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

void RoomView::holdLight(RoomUniforms& u, const HeldLight& h) const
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
    frameValid_ = false;
    heldSet_ = false;
    paneStillValid_ = false;
    paneWeatherTime_ = -1;
    fireLayerClear_ = false;
    lastExtras_.clear();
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
        fireLayerClear_ = false;
    if (fireTargets_.size() != 3)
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
        pass.colorAttachments[i] = { fireTargets_[i], LoadAction::dontCare, StoreAction::store, {} };
    if (!flames && !smoke) {
        // Nothing burns or rises: the layer is empty, and stays so without drawing.
        if (fireLayerClear_)
            return;
        for (std::size_t i = 0; i < 3; ++i)
            pass.colorAttachments[i] = { fireTargets_[i], LoadAction::clear, StoreAction::store, { 0, 0, 0, 0 } };
        if (auto encoder = commands->makeRenderEncoder(pass))
            encoder->endEncoding();
        fireLayerClear_ = true;
        return;
    }
    fireLayerClear_ = false;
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
        box = QRect(QPoint(int(std::floor(x0)), int(std::floor(y0))), QPoint(int(std::ceil(x1)) - 1, int(std::ceil(y1)) - 1))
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
        lastLogsLayer_ = -1e9;
        return bool(texture);
    };
    if (!make(logsLayer_, GPU::logsLayerFormat) || !make(fireStill_[0], GPU::fireStillFormats[0])
        || !make(fireStill_[1], GPU::fireStillFormats[1]))
        return false;
    const double now = clock_.now();
    const double every = (model_.lit || light_ > 0.002f) ? 1 / logsLayerPerSecond : 1.0;
    const bool due = now - lastLogsLayer_ >= every || pile_.isMoving() || debugPile || !frameValid_;
    if (!due)
        return true;
    lastLogsLayer_ = now;
    const GpuTexturePtr& log0 = logTex_.empty() ? emptyTex_ : logTex_[0];
    const Float2 target { float(box.width()), float(box.height()) };

    // The walls and the painting under the opening.
    {
        GpuRenderPassDescriptor pass;
        for (std::size_t i = 0; i < fireStill_.size(); ++i)
            pass.colorAttachments[i] = { fireStill_[i], LoadAction::dontCare, StoreAction::store, {} };
        auto encoder = commands->makeRenderEncoder(pass);
        if (!encoder)
            return false;
        encoder->setFragmentBytes(u, 0);
        encoder->setFragmentBytes(extra, 5);
        encoder->setFragmentTexture(texA_.cold, 0);
        encoder->setFragmentTexture(texA_.lit, 1);
        encoder->setPipelineState(gpu.roomFireStill);
        encoder->setVertexBytes(Float4 { 0, 0, target.x, target.y }, 0);
        encoder->setVertexBytes(target, 1);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    }

    // The logs, only around them; the rest of the layer is empty.
    QRect around;
    for (const LogLayerGPU& log : logs) {
        if (log.st.x <= 0.001f)
            continue;
        const float c = std::abs(log.rot.x), sn = std::abs(log.rot.y);
        const float hx = c * log.rect.z / 2 + sn * log.rect.w / 2 + 2, hy = sn * log.rect.z / 2 + c * log.rect.w / 2 + 2;
        around |= regionPx({ log.rect.x - hx, log.rect.y - hy, 2 * hx, 2 * hy }, u);
    }
    around = around.intersected(box).translated(-box.topLeft());
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { logsLayer_, LoadAction::clear, StoreAction::store, { 0, 0, 0, 0 } };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return false;
    if (!around.isEmpty()) {
        encoder->setFragmentBytes(u, 0);
        encoder->setFragmentBytes(logs.data(), logs.size() * sizeof(LogLayerGPU), 2);
        encoder->setFragmentBytes(extra, 5);
        encoder->setFragmentTexture(log0, 4);
        encoder->setFragmentTexture(logTex_.size() > 1 ? logTex_[1] : log0, 5);
        encoder->setFragmentTexture(logNoiseTex_ ? logNoiseTex_ : emptyTex_, 12);
        encoder->setPipelineState(gpu.roomLogsLayer);
        encoder->setVertexBytes(f4(around), 0);
        encoder->setVertexBytes(target, 1);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    }
    encoder->endEncoding();
    return true;
}

std::optional<std::vector<QRect>> RoomView::renderFrame(const GpuCommandBufferPtr& commands)
{
    const QSize size = drawableSize_;
    if (!texA_.cold || !commands || size.isEmpty())
        return std::nullopt;
    const GPU& gpu = GPU::shared();
    if (!frameTex_ || frameTex_->width() != size.width() || frameTex_->height() != size.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        descriptor.storageMode = StorageMode::privateStorage;
        frameTex_ = gpu.device->makeTexture(descriptor);
        frameValid_ = false;
        if (!frameTex_)
            return std::nullopt;
    }
    auto live = uniforms(size, shaderTime());
    if (!live)
        return std::nullopt;
    if (tier_ == DrawTiers::Tier::full) {
        // Every pass over the whole frame, as the room is designed to be drawn.
        GpuRenderPassDescriptor whole;
        whole.colorAttachments[0] = { frameTex_, LoadAction::dontCare, StoreAction::store, {} };
        encode(whole, commands, *live);
        frameValid_ = true;
        frameUniforms_ = *live;
        lastFull_ = clock_.now();
        ++fullRedraws_;
        return std::vector<QRect> { QRect(QPoint(0, 0), size) };
    }
    RoomUniforms u = *live;
    const RoomLayout& layout = scene_->layout();
    const double now = clock_.now();
    const QRect drawable(QPoint(0, 0), size);

    // The whole room, or only what moves.
    const HeldLight key = lightKey(u);
    bool full = !frameValid_;
    if (!(key == held_)) {
        const bool atOnce = !heldSet_ || key.fading != held_.fading || key.hover != held_.hover;
        if (atOnce || now - lastFull_ >= 1 / fullRedrawsPerSecond) {
            held_ = key;
            heldSet_ = true;
            full = true;
        }
    }
    if (full) {
        lastFull_ = now;
        ++fullRedraws_;
    }
    holdLight(u, held_);
    // The frost on the panes moves slowly: held too, in steps.
    const float frost = quantise(u.frost, frostStep);
    if (frost != frostHeld_) {
        frostHeld_ = frost;
        paneStillValid_ = false;
    }
    u.frost = frostHeld_;
    if (full)
        paneStillValid_ = false;

    // Records, as the whole frame has them.
    std::vector<Float4> panes;
    for (const LayoutRect& pane : layout.usedPanes())
        panes.push_back(f4(rect(pane), double(u.scale)));
    std::vector<LogLayerGPU> logs = logLayers(u.firebox, u.scale);
    u.logCount = float(logs.size());
    const std::vector<Float4> sparks = sparkData(u);
    u.fx.z = float(sparks.size());

    const bool hasPanes = u.paneCount > 0.5f;
    const QRect fireR = regionPx(u.firebox, u);
    const QRect windowR = hasPanes ? regionPx(u.winBox, u) : QRect();
    std::vector<QRect> paneR;
    for (const Float4& pane : panes)
        paneR.push_back(regionPx(pane, u).intersected(windowR));
    QRegion panesAll;
    for (const QRect& r : paneR)
        panesAll += r;

    // What the pointer carries and the papers: where they are now, where they were.
    const float box = 48 * u.scale;
    QRectF top(u.matchPos.x - box / 2, u.matchPos.y - box / 2, box, box);
    std::vector<QRect> extras;
    if (u.dragKind > 0.5f) {
        const float m = u.sprite.x > 0 ? std::max(u.sprite.z * u.firebox.z, u.sprite.w * u.firebox.w) : 90 * u.scale;
        const float side = 2 * (40 * u.scale + 0.75f * m);
        const QRectF carried(u.dragPos.x - side / 2, u.dragPos.y - side / 2, side, side);
        top |= carried;
        extras.push_back(regionPx({ float(carried.x()), float(carried.y()), float(carried.width()), float(carried.height()) }, u));
    }
    for (const PaperBurns::Item& item : burns_.items)
        if (const auto bounds = PaperBurns::bounds(item, u.scale, u.time))
            extras.push_back(pxRegion(*bounds, u.scale, u));
    const QRect topR = regionPx({ float(top.x()), float(top.y()), float(top.width()), float(top.height()) }, u);

    QRegion dirty;
    if (full) {
        dirty = drawable;
    } else {
        if (fireboxMoves())
            dirty += fireR;
        // The panes when their weather has moved on or their still parts changed.
        if (windowWeatherTime(u.time) != paneWeatherTime_ || !paneStillValid_)
            dirty += panesAll;
        for (const QRect& r : extras)
            dirty += r;
        for (const QRect& r : lastExtras_)
            dirty += r;
        dirty &= QRegion(drawable);
    }
    lastExtras_ = extras;
    if (hasPanes && dirty.intersects(panesAll))
        paneWeatherTime_ = windowWeatherTime(u.time);
    if (dirty.isEmpty())
        return std::vector<QRect> {};

    const QRegion fireRegion = dirty.intersected(fireR);
    QRegion paneRegion = dirty.intersected(panesAll).subtracted(fireR);
    const QRegion baseRegion = dirty.subtracted(fireR).subtracted(panesAll);

    // Variants only where the frame is plain: no cross-fade, no basket highlight, a
    // fireplace (an open fire is all window), snow or nothing behind panes that do not
    // share pixels.
    bool panesApart = true;
    for (std::size_t i = 0; i < paneR.size() && panesApart; ++i)
        for (std::size_t j = i + 1; j < paneR.size() && panesApart; ++j)
            panesApart = !paneR[i].intersects(paneR[j]);
    const bool plain = !held_.fading && std::abs(held_.hover - 1) > 0.5f && !layout.isOpenFire();
    const bool plainPanes = plain && !layout.isRainy() && panesApart;
    const bool layered = plain && !logs.empty() && !fireRegion.isEmpty();

    // Offscreen layers first.
    if (!fireRegion.isEmpty() || !burns_.isEmpty())
        encodeFireLayer(commands, u);
    if (fireTargets_.size() != 3)
        return std::nullopt;
    bool coverage = false;
    if (!paneRegion.isEmpty()) {
        const QRect covBox = integral(u.winBox).intersected(drawable);
        if (!covBox.isEmpty()) {
            coverage = encodeWindowSnow(commands, covBox, u.scale, windowWeatherTime(u.time));
            u.snowBox = f4(covBox);
        }
    }
    RoomExtraU extra;
    extra.logsBox = f4(fireR);
    extra.light = { held_.light, held_.spill, 0, 0 };
    extra.paneBox = f4(windowR);
    // The panes' still parts, drawn again when the light or the frost moved on.
    if (plainPanes && !paneRegion.isEmpty()) {
        for (std::size_t i = 0; i < paneStill_.size(); ++i) {
            GpuTexturePtr& layer = paneStill_[i];
            if (!layer || layer->width() != windowR.width() || layer->height() != windowR.height()) {
                auto descriptor = GpuTextureDescriptor::texture2D(GPU::paneStillFormats[i], windowR.width(), windowR.height());
                descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
                descriptor.storageMode = StorageMode::privateStorage;
                layer = gpu.device->makeTexture(descriptor);
                paneStillValid_ = false;
            }
        }
        if (!paneStill_[0] || !paneStill_[1])
            return std::nullopt;
        if (!paneStillValid_) {
            GpuRenderPassDescriptor still;
            for (std::size_t i = 0; i < paneStill_.size(); ++i)
                still.colorAttachments[i] = { paneStill_[i], LoadAction::dontCare, StoreAction::store, {} };
            auto encoder = commands->makeRenderEncoder(still);
            if (!encoder)
                return std::nullopt;
            std::vector<Float4> records = panes;
            encoder->setFragmentBytes(u, 0);
            encoder->setFragmentBytes(records.data(), records.size() * sizeof(Float4), 1);
            encoder->setFragmentTexture(texA_.cold, 0);
            encoder->setFragmentTexture(texA_.lit, 1);
            encoder->setFragmentTexture(glassTex_ ? glassTex_ : emptyTex_, 8);
            encoder->setFragmentTexture(gpu.noiseTex, 13);
            encoder->setPipelineState(gpu.roomPaneStill);
            const Float2 target { float(windowR.width()), float(windowR.height()) };
            for (std::size_t i = 0; i < paneR.size(); ++i) {
                const QRect r = paneR[i].translated(-windowR.topLeft());
                if (r.isEmpty())
                    continue;
                RoomExtraU record = extra;
                record.pane = panes[i];
                encoder->setFragmentBytes(record, 5);
                encoder->setVertexBytes(f4(r), 0);
                encoder->setVertexBytes(target, 1);
                encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            }
            encoder->endEncoding();
            paneStillValid_ = true;
        }
    }
    if (logs.empty())
        logs.resize(1);
    const bool logsReady = layered && encodeFireStill(commands, u, extra, fireR, logs);

    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { frameTex_, LoadAction::load, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return std::nullopt;
    std::vector<Float4> paneRecords = panes.empty() ? std::vector<Float4>(1) : panes;
    std::vector<Float4> sparkRecords = sparks.empty() ? std::vector<Float4>(1) : sparks;
    encoder->setFragmentBytes(u, 0);
    encoder->setFragmentBytes(paneRecords.data(), paneRecords.size() * sizeof(Float4), 1);
    encoder->setFragmentBytes(logs.data(), logs.size() * sizeof(LogLayerGPU), 2);
    encoder->setFragmentBytes(sparkRecords.data(), sparkRecords.size() * sizeof(Float4), 3);
    encoder->setFragmentBytes(extra, 5);
    const PaintingPair& A = texA_;
    auto orEmpty = [&](const GpuTexturePtr& texture) -> const GpuTexturePtr& { return texture ? texture : emptyTex_; };
    bindRoomTextures(*encoder, coverage);
    encoder->setFragmentTexture(orEmpty(logsLayer_), 16);
    encoder->setFragmentTexture(orEmpty(paneStill_[0]), 17);
    encoder->setFragmentTexture(orEmpty(paneStill_[1]), 18);
    encoder->setFragmentTexture(orEmpty(fireStill_[0]), 19);
    encoder->setFragmentTexture(orEmpty(fireStill_[1]), 20);

    // The painting where nothing else draws.
    // The painting pixel on pixel: drawable and painting of one size, at the origin.
    const bool exact = u.pix.x < 1.5f && u.imgOrigin.x == 0 && u.imgOrigin.y == 0
        && int(u.imgSizePx.x) == A.cold->width() && int(u.imgSizePx.y) == A.cold->height()
        && u.imgSizePx.x == float(A.cold->width()) && u.imgSizePx.y == float(A.cold->height());
    const GpuPipelinePtr& base = !plain           ? gpu.roomBaseRect
        : held_.light <= 0                        ? gpu.roomBaseCold
        : exact && A.lit->width() == A.cold->width() ? gpu.roomBaseLitExact
                                                  : gpu.roomBaseLit;
    if (full) {
        // One rectangle under everything: cheaper than the many the holes leave.
        drawRegion(*encoder, base, drawable, u);
    } else {
        for (const QRect& r : rectsOf(baseRegion))
            drawRegion(*encoder, base, r, u);
    }

    // The panes.
    if (!paneRegion.isEmpty()) {
        if (plainPanes) {
            for (const QRect& r : rectsOf(paneRegion))
                drawRegion(*encoder, gpu.roomPaneSnow, r, u);
        } else {
            const GpuPipelinePtr& pipeline = layout.isOpenFire() ? gpu.roomWindowOpen
                : layout.isRainy()                               ? gpu.roomWindowRain
                                                                 : gpu.roomWindow;
            for (const QRect& r : rectsOf(paneRegion))
                drawRegion(*encoder, pipeline, r, u);
        }
    }

    // The firebox: with the logs layer, the sparks only around sparks and the coal bed only
    // around the bed.
    if (!fireRegion.isEmpty()) {
        if (logsReady) {
            // Spark boxes grown to a grid of 16 pixels: fewer, larger rectangles (each draw
            // costs some).
            QRegion sparkRegion;
            for (const Float4& s : sparks) {
                const QRect b = openingBox(u, s.x, s.y, 1.8f, 1.8f);
                const int x0 = b.left() & ~15, y0 = b.top() & ~15;
                const QRect grid(QPoint(x0, y0), QPoint((b.right() | 15), (b.bottom() | 15)));
                sparkRegion += regionPx(f4(grid), u);
            }
            sparkRegion &= QRegion(fireR);
            const float W = u.firebox.z / u.scale, H = u.firebox.w / u.scale;
            const QRegion bed(openingBox(u, 0, 0.05f * H, 1.25f * 0.27f * W, 1.25f * 0.055f * H));
            const QRegion withSparks = fireRegion.intersected(sparkRegion);
            const QRegion without = fireRegion.subtracted(sparkRegion);
            for (const QRect& r : rectsOf(withSparks.intersected(bed)))
                drawRegion(*encoder, gpu.roomFireKept, r, u);
            for (const QRect& r : rectsOf(withSparks.subtracted(bed)))
                drawRegion(*encoder, gpu.roomFireKeptNoBed, r, u);
            for (const QRect& r : rectsOf(without.intersected(bed)))
                drawRegion(*encoder, gpu.roomFireKeptNoSparks, r, u);
            for (const QRect& r : rectsOf(without.subtracted(bed)))
                drawRegion(*encoder, gpu.roomFireKeptPlain, r, u);
        } else {
            const GpuPipelinePtr& pipeline = layout.isOpenFire() ? gpu.roomFireOpen : gpu.roomFire;
            for (const QRect& r : rectsOf(fireRegion))
                drawRegion(*encoder, pipeline, r, u);
        }
    }

    // Papers: each lies wholly inside what was drawn again.
    const auto papers = burns_.gpu(u.scale, u.time);
    if (!papers.empty()) {
        encoder->setPipelineState(gpu.paper);
        encoder->setVertexBytes(u.sizePx, 1);
        for (const PaperBurns::Draw& paper : papers) {
            encoder->setVertexBytes(paper.record, 0);
            encoder->setFragmentBytes(paper.record, 4);
            encoder->setFragmentTexture(paper.texture, 15);
            encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    }

    // The matchbox and what the pointer carries, over what was drawn again only (each
    // pixel once: the region's rectangles do not overlap).
    for (const QRect& r : rectsOf(dirty.intersected(topR)))
        drawRegion(*encoder, gpu.roomTop, r, u);
    encoder->endEncoding();
    frameValid_ = true;
    frameUniforms_ = u;
    return rectsOf(dirty);
}
