#include "room/RoomView.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/Log.h"
#include "room/Burning.h"
#include "shaders/GPU.h"
#include "shaders/ShaderNoise.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

static_assert(RoomLayout::maxPanes == RoomLimits::panes);
static_assert(RoomLayout::maxLogLayers == RoomLimits::logs);

namespace {

constexpr double crossFadeSeconds = 20;

double defaultBackingScale()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen())
            return screen->devicePixelRatio();
    }
    return 2;
}

// Halves away from zero, as the drawable size is rounded.
int roundAway(double v) { return int(std::round(v)); }

} // namespace

RoomView::RoomView(QSizeF frame, std::shared_ptr<const RoomScene> scene, FireModel& model, FireAudio* audio,
                   const Clock& clock, bool bakeLater)
    : scene_(std::move(scene)),
      model_(model),
      audio_(audio),
      clock_(clock),
      frame_(frame),
      backing_(defaultBackingScale()),
      t0_(clock.now()),
      lastFrame_(t0_)
{
    // The passes are linked by the window that shows the view, those of its state only
    // (pipelinesToShow()); the log noise's bake links its own.
    bakeLater_ = bakeLater;
    if (bakeLater_)
        logsWait_ = true;
    else
        loadLogs();
    updateDrawableSize();
}

RoomView::~RoomView() = default;

std::vector<const LazyPipeline*> RoomView::pipelinesToShow() const
{
    const GPU& gpu = GPU::shared();
    const RoomLayout& layout = scene_->layout();
    const bool panes = !layout.usedPanes().empty(), rainy = layout.isRainy(), open = layout.isOpenFire();
    if (tier_ == DrawTiers::Tier::full) {
        std::vector<const LazyPipeline*> list { &gpu.roomTop, open ? &gpu.roomFireOpen : &gpu.roomFire, &gpu.roomBase,
                                                &gpu.fireLayer };
        if (panes)
            list.insert(list.end(), { open ? &gpu.roomWindowOpen : rainy ? &gpu.roomWindowRain : &gpu.roomWindow, &gpu.bgSnow });
        if (!burns_.isEmpty())
            list.push_back(&gpu.paper);
        return list;
    }
    std::vector<const LazyPipeline*> list { &gpu.roomTop };
    if (!burns_.isEmpty())
        list.push_back(&gpu.paper);
    // The kept frame: what its frames draw now, and what a frame about to come will draw
    // (each linked program holds megabytes on a software rasteriser, so the passes for states
    // the room is not in wait until it is about to be in them; the window links this list
    // before each frame).
    const auto u = uniforms(drawableSize_, shaderTime());
    // A cross-fade, a hovered pile or a drag draws the general passes over the kept frame;
    // so does a fire without logs left to draw as a layer.
    const bool hoverPile = drag_ == Drag::none && hover_ == Hit::pile;
    const bool plain = !bool(texB_.cold) && !hoverPile && plainRoom(hold_.held);
    if (!plain)
        list.push_back(&gpu.roomBaseRect);
    if (!plain || open || pile_.shown <= 1 || !layout.logLayers || logTex_.empty())
        list.push_back(open ? &gpu.roomFireOpen : &gpu.roomFire);
    if (panes && (!plain || open || rainy || !panesApart(layout)))
        list.push_back(open ? &gpu.roomWindowOpen : rainy ? &gpu.roomWindowRain : &gpu.roomWindow);
    // The snow behind the panes is placed on the processor; the rain is drawn.
    if (panes && (rainy || !snowOnProcessor()))
        list.push_back(&gpu.bgSnowList);
    // Burning: the flames with or without smoke (the smoke's pair from a little before the
    // fire layer's own test finds smoke); out, or dying away, the smoke alone and the
    // painting unlit.
    const bool lit = model_.lit, glowing = lit || light_ > 0;
    if (lit) {
        list.insert(list.end(), { &gpu.fireLayerHaze, &gpu.fireLayerBodies });
        if (!u || smokeNear(*u))
            list.insert(list.end(), { &gpu.fireLayerHazeSmoke, &gpu.fireLayerBodiesSmoke });
    } else {
        list.push_back(&gpu.fireLayerSmokeOnly);
    }
    if (open)
        return list;
    // The panes' still parts are drawn when the light, the frost or the size moved them on
    // in a way the processor does not follow; the firebox's likewise.
    const bool steadyLight = plain && lit && u && hold_.held.light > 0 && lightTerms_.ready
        && lightTerms_.key.time == timeA_ && lightTerms_.key.size == drawableSize_ && kept_.valid;
    if (panes) {
        // The frost is held in steps (holdFrameLight): listed from a quarter step before it
        // reaches the next.
        const auto step = [](float v) { return std::round(v / frostStep) * frostStep; };
        const float frost = u ? u->frost : -1;
        const bool frostHeld = step(frost - frostStep / 4) == paneLayer_.frost && step(frost + frostStep / 4) == paneLayer_.frost;
        const bool panesSteady = steadyLight && paneLayer_.valid && frostHeld && paneLayer_.still[0] && paneLayer_.still[1];
        if (!panesSteady || rainy)
            list.push_back(rainy ? &gpu.roomPaneRainStill : &gpu.roomPaneStill);
        list.push_back(rainy ? &gpu.roomPaneRain : &gpu.roomPaneSnow);
    }
    list.insert(list.end(), { &gpu.roomLogsLayer, &gpu.roomFireKept, &gpu.roomFireKeptNoSparks });
    const bool onCpu = fireOnProcessor() && u && u->pix.x < 1.5f;
    if (!(steadyLight && onCpu && !firebox_.stillByGpu && fireTerms_.shapeKnown))
        list.push_back(&gpu.roomFireStill);
    // Outside the coal bed the opening is composed on the processor while it can be.
    if (!(steadyLight && onCpu && firebox_.composedOnCpu))
        list.insert(list.end(), { &gpu.roomFireKeptNoBed, &gpu.roomFireKeptPlain });
    if (!lit)
        list.push_back(&gpu.roomBaseCold);
    if (glowing) {
        // Pixel on pixel or filtered, as the painting lies in the drawable now; the other
        // pair is linked if the drawable changes to need it.
        const bool exact = u && paintingExact(*u);
        list.push_back(exact ? &gpu.roomBaseLitExact : &gpu.roomBaseLit);
        // The terms' pass runs once for a painting and size: not once they are made (or
        // failed) for these.
        const LightTerms& t = lightTerms_;
        if (!(t.ready || t.failed) || t.key.time != timeA_ || t.key.size != drawableSize_)
            list.push_back(exact ? &gpu.roomLightTermsExact : &gpu.roomLightTerms);
    }
    return list;
}

