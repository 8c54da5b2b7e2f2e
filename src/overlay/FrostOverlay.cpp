#include "overlay/FrostOverlay.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/gpu/Gpu.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/WindowRoles.h"
#include "shaders/GPU.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The shader clock wraps, as the room's and the fireplace's do: after days of running a
// float of seconds would step the flicker and the glints in visible jumps.
constexpr double shaderClockWrap = 3600;

std::shared_ptr<ParticleRandom> randomOr(std::shared_ptr<ParticleRandom> random)
{
    return random ? std::move(random) : ParticleRandom::system();
}

} // namespace

// --- FrostView ---

FrostView::FrostView(QSizeF sizePt, QWindow* window, Services services)
    : services_([&] {
        services.random = randomOr(std::move(services.random));
        return std::move(services);
    }())
    , clock_(services_.clock ? *services_.clock : Clock::media())
    , window_(window)
    , seed_(services_.random->uniform(0, 50))
    , t0_(clock_.now())
    , snow_(sizePt, services_.random)
    , lastDraw_(t0_)
    , sizePt_(sizePt)
{
    if (window) {
        // Made before the window shows: it turns the window into a GL surface.
        surface_ = std::make_unique<GpuSurface>(*gpu().device, window);
        surface_->clearColor = { 0, 0, 0, 0 };
    }
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(int(std::lround(1000.0 / fps_)));
    connect(&timer_, &QTimer::timeout, this, &FrostView::draw);
    if (window)
        connect(window, &QWindow::visibleChanged, this, &FrostView::updateTimer);
    updateTimer();
}

FrostView::~FrostView() = default;

const GPU& FrostView::gpu()
{
    if (!services_.gpu)
        services_.gpu = &GPU::shared();
    return *services_.gpu;
}

void FrostView::linkPipelines()
{
    gpu().link(PipelineGroup::overlay);
}

void FrostView::setEffect(ScreenEffect effect)
{
    if (effect == effect_)
        return;
    effect_ = effect;
    // Only the new effect's particles may stay.
    if (effect != ScreenEffect::snow)
        snow_.clear();
    if (effect != ScreenEffect::leaves)
        leaves_.reset();
    if (effect != ScreenEffect::petals)
        petals_.reset();
    if (effect != ScreenEffect::fireflies)
        fireflies_.reset();
}

bool FrostView::snowActive() const
{
    switch (effect_) {
    case ScreenEffect::snow:
        return snowRate > 0.001f || snow_.isActive();
    case ScreenEffect::leaves:
        return snowRate > 0.001f || (leaves_ && !leaves_->leaves().empty());
    case ScreenEffect::petals:
        return snowRate > 0.001f || (petals_ && !petals_->leaves().empty());
    case ScreenEffect::fireflies:
        return fireflyAmount > 0.001f || (fireflies_ && !fireflies_->flies().empty());
    }
    return false;
}

void FrostView::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    updateTimer();
}

void FrostView::updateTimer()
{
    // A hidden window (ordered out, or held back without a compositing manager) has no
    // frames to show: no wake-ups for it.
    const bool run = !paused_ && window_ && window_->isVisible();
    if (run && !timer_.isActive())
        timer_.start();
    else if (!run && timer_.isActive())
        timer_.stop();
}

void FrostView::setPreferredFramesPerSecond(int fps)
{
    fps = std::clamp(fps, 1, 120);
    if (fps == fps_)
        return;
    fps_ = fps;
    timer_.setInterval(int(std::lround(1000.0 / fps_)));
}

float FrostView::shaderTime(double sinceStart)
{
    return float(std::fmod(std::max(sinceStart, 0.0), shaderClockWrap));
}

float FrostView::flicker(float time, bool steady)
{
    if (steady)
        return 0.88f;
    return 0.88f + 0.07f * std::sin(7.3f * time) + 0.05f * std::sin(13.1f * time + 1.3f);
}