// --- Geometry ---------------------------------------------------------------------------

void RoomView::setFrameSize(QSizeF size)
{
    frame_ = size;
    updateDrawableSize();
}

void RoomView::setBackingScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    backing_ = scale;
    updateDrawableSize();
}

QSize RoomView::drawableSizeFor(QSizeF frame, QSizeF image, double backing)
{
    const double W = frame.width(), H = frame.height();
    if (!(W > 0) || !(H > 0) || !(image.width() > 0) || !(image.height() > 0))
        return {};
    // Never more pixels than the display has, nor more than the painting offers beyond
    // one per point.
    const double m = 1.0 / std::max(W / image.width(), H / image.height());
    const double scale = std::min(std::max(m, 1.0), backing);
    return { roundAway(W * scale), roundAway(H * scale) };
}

void RoomView::updateDrawableSize()
{
    if (!(frame_.width() > 0) || !(frame_.height() > 0))
        return;
    const QSize size = drawableSizeFor(frame_, imageSize_, backing_);
    if (size != drawableSize_)
        drawableSize_ = size;
}

QRectF RoomView::rect(const LayoutRect& f) const
{
    const double W = frame_.width(), H = frame_.height();
    const double iw = imageSize_.width(), ih = imageSize_.height();
    const double s = std::max(W / iw, H / ih);
    const double dw = iw * s, dh = ih * s;
    return { f[0] * dw + (W - dw) / 2, f[1] * dh + (H - dh) / 2, f[2] * dw, f[3] * dh };
}

QPointF RoomView::matchboxCenter() const
{
    const LayoutPoint& m = scene_->layout().matchbox;
    const QRectF r = rect({ m[0], m[1], 0, 0 });
    return r.topLeft();
}

RoomView::Hit RoomView::hitKind(QPointF p) const
{
    const RoomLayout& layout = scene_->layout();
    if (rect(layout.basket).contains(p))
        return Hit::pile;
    const QPointF d = p - matchboxCenter();
    if (std::hypot(d.x(), d.y()) < matchboxReach)
        return Hit::matchbox;
    if (rect(layout.firebox).contains(p))
        return Hit::fire;
    return Hit::none;
}

// --- Resources --------------------------------------------------------------------------

GpuTexturePtr RoomView::loadTexture(const QString& path) const
{
    // The stored values, unconverted; the shaders work on them as they are.
    GpuTextureLoader loader(*GPU::shared().device);
    GpuTextureLoaderOptions options;
    options.storageMode = StorageMode::privateStorage;
    return loader.newTexture(path, options);
}

void RoomView::loadLogs()
{
    const GPU& gpu = GPU::shared();
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 1, 1);
    descriptor.storageMode = StorageMode::managedStorage;
    emptyTex_ = gpu.device->makeTexture(descriptor);
    if (emptyTex_) {
        const std::uint8_t zero[4] = { 0, 0, 0, 0 };
        emptyTex_->replace({ 0, 0, 1, 1 }, 0, zero, 4);
    }

    // A picture named more than once is loaded once and shared.
    std::map<QString, GpuTexturePtr> loaded;
    for (const QString& path : scene_->logSpriteURLs()) {
        auto [it, first] = loaded.try_emplace(path);
        if (first)
            it->second = loadTexture(path);
        // A picture that does not load is left out; the later ones move down a place.
        if (it->second)
            logTex_.push_back(it->second);
    }
    const RoomLayout& layout = scene_->layout();
    if (!logTex_.empty() && layout.logLayers && !layout.logLayers->empty()) {
        const int n = int(layout.logLayers->size());
        pile_.reset(n);
        if (bakeLater_)
            bakeRows_ = n;
        else
            bakeLogNoise(n);
    } else {
        pile_.reset(0);
    }
    if (auto path = scene_->grateURL())
        grateTex_ = loadTexture(*path);
    if (auto path = scene_->glassMaskURL())
        glassTex_ = loadTexture(*path);
    // A whole painting decoded for its opening's colour: not before the still.
    if (bakeLater_)
        referenceWaits_ = true;
    else if (auto path = scene_->existing(scene_->name() + QStringLiteral("-day-cold.jpg")))
        referenceAvg_ = fireboxAverage(*path, layout.firebox);
}

void RoomView::finishLoading()
{
    loadWaiting();
    if (bakeRows_ > 0)
        bakeLogNoise(std::exchange(bakeRows_, 0));
}

void RoomView::loadWaiting()
{
    if (std::exchange(logsWait_, false))
        loadLogs();
    if (std::exchange(referenceWaits_, false))
        if (auto path = scene_->existing(scene_->name() + QStringLiteral("-day-cold.jpg")))
            referenceAvg_ = fireboxAverage(*path, scene_->layout().firebox);
    if (std::exchange(coldWaits_, false)) {
        // The painting the still was drawn from, not decoded again.
        GpuTextureLoaderOptions options;
        options.storageMode = StorageMode::privateStorage;
        texA_.cold = GpuTextureLoader(*GPU::shared().device).newTexture(stillSource_, options);
        if (!texA_.cold) {
            Log::error(QStringLiteral("Velmora: the room painting %1 has no texture").arg(scene_->url(timeA_, false)));
            timeA_.clear();
            stillSource_ = QImage();
            firstPairWaits_ = false;
            return;
        }
    }
    if (!std::exchange(firstPairWaits_, false) || !texA_.cold)
        return;
    const QString coldPath = scene_->url(timeA_, false), litPath = scene_->url(timeA_, true);
    GpuTexturePtr lit = litPath == coldPath ? texA_.cold : loadTexture(litPath);
    if (!lit) {
        // As when the pair does not load at once: no painting.
        texA_ = {};
        timeA_.clear();
        stillSource_ = QImage();
        if (!unreadable_.contains(litPath)) {
            unreadable_.insert(litPath);
            Log::error(QStringLiteral("Velmora: the room painting %1 cannot be read (it does not decode)").arg(litPath));
        }
        return;
    }
    texA_.lit = std::move(lit);
    // The cold painting as decoded for the still, not decoded again.
    tintA_ = stillSource_.isNull() ? tint(timeA_) : tint(stillSource_);
}