void FrostView::ensureRenderer(QSize pixels, double pointsWide)
{
    if (renderer_ && renderer_->widthPx() == pixels.width() && renderer_->heightPx() == pixels.height())
        return;
    // A new size starts afresh: the pattern is baked again and the wipes are gone.
    const double scale = double(pixels.width()) / std::max(1.0, pointsWide);
    renderer_ = std::make_unique<FrostRenderer>(pixels.width(), pixels.height(), scale, seed_, gpu(), clock_);
}

OverlayParticles* FrostView::stepParticles(float dt)
{
    switch (effect_) {
    case ScreenEffect::snow:
        snow_.step(dt, snowRate * amount, snowMelt, surfaces);
        return &snow_;
    case ScreenEffect::leaves:
    case ScreenEffect::petals: {
        const bool autumn = effect_ == ScreenEffect::leaves;
        std::unique_ptr<LeafField>& field = autumn ? leaves_ : petals_;
        if (!field) {
            LeafField::Style style = autumn ? LeafField::Style::leaves() : LeafField::Style::petals();
            GpuTexturePtr atlas = services_.loadAtlas ? services_.loadAtlas(style.atlas) : LeafField::loadAtlas(style.atlas);
            field = std::make_unique<LeafField>(sizePt_, std::move(style), std::move(atlas), services_.random);
        }
        field->step(dt, snowRate, amount, surfaces);
        return field.get();
    }
    case ScreenEffect::fireflies:
        if (!fireflies_)
            fireflies_ = std::make_unique<FireflyField>(sizePt_, services_.random);
        fireflies_->step(dt, fireflyAmount, surfaces);
        return fireflies_.get();
    }
    return nullptr;
}

bool FrostView::layerStale(const FrostUniforms& kept, const FrostUniforms& next, double since, bool wipesChanged)
{
    constexpr float none = 0.001f;
    if (wipesChanged || (kept.style > 0.5f) != (next.style > 0.5f) || kept.glowPos.x != next.glowPos.x
        || kept.glowPos.y != next.glowPos.y || (kept.glow > none) != (next.glow > none)
        || (kept.level > none) != (next.level > none))
        return true;
    const bool flickers = next.glow > none && next.flicker != kept.flicker;
    if (since < (flickers ? layerFlickerRefresh : layerRefresh))
        return false;
    const bool glints = next.level > none && next.style <= 0.5f;
    return flickers || glints || next.level != kept.level || next.glow != kept.glow;
}

FrostUniforms FrostView::uniformsAt(float time) const
{
    FrostUniforms u;
    u.sizePx = { 0, 0 };   // the renderer writes its own size and scale
    u.scale = 1;
    u.glowPos = { float(glowPos.x()), float(glowPos.y()) };
    u.level = level;
    u.time = time;
    u.glow = glow;
    u.flicker = flicker(time, steadyGlow);
    u.style = misty ? 1 : 0;
    u.pad1 = 0;
    u.pad2 = 0;
    return u;
}

bool FrostView::layerKept() const
{
    return frostLayer_ && frostLayer_->width() == renderer_->widthPx() && frostLayer_->height() == renderer_->heightPx()
        && layerRenderer_ == renderer_.get();
}

FrostView::LayerWork FrostView::layerWork(const FrostUniforms& u, double now) const
{
    if (!layerKept())
        return LayerWork::whole;
    constexpr float none = 0.001f;
    const FrostUniforms& k = layerInputs_;
    const bool wipes = renderer_->wipeDirty();
    const bool economical = tier_ == DrawTiers::Tier::economical;
    // The full tier holds nothing back: whatever moved is composed at once.
    const double since = economical ? now - layerAt_ : 1e9;
    if (economical && !wipes) {
        // Only the firelight's strength moved (the heat that holds the cold back did not):
        // at the flicker's rate, and only where it shows.
        const bool cold = u.level > none;
        const bool glintsDue = cold && u.style <= 0.5f && since >= layerRefresh;
        const bool firelightOnly = k.glow > none && u.glow > none && k.style == u.style && k.level == u.level
            && k.glowPos.x == u.glowPos.x && k.glowPos.y == u.glowPos.y
            && (!cold || (k.glow == u.glow && renderer_->drawsRegions(u))) && !glintsDue
            && (k.glow != u.glow || k.flicker != u.flicker);
        if (firelightOnly) {
            const double rate = k.flicker != u.flicker ? layerFlickerRefresh : layerRefresh;
            return now - std::max(layerAt_, glowAt_) >= rate ? LayerWork::firelight : LayerWork::none;
        }
    }
    if (!layerStale(k, u, since, wipes))
        return LayerWork::none;
    // A change of the wipes alone composes the layer as it was, so that only the wiped
    // part of it changes; the level, the flicker and the glints keep their own rhythm.
    if (wipes && !layerStale(k, u, since, false))
        return LayerWork::wipes;
    // Only the time moved on: of ice, only the glints change (the firelight moves with the
    // flicker, not with the time; without firelight the flicker changes nothing).
    const bool unlit = k.glow <= none && u.glow <= none;
    const bool onlyTime = !wipes && u.style <= 0.5f && u.level > none && k.level == u.level && k.style == u.style
        && k.glow == u.glow && (k.flicker == u.flicker || unlit) && k.glowPos.x == u.glowPos.x
        && k.glowPos.y == u.glowPos.y;
    if (onlyTime)
        return LayerWork::glints;
    // Of unlit ice, only the level moved (and the time).
    const bool onlyLevel = economical && !wipes && unlit && u.style <= 0.5f && k.style == u.style && u.level > none
        && k.level > none;
    return onlyLevel ? LayerWork::level : LayerWork::whole;
}

bool FrostView::composeLayer(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed,
                             bool paintGlints)
{
    const LayerWork work = layerWork(u, now);
    const bool painting = paintGlints && renderer_->paintsGlints(u);
    if (glints_.behind && (!painting || !layerKept()) && work != LayerWork::whole) {
        // Nothing paints them now: the layer gets all its glints back.
        if (layerKept())
            changed.add(catchUpGlints(nullptr, commandBuffer));
        glints_.behind = false;
    }
    switch (work) {
    case LayerWork::none:
        renderer_->tendPattern(u);
        return true;
    case LayerWork::firelight:
        composeFirelight(u, now, commandBuffer, changed);
        renderer_->tendPattern(u);
        return true;
    case LayerWork::level:
        if (composeLevel(u, now, commandBuffer, changed, painting))
            return true;
        break;
    case LayerWork::glints:
        if (painting) {
            // Of the layer, only the glints under the caps are drawn; the copy gets the rest.
            layerInputs_ = u;
            layerAt_ = now;
            ++layerCompositions_;
            glints_.behind = true;
            glints_.current.reset(QSize(renderer_->widthPx(), renderer_->heightPx()));
            glints_.repaint = true;
            if (lying_.held && lying_.tiles.pixels() == glints_.current.pixels())
                changed.add(catchUpGlints(&lying_.tiles, commandBuffer));
            renderer_->tendPattern(u);
            return true;
        }
        if (composeGlints(u, now, commandBuffer, changed))
            return true;
        break;
    case LayerWork::wipes:
    case LayerWork::whole:
        break;
    }
    if (!layerKept()) {
        const QSize size(renderer_->widthPx(), renderer_->heightPx());
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        frostLayer_ = gpu().device ? gpu().device->makeTexture(descriptor) : nullptr;
        layerRenderer_ = renderer_.get();
        layerArea_.reset(size);
        layerArea_.addAll();   // what the new texture holds is unknown
        layerWiped_ = {};
        if (!frostLayer_)
            return false;
    }
    composeArea(work == LayerWork::wipes ? layerInputs_ : u, commandBuffer, changed, work == LayerWork::wipes);
    if (work == LayerWork::whole)
        glints_.behind = false;   // all of them drawn at the layer's time
    if (work != LayerWork::wipes) {
        layerInputs_ = u;
        layerAt_ = now;
        heldFirelight(u);
    }
    return true;
}

bool FrostView::composeGlints(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed)
{
    OverlayDamage glints(QSize(renderer_->widthPx(), renderer_->heightPx()));
    if (!renderer_->coverage(u, glints, true))
        return false;
    GpuRenderPassDescriptor compose;
    compose.colorAttachments[0].texture = frostLayer_;
    renderer_->encodeRegions(compose, commandBuffer, u, glints.regions(), true);
    changed.add(glints);
    layerInputs_ = u;
    layerAt_ = now;
    ++layerCompositions_;
    return true;
}