void RoomView::bakeLogNoise(int rows)
{
    rows = std::max(rows, 1);
    const GPU& gpu = GPU::shared();
    const LazyPipeline* bake[] = { &gpu.logNoiseBake };
    gpu.link(bake);
    const int width = 512, height = rows * 160;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba16Float, width, height);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    descriptor.storageMode = StorageMode::privateStorage;
    GpuTexturePtr texture = gpu.device->makeTexture(descriptor);
    if (!texture)
        return;
    GpuCommandBufferPtr commands = gpu.queue->commandBuffer();
    if (!commands)
        return;
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0] = { texture, LoadAction::dontCare, StoreAction::store, {} };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return;
    encoder->setPipelineState(gpu.logNoiseBake);
    encoder->setFragmentBytes(Float2 { float(width), float(height) }, 0);
    encoder->setFragmentBytes(float(rows), 1);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
    commands->commit();
    logNoiseTex_ = std::move(texture);
    logNoiseRows_ = rows;
}

std::optional<std::array<double, 3>> RoomView::fireboxAverage(const QString& path, const LayoutRect& firebox)
{
    QImageReader reader(path);
    return fireboxAverage(reader.read(), firebox);
}

std::optional<std::array<double, 3>> RoomView::fireboxAverage(const QImage& image, const LayoutRect& firebox)
{
    if (image.isNull())
        return std::nullopt;
    const double w = image.width(), h = image.height();
    const QRect crop = QRectF(firebox[0] * w, firebox[1] * h, firebox[2] * w, firebox[3] * h).toAlignedRect()
                           .intersected(image.rect());
    if (crop.isEmpty())
        return std::nullopt;
    const QImage small = image.copy(crop)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                             .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum[3] = { 0, 0, 0 };
    for (int y = 0; y < 8; ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += row[x * 4 + c];
    }
    return std::array<double, 3> { sum[0] / 16320.0, sum[1] / 16320.0, sum[2] / 16320.0 };
}

std::array<float, 4> RoomView::tintFrom(const std::array<double, 3>& average, const std::array<double, 3>& reference)
{
    std::array<float, 4> tint { 1, 1, 1, 1 };
    for (int c = 0; c < 3; ++c)
        tint[std::size_t(c)] = float(std::clamp(average[std::size_t(c)] / std::max(reference[std::size_t(c)], 0.02), 0.08, 1.4));
    return tint;
}

std::array<float, 4> RoomView::tint(const QString& time) const
{
    if (!referenceAvg_)
        return { 1, 1, 1, 1 };
    const auto average = fireboxAverage(scene_->url(time, false), scene_->layout().firebox);
    if (!average)
        return { 1, 1, 1, 1 };
    return tintFrom(*average, *referenceAvg_);
}

std::array<float, 4> RoomView::tint(const QImage& cold) const
{
    if (!referenceAvg_)
        return { 1, 1, 1, 1 };
    const auto average = fireboxAverage(cold, scene_->layout().firebox);
    if (!average)
        return { 1, 1, 1, 1 };
    return tintFrom(*average, *referenceAvg_);
}