OverlayDamage FrostView::catchUpGlints(const OverlayDamage* within, GpuCommandBuffer& commandBuffer)
{
    const QSize size(renderer_->widthPx(), renderer_->heightPx());
    OverlayDamage drawn(size);
    if (!glints_.behind || !layerKept())
        return drawn;
    if (glints_.current.pixels() != size)
        glints_.current.reset(size);
    if (!renderer_->coverage(layerInputs_, drawn, true))
        drawn.addAll();
    drawn.subtract(glints_.current);
    const std::size_t tiles = std::size_t(drawn.columns()) * std::size_t(drawn.rows());
    const bool levels = tileLevel_.size() == tiles;
    if (glints_.edge && levels) {
        // Tiles whose edge the processor painted lag the layer's level: drawn at it too.
        for (int r = 0; r < drawn.rows(); ++r)
            for (int c = 0; c < drawn.columns(); ++c)
                if (tileLevel_[std::size_t(r) * std::size_t(drawn.columns()) + std::size_t(c)] != layerInputs_.level)
                    drawn.markTile(c, r);
    }
    if (within)
        drawn.intersect(*within);
    if (drawn.isEmpty())
        return drawn;
    GpuRenderPassDescriptor compose;
    compose.colorAttachments[0].texture = frostLayer_;
    renderer_->encodeRegions(compose, commandBuffer, layerInputs_, drawn.regions(), true);
    glints_.current.add(drawn);
    if (levels)
        for (int r = 0; r < drawn.rows(); ++r)
            for (int c = 0; c < drawn.columns(); ++c)
                if (drawn.marked(c, r))
                    tileLevel_[std::size_t(r) * std::size_t(drawn.columns()) + std::size_t(c)] = layerInputs_.level;
    return drawn;
}

void FrostView::composeArea(const FrostUniforms& c, GpuCommandBuffer& commandBuffer, OverlayDamage& changed,
                            bool onlyWipes)
{
    GpuRenderPassDescriptor compose;
    compose.colorAttachments[0].texture = frostLayer_;
    OverlayDamage area(QSize(renderer_->widthPx(), renderer_->heightPx()));
    const bool anything = c.level > 0.001f || c.glow > 0.001f;
    const bool known = anything && renderer_->coverage(c, area);
    if (known && !area.isFull()) {
        renderer_->encodeRegions(compose, commandBuffer, c, area.regions());
    } else {
        renderer_->encode(compose, commandBuffer, c);
        if (anything)
            area.addAll();
    }
    if (onlyWipes) {
        changed.add(layerWiped_);
        changed.add(renderer_->wipedPixels());
    } else {
        changed.add(layerArea_);
        changed.add(area);
    }
    layerArea_ = std::move(area);
    layerWiped_ = renderer_->wipedPixels();
    ++layerCompositions_;
}

bool FrostView::composeLevel(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer, OverlayDamage& changed,
                             bool paintGlints)
{
    const QSize size(renderer_->widthPx(), renderer_->heightPx());
    OverlayDamage area(size);
    const std::size_t tiles = std::size_t(area.columns()) * std::size_t(area.rows());
    if (tileLevel_.size() != tiles || !renderer_->coverage(u, area))
        return false;
    // Where the ice may show now or showed before.
    area.add(layerArea_);
    const bool painting = paintGlints && renderer_->paintsGlints(u);
    // A frame composed on the processor gets the crisp edge painted pixel by pixel there
    // (paintEdge()), beside the caps: the tile is drawn here only when its depth may move
    // by a step, or when it lags so far that the band of the pattern kept would not hold
    // its edge. The tiles under the caps are drawn as before (the caps go over them).
    const bool caps = lying_.held && lying_.tiles.pixels() == size;
    const bool edgeByPixels = painting && renderer_->edgeBand(u.level - maxEdgeLag - 0.026f, u.level + maxEdgeLag + 0.001f);
    // Where ice covers a pixel (front = level - pattern above 0), a level's move shifts the
    // pixel through the crisp edge (front up to 0.025) at once, through the depth (front
    // 0.02 to 0.6) by at most steps x the move (8-bit steps: the depth's slope 2.59 times
    // the haze's and the colour's 0.51), and deeper in not at all.
    constexpr float steps = 340;
    OverlayDamage redraw(size);
    for (int r = 0; r < area.rows(); ++r)
        for (int c = 0; c < area.columns(); ++c) {
            if (!area.marked(c, r))
                continue;
            const int t = r * area.columns() + c;
            const float drawn = tileLevel_[std::size_t(t)];
            if (drawn == u.level)
                continue;
            float least = 0, most = 0;
            if (!renderer_->levelRange(u, t, least, most))
                return false;
            const float low = std::min(drawn, u.level) - most, high = std::max(drawn, u.level) - least;
            if (!(high > -0.02f) || !(low < 0.6f)) {
                // Clear, or deep in the ice, both times: as drawn at this level.
                tileLevel_[std::size_t(t)] = u.level;
                continue;
            }
            const float move = std::abs(u.level - drawn);
            if (edgeByPixels && !(caps && lying_.tiles.marked(c, r))) {
                if (depthSteps(low, high) * move >= 0.95f || move >= maxEdgeLag)
                    redraw.add(QRect(c * OverlayDamage::tile, r * OverlayDamage::tile, 1, 1));
                continue;
            }
            if (low <= 0.025f || steps * move >= 0.95f)
                redraw.add(QRect(c * OverlayDamage::tile, r * OverlayDamage::tile, 1, 1));
        }
    if (!painting) {
        // The glints elsewhere move on too.
        OverlayDamage glints(size);
        if (!renderer_->coverage(u, glints, true))
            return false;
        redraw.add(glints);
    }
    if (!redraw.isEmpty()) {
        GpuRenderPassDescriptor compose;
        compose.colorAttachments[0].texture = frostLayer_;
        renderer_->encodeRegions(compose, commandBuffer, u, redraw.regions(), true);
        for (int r = 0; r < redraw.rows(); ++r)
            for (int c = 0; c < redraw.columns(); ++c)
                if (redraw.marked(c, r))
                    tileLevel_[std::size_t(r * redraw.columns() + c)] = u.level;
        changed.add(redraw);
        levelTilesDrawn_ += long(redraw.markedTiles());
    }
    layerArea_ = std::move(area);
    layerInputs_ = u;
    layerAt_ = now;
    ++layerCompositions_;
    if (painting) {
        // The copy gets the other glints from the processor (see the glints-only redraw),
        // and the edge where the tiles were not drawn.
        if (!glints_.behind || !glints_.edge)
            glints_.edgeLevel = u.level;   // the copy's edge is the layer's, tile by tile
        glints_.edge = edgeByPixels;
        if (edgeByPixels)
            levelRedrawn_ = redraw;
        glints_.behind = true;
        glints_.current = redraw;
        glints_.repaint = true;
        if (lying_.held && lying_.tiles.pixels() == size)
            changed.add(catchUpGlints(&lying_.tiles, commandBuffer));
    } else {
        glints_.behind = false;
    }
    renderer_->tendPattern(u);
    return true;
}

float FrostView::depthSteps(float low, float high)
{
    // The depth, smoothstep(0.02, 0.6, front), moves a pixel by at most 0.51 x 255 steps
    // times its slope, 6 t (1 - t) / 0.58; over fronts from low to high the slope is
    // steepest at the middle of the depth, or else at the end nearer to it.
    const float t0 = std::clamp((low - 0.02f) / 0.58f, 0.0f, 1.0f), t1 = std::clamp((high - 0.02f) / 0.58f, 0.0f, 1.0f);
    const auto slope = [](float t) { return 6 * t * (1 - t); };
    const float steepest = t0 <= 0.5f && t1 >= 0.5f ? 1.5f : std::max(slope(t0), slope(t1));
    // A little to spare for the rounding of the pass.
    return 1.05f * 0.51f * 255 * steepest / 0.58f;
}