std::optional<RoomView::PaintingPair> RoomView::loadPair(const QString& time)
{
    // A painting whose header read well at load may still fail to decode: said once.
    auto unreadable = [this](const QString& path) {
        if (!unreadable_.contains(path)) {
            unreadable_.insert(path);
            Log::error(QStringLiteral("Velmora: the room painting %1 cannot be read (it does not decode)").arg(path));
        }
        return std::nullopt;
    };
    const QString coldPath = scene_->url(time, false);
    if (!texA_.cold && bakeLater_) {
        // A window's first painting: decoded for its still, as the file holds it (the still
        // is put in that format); the texture waits for finishLoading(), made from it.
        QImage decoded = QImageReader(coldPath).read();
        if (decoded.isNull())
            return unreadable(coldPath);
        stillSource_ = std::move(decoded);
        coldWaits_ = firstPairWaits_ = true;
        imageSize_ = QSizeF(stillSource_.size());
        updateDrawableSize();
        return PaintingPair {};
    }
    GpuTexturePtr cold;
    if (!texA_.cold) {
        // The first painting is kept as decoded for a still, until the first frame.
        QImage decoded = GpuTextureLoader::decode(coldPath);
        GpuTextureLoaderOptions options;
        options.storageMode = StorageMode::privateStorage;
        cold = decoded.isNull() ? nullptr : GpuTextureLoader(*GPU::shared().device).newTexture(decoded, options);
        if (cold)
            stillSource_ = std::move(decoded);
    } else {
        cold = loadTexture(coldPath);
    }
    if (!cold)
        return unreadable(coldPath);
    const QString litPath = scene_->url(time, true);
    GpuTexturePtr lit = litPath == coldPath ? cold : loadTexture(litPath);
    if (!lit)
        return unreadable(litPath);
    imageSize_ = QSizeF(cold->width(), cold->height());
    updateDrawableSize();
    return PaintingPair { std::move(cold), std::move(lit) };
}

int RoomView::letGoOfUnreadPaintings()
{
    const std::array<GpuTexture*, 2> shown { texA_.cold.get(), texA_.lit.get() };
    int parked = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        GpuTexture* texture = shown[i];
        const bool same = texture && texture == paintingLooked_[i] && texture->drawsRead() == paintingReads_[i];
        paintingLooked_[i] = texture;
        paintingReads_[i] = texture ? texture->drawsRead() : 0;
        // The lit picture may be the cold one again; a fade reads both pairs every frame.
        if (!same || texB_.cold || texture->isParked() || (i == 1 && texture == shown[0]))
            continue;
        texture->park([path = scene_->url(timeA_, i == 1), refills = paintingRefills_](GpuTexture& t) {
            ++*refills;
            // The same file through the same decoder: the same texels as first uploaded.
            const QImage image = GpuTextureLoader::decode(path);
            if (image.width() != t.width() || image.height() != t.height()) {
                Log::error(QStringLiteral("Velmora: the room painting %1 cannot be read again").arg(path));
                return;
            }
            t.replace({ 0, 0, t.width(), t.height() }, 0, image.constBits(), std::size_t(image.bytesPerLine()));
        });
        ++parked;
    }
    // The driver's finished batches may still hold the storage of what was let go.
    if (parked > 0)
        GPU::shared().device->releaseFinishedBatches();
    return parked;
}

bool RoomView::paintingParked() const
{
    return (texA_.cold && texA_.cold->isParked()) || (texA_.lit && texA_.lit->isParked());
}

// --- Per-frame state --------------------------------------------------------------------

void RoomView::show(const QString& time)
{
    const QString t = scene_->bestTime(time);
    if (t == timeA_ || t == timeB_)
        return;
    // A painting shown already but still waiting is loaded first: the fade starts from it.
    if (texA_.cold || coldWaits_)
        loadWaiting();
    auto pair = loadPair(t);
    if (!pair)
        return;
    if (!texA_.cold) {
        texA_ = std::move(*pair);
        timeA_ = t;
        if (!firstPairWaits_)
            tintA_ = stillSource_.isNull() ? tint(t) : tint(stillSource_);
        return;
    }
    // A pair still fading in is dropped: the fade restarts towards the newer time.
    texB_ = std::move(*pair);
    timeB_ = t;
    blend_ = 0;
    tintB_ = tint(t);
}