void FrostView::heldFirelight(const FrostUniforms& u)
{
    const std::size_t tiles = std::size_t(layerArea_.columns()) * std::size_t(layerArea_.rows());
    tileLevel_.assign(tiles, u.level);
    tileLight_.assign(tiles, u.glow > 0.001f ? u.glow * u.flicker : 0.0f);
}

void FrostView::composeFirelight(const FrostUniforms& u, double now, GpuCommandBuffer& commandBuffer,
                                 OverlayDamage& changed)
{
    const QSize size(renderer_->widthPx(), renderer_->heightPx());
    OverlayDamage moved(size);
    const std::size_t tiles = std::size_t(moved.columns()) * std::size_t(moved.rows());
    if (tileLight_.size() != tiles)
        tileLight_.assign(tiles, layerInputs_.glow * layerInputs_.flicker);
    if (tileFalloff_.size() != tiles || falloffPixels_ != size || falloffAt_.x != u.glowPos.x
        || falloffAt_.y != u.glowPos.y) {
        // As the shader has it: distances in screen heights, vertical ones x 1.25; each
        // tile's point nearest the fire.
        tileFalloff_.resize(tiles);
        const double scale = renderer_->scale();
        const double H = double(size.height()) / scale;
        for (int r = 0; r < moved.rows(); ++r)
            for (int c = 0; c < moved.columns(); ++c) {
                const double x0 = c * OverlayDamage::tile / scale, x1 = (c + 1) * OverlayDamage::tile / scale;
                const double y0 = r * OverlayDamage::tile / scale, y1 = (r + 1) * OverlayDamage::tile / scale;
                const double dx = (std::clamp(double(u.glowPos.x), x0, x1) - u.glowPos.x) / H;
                const double dy = (std::clamp(double(u.glowPos.y), y0, y1) - u.glowPos.y) / H * 1.25;
                tileFalloff_[std::size_t(r) * std::size_t(moved.columns()) + std::size_t(c)] =
                    float(std::exp(-5 * (dx * dx + dy * dy)));
            }
        falloffAt_ = u.glowPos;
        falloffPixels_ = size;
    }
    // The firelight adds (1, 0.52, 0.18) x glow x flicker x falloff x 0.2: a tile is drawn
    // again once its red would move by a whole step of 255.
    const float light = u.glow * u.flicker;
    constexpr float steps = 0.2f * 255;
    for (int r = 0; r < moved.rows(); ++r)
        for (int c = 0; c < moved.columns(); ++c) {
            const std::size_t i = std::size_t(r) * std::size_t(moved.columns()) + std::size_t(c);
            if (steps * std::abs(light - tileLight_[i]) * tileFalloff_[i] >= 1) {
                moved.add(QRect(c * OverlayDamage::tile, r * OverlayDamage::tile, 1, 1));
                tileLight_[i] = light;
            }
        }
    glowAt_ = now;
    if (moved.isEmpty())
        return;
    // The rest of the layer as it was: the glints keep the time they were drawn at.
    FrostUniforms c = u;
    c.time = layerInputs_.time;
    GpuRenderPassDescriptor compose;
    compose.colorAttachments[0].texture = frostLayer_;
    // The rectangles may take in a few tiles that did not move: they are drawn too.
    const std::vector<GpuRegion> regions = moved.regions();
    if (u.level > 0.001f)
        renderer_->encodeRegions(compose, commandBuffer, c, regions, true);
    else
        renderer_->encodeFirelight(compose, commandBuffer, c, regions);
    for (const GpuRegion& r : regions) {
        const QRect pixels(r.x, r.y, r.width, r.height);
        changed.add(pixels);
        layerArea_.add(pixels);
        for (int row = r.y / OverlayDamage::tile; row <= (r.y + r.height - 1) / OverlayDamage::tile; ++row)
            for (int column = r.x / OverlayDamage::tile; column <= (r.x + r.width - 1) / OverlayDamage::tile; ++column)
                tileLight_[std::size_t(row) * std::size_t(moved.columns()) + std::size_t(column)] = light;
    }
    layerInputs_.glow = u.glow;
    layerInputs_.flicker = u.flicker;
    ++layerCompositions_;
}

void FrostView::setTier(DrawTiers::Tier tier)
{
    chooser_ = DrawTiers::TierChooser(fps_, DrawTiers::defaultShare, tier);
    useTier(tier);
}

void FrostView::useTier(DrawTiers::Tier tier)
{
    if (tier == tier_)
        return;
    tier_ = tier;
    // What the economical tier held back is drawn now.
    layerRenderer_ = nullptr;
    kept_.frame = nullptr;
    lying_.held = false;
    lying_.over = nullptr;
}

QSizeF FrostView::Frame::boundsPt() const
{
    return { pointsWide, pointsWide * double(pixels.height()) / double(pixels.width()) };
}

FrostView::Frame FrostView::stepFrame(QSize pixels, double pointsWide)
{
    Frame f;
    f.pixels = pixels;
    f.pointsWide = pointsWide > 0 ? pointsWide : sizePt_.width();
    ensureRenderer(pixels, f.pointsWide);
    f.now = clock_.now();
    f.time = shaderTime(f.now - t0_);
    f.particles = stepParticles(float(f.now - lastDraw_));
    lastDraw_ = f.now;
    f.u = uniformsAt(f.time);
    return f;
}

void FrostView::encodeFrame(const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer, double pointsWide)
{
    const GpuTexturePtr& target = pass.colorAttachments[0].texture;
    if (!target || target->width() <= 0 || target->height() <= 0)
        return;
    drawWhole(stepFrame(QSize(target->width(), target->height()), pointsWide), pass, commandBuffer);
}

void FrostView::drawWhole(const Frame& f, const GpuRenderPassDescriptor& pass, GpuCommandBuffer& commandBuffer)
{
    const auto drawParticles = [&](GpuRenderEncoder& enc) {
        if (f.particles)
            snowRenderer_.encode(*f.particles, enc, f.boundsPt(), f.time);
    };
    // The economical tier draws lying snow from its layer in whole frames too, so that they
    // show what its kept frames show.
    const bool holdsLying = tier_ == DrawTiers::Tier::economical && effect_ == ScreenEffect::snow
        && (lying_.held || snowLies());
    // Nothing on the glass: the renderer clears the target (and looks after its pattern).
    if (!holdsLying && !(f.u.level > 0.001f || f.u.glow > 0.001f)) {
        frostLayer_.reset();
        renderer_->encode(pass, commandBuffer, f.u, drawParticles);
        return;
    }
    OverlayDamage changed(f.pixels);
    OverlayDamage lyingChanged(f.pixels);
    const long lyingBefore = lyingDraws_;
    if (!composeLayer(f.u, f.now, commandBuffer, changed)
        || (holdsLying && !keepLying(f, changed, commandBuffer, lyingChanged))
        || !commandBuffer.copyTexture(holdsLying ? under() : frostLayer_, pass.colorAttachments[0].texture)) {
        lying_.held = false;
        lying_.over = nullptr;
        renderer_->encode(pass, commandBuffer, f.u, drawParticles);
        return;
    }
    // A kept frame did not see the caps move.
    if (lyingDraws_ != lyingBefore)
        kept_.frame = nullptr;
    GpuRenderPassDescriptor over = pass;
    over.colorAttachments[0].loadAction = LoadAction::load;
    if (auto enc = commandBuffer.makeRenderEncoder(over)) {
        if (holdsLying && f.particles) {
            snowRenderer_.prepare(*f.particles, SnowRenderer::Part::moving);
            snowRenderer_.draw(*enc, f.boundsPt(), f.time);
        } else {
            drawParticles(*enc);
        }
        enc->endEncoding();
    }
}

void FrostView::chooseTier(QSize pixels)
{
    // What a full frame costs depends on its size and on what it shows.
    std::uint64_t conditions = std::uint64_t(std::uint32_t(pixels.width())) << 32 | std::uint32_t(pixels.height());
    conditions ^= std::uint64_t(effect_) << 56 | std::uint64_t(level > 0.001f) << 60 | std::uint64_t(glow > 0.001f) << 61
        | std::uint64_t(misty) << 62;
    chooser_.retarget(fps_);
    chooser_.restartOnChange(conditions);
    useTier(chooser_.tier());
}