void RoomView::advance(float dt)
{
    burst_ = std::max(burst_ - 0.9f * dt, 0.0f);

    for (const PaperBurns::Item& landed : burns_.advance(dt)) {
        burst_ = 1;
        if (audio_)
            audio_->whoosh();
        crackleAt_.push_back(0.6f);
        if (!landed.trash.isEmpty())
            burnServices().trash(landed.trash);
    }

    // One crackle for the frame however many countdowns ran out.
    bool crackle = false;
    for (float& c : crackleAt_) {
        c -= dt;
        crackle = crackle || c <= 0;
    }
    if (crackle) {
        if (audio_)
            audio_->poke();
        crackleAt_.erase(std::remove_if(crackleAt_.begin(), crackleAt_.end(), [](float c) { return c <= 0; }),
                         crackleAt_.end());
    }

    const float target = model_.lit ? float(0.2 + 0.8 * model_.intensity()) : 0.0f;
    light_ += (target - light_) * std::min(1.5f * dt, 1.0f);

    if (texB_.cold) {
        blend_ = std::min(blend_ + dt / float(crossFadeSeconds), 1.0f);
        if (blend_ >= 1) {
            texA_ = std::move(texB_);
            texB_ = {};
            timeA_ = timeB_;
            tintA_ = tintB_;
            timeB_.clear();
            blend_ = 0;
        }
    }

    pile_.step(RoomLogPile::countFor(model_.fuel), dt);
}

bool RoomView::isAnimating() const
{
    return model_.lit || light_ > 0.002f || burst_ > 0 || drag_ != Drag::none || !burns_.isEmpty() || texB_.cold
        || model_.smoke > 0.01 || pile_.isMoving();
}

std::vector<QRectF> RoomView::animatedRects() const
{
    const RoomLayout& layout = scene_->layout();
    const QRectF f = rect(layout.firebox);
    const QRectF fire = f.adjusted(-0.1 * f.width(), -0.1 * f.height(), 0.1 * f.width(), 0.1 * f.height());
    if (!layout.hasPanes())
        return { fire };
    QRectF window;
    for (const LayoutRect& pane : *layout.panes)
        window = window.united(rect(pane));
    return { fire, window.intersected(QRectF(QPointF(0, 0), frame_)) };
}

void RoomView::poke()
{
    // Only a burning fire stirs; a cold one stays silent.
    if (!model_.poke())
        return;
    burst_ = std::max(burst_, 0.6f);
    if (audio_)
        audio_->poke();
}

std::vector<Float4> RoomView::sparkData(const RoomUniforms& u)
{
    std::vector<Float4> sparks;
    if (!(u.lit > 0.5f || u.burst > 0.01f))
        return sparks;
    const float W = u.firebox.z / u.scale, H = u.firebox.w / u.scale;
    const float p = 0.8f * u.lit * std::clamp(u.intensity + 0.25f * u.burst * u.lit, 0.0f, 1.0f);
    const float base = std::max((1 - u.logTop - 0.16f) * H, 0.1f * H);
    for (std::uint32_t i = 0; i < std::uint32_t(RoomLimits::sparks); ++i) {
        const std::uint32_t k = i * 1597334677u;
        const float r = float(double(ShaderNoise::hashu(k ^ 782747238u)) * 0x1p-32);
        const float w = float(double(ShaderNoise::hashu(k ^ 1071229915u)) * 0x1p-32);
        const float b = float(double(ShaderNoise::hashu(k ^ 260803382u)) * 0x1p-32);
        if (!(r <= p || r <= u.burst))
            continue;
        const float phase = (0.35f + 0.45f * b) * u.time + w;
        const float c = phase - std::floor(phase);
        Float4 s;
        s.x = 0.4f * W * (b - 0.5f) + 6 * c * std::sin(float(i) + 1.7f * u.time);
        s.y = base + (0.6f + 0.5f * w) * H * c;
        s.z = 1 - 0.8f * c;
        s.w = 0;
        sparks.push_back(s);
    }
    return sparks;
}