void FrostView::draw()
{
    // A window that does not show (held back without a compositing manager, ordered out)
    // has nothing to draw into: it gets no renderer and no frame texture until it shows.
    if (!surface_ || !window_ || !window_->isExposed())
        return;
    const QSize pixels = surface_->drawableSize();
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return;
    const double pointsWide = window_->width() > 0 ? double(window_->width()) : sizePt_.width();
    ensureRenderer(pixels, pointsWide);

    if (!frame_ || frame_->width() != pixels.width() || frame_->height() != pixels.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, pixels.width(), pixels.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        frame_ = gpu().device ? gpu().device->makeTexture(descriptor) : nullptr;
        kept_.frame = nullptr;
    }
    // The kept frame when there is one; otherwise a drawable of the surface's, drawn whole.
    const GpuDrawablePtr drawable = frame_ ? surface_->drawableFor(frame_) : surface_->nextDrawable();
    if (!drawable)
        return;
    chooseTier(pixels);
    DrawTiers::FrameMeter meter(chooser_, gpu().queue.get());
    const GpuCommandBufferPtr commands = gpu().queue ? gpu().queue->commandBuffer() : nullptr;
    if (!commands)
        return;
    ++framesDrawn_;
    if (!frame_) {
        encodeFrame(drawable->renderPassDescriptor(), *commands, pointsWide);
        commands->present(drawable);
        commands->commit();
        meter.committed(*commands);
        ++framesPresented_;
        ++presentedRects_;
        presentedPixels_ += std::size_t(pixels.width()) * std::size_t(pixels.height());
        return;
    }
    std::vector<GpuRegion> damage;
    spritesForPixels_ = surface_->presentsPixels();
    // Composed on the processor only once the window has shown that it takes the pixels.
    composeOnProcessor_ = spritesForPixels_ && pixelsTaken_;
    encodeKept(frame_, *commands, damage, pointsWide);
    bool painted = false;
    const bool painting = composed_ || (!damage.empty() && spritesPlaced_);
    if (composed_) {
        commands->presentComposed(drawable, [&](std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) {
            std::vector<QRect> rects = composePixels(pixels, bytesPerRow, size);
            presentedRects_ += rects.size();
            for (const QRect& r : rects)
                presentedPixels_ += std::size_t(r.width()) * std::size_t(r.height());
            painted = true;
            return rects;
        });
        ++framesPresented_;
    } else if (!damage.empty()) {
        presentedRects_ += damage.size();
        for (const GpuRegion& r : damage)
            presentedPixels_ += std::size_t(r.width) * std::size_t(r.height);
        if (spritesPlaced_)
            commands->present(drawable, std::move(damage), [&](std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) {
                paintSprites(pixels, bytesPerRow, size);
                painted = true;
            });
        else
            commands->present(drawable, std::move(damage));
        ++framesPresented_;
    }
    commands->commit();
    meter.committed(*commands);
    if (painting)
        pixelsTaken_ = painted;
    // The window took the frame some other way: it lacks the flakes (or all of the frame,
    // composed on the processor), and is drawn whole next.
    if (painting && !painted && (composed_ || sprites_->count() > 0)) {
        kept_.frame = nullptr;
        underCopyOf_ = nullptr;
    }
}

void FrostView::paintSprites(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size) const
{
    if (spritesPlaced_ && sprites_ && !composed_)
        sprites_->paint(pixels, bytesPerRow, size);
}

bool FrostView::mouseDown(QPointF at, double time)
{
    if (effect_ != ScreenEffect::snow || !snow_.mouseDown(at, time))
        return false;
    setPaused(false);
    return true;
}

void FrostView::mouseDragged(QPointF at, double time)
{
    if (snow_.held)
        snow_.mouseDragged(at, time);
}

void FrostView::mouseUp(QPointF at, double time)
{
    if (snow_.held)
        snow_.mouseUp(at, time);
}
