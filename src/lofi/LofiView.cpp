#include "lofi/LofiView.h"

#include "shaders/GPU.h"
#include "platform/gpu/GpuSurface.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <time.h>

namespace {

// CPU seconds of every thread of the program: what a frame costs on a software rasteriser
// (its threads draw) and on a GPU (only the driver's work) alike.
double processCpuSeconds()
{
    timespec t {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Frames in a row not measured because other work was still on the GPU; after these, one
// is measured with that work in it (a cost too high, which only errs towards economy).
constexpr int maxMeterSkips = 8;

QStringList sortedIds(const QSet<QString>& ids)
{
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list;
}

} // namespace

std::unique_ptr<LofiView> LofiView::make(QSizeF frame, const LofiSpec& spec, double backing, const Clock& clock)
{
    return make(frame, LofiRenderer::make(spec), backing, clock);
}

std::unique_ptr<LofiView> LofiView::make(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing,
                                         const Clock& clock)
{
    if (!renderer)
        return nullptr;
    return std::unique_ptr<LofiView>(new LofiView(frame, std::move(renderer), backing, clock));
}

LofiView::LofiView(QSizeF frame, std::unique_ptr<LofiRenderer> renderer, double backing, const Clock& clock)
    : renderer_(std::move(renderer)), clock_(clock), t0_(clock.now()), lastFrame_(t0_), frame_(frame),
      backing_(backing > 0 ? backing : 2)
{
    updateDrawableSize();
}

void LofiView::releaseKept()
{
    keptFrame_ = nullptr;
    renderer_->releaseKept();
    presentWhole_ = true;
}

void LofiView::setFrameSize(QSizeF size)
{
    frame_ = size;
    updateDrawableSize();
}

void LofiView::setBackingScale(double backing)
{
    backing_ = backing > 0 ? backing : 2;
    updateDrawableSize();
}

QSize LofiView::drawableSizeFor(QSizeF bounds, QSizeF plate, double backing)
{
    const double w = bounds.width(), h = bounds.height();
    if (!(w > 0) || !(h > 0))
        return {};
    const double pw = plate.width() > 0 ? plate.width() : 2560;
    const double ph = plate.height() > 0 ? plate.height() : 1440;
    const double f = 1 / std::max(w / pw, h / ph);
    const double s = f >= 1 ? std::min(f, backing) : std::min(1.0, backing);
    return { int(std::lround(w * s)), int(std::lround(h * s)) };
}

void LofiView::updateDrawableSize()
{
    const QSize size = drawableSizeFor(frame_, renderer_->plateSize(), backing_);
    if (!size.isEmpty() && size != drawableSize_) {
        drawableSize_ = size;
        knownCosts_.clear();
        restartMeasuring();
    }
}

void LofiView::setForcedTier(std::optional<DrawTiers::Tier> tier)
{
    const double fps = chooser_.budget() > 0 ? tierShare / chooser_.budget() : 24;
    chooser_ = DrawTiers::TierChooser(fps, tierShare, tier);
    ++meter_->generation;
    meter_->costs.clear();
}

void LofiView::setFramesPerSecond(double framesPerSecond)
{
    const double before = chooser_.budget();
    chooser_.setFramesPerSecond(framesPerSecond);
    // The chooser measures again: costs of frames still on the GPU are dropped.
    if (chooser_.budget() != before) {
        ++meter_->generation;
        meter_->costs.clear();
    }
}

void LofiView::restartMeasuring()
{
    chooser_.restart();
    ++meter_->generation;
    meter_->costs.clear();
}

void LofiView::takeMeasuredCosts()
{
    if (meter_->costs.empty())
        return;
    const bool wasMeasuring = chooser_.measuring();
    for (const double cost : meter_->costs)
        chooser_.frameCost(cost);
    meter_->costs.clear();
    if (wasMeasuring && !chooser_.measuring())
        knownCosts_[sortedIds(measuredOn_)] = chooser_.measuredCost();
}

void LofiView::effectsChanged(const QSet<QString>& before)
{
    const QSet<QString>& now = renderer_->on.ids;
    // Measured before at this size: decided again from that cost.
    if (const auto known = knownCosts_.find(sortedIds(now)); known != knownCosts_.end()) {
        chooser_.remember(known->second);
        ++meter_->generation;
        meter_->costs.clear();
        return;
    }
    // An effect more costs no less, one fewer no more: a frame too costly for the full tier
    // stays so with more effects, one that fits still fits with fewer. Only the other way
    // round can the choice change, and only then are full frames drawn to measure again.
    if (!chooser_.measuring()) {
        const bool more = now.contains(before), fewer = before.contains(now);
        const bool full = chooser_.tier() == DrawTiers::Tier::full;
        if ((more && !full) || (fewer && full))
            return;
    }
    restartMeasuring();
}

bool LofiView::draw(GpuSurface& surface)
{
    if (drawableSize_.isEmpty())
        return false;
    if (surface.drawableSize() != drawableSize_)
        surface.setDrawableSize(drawableSize_);
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!commands)
        return false;
    takeMeasuredCosts();
    // Other effects may cost otherwise.
    if (renderer_->on.ids != measuredOn_) {
        const QSet<QString> before = std::exchange(measuredOn_, renderer_->on.ids);
        effectsChanged(before);
    }
    const double now = clock_.now();
    const double before = lastFrame_;
    const double dt = std::clamp(now - lastFrame_, 0.0, maxStep);
    lastFrame_ = now;
    const double pointScale = drawableSize_.width() / std::max(1.0, frame_.width());
    const double t = std::fmod(std::max(now - t0_, 0.0), clockWrap);
    const bool drawn = chooser_.tier() == DrawTiers::Tier::full
        ? drawFull(surface, commands, float(pointScale), float(t), float(dt))
        : drawKept(surface, commands, float(pointScale), float(t), float(dt));
    if (!drawn)
        lastFrame_ = before;   // the step is taken by the next frame drawn
    return drawn;
}

bool LofiView::drawFull(GpuSurface& surface, const GpuCommandBufferPtr& commands, float pointScale, float t, float dt)
{
    GpuDrawablePtr drawable = surface.nextDrawable();
    if (!drawable || !drawable->texture())
        return false;
    // Measured: the CPU of every thread from the frame's encoding until the GPU reports it
    // finished (a completion handler, later on this thread: nothing here waits for the GPU).
    // One frame at a time, and only when no earlier work is on the GPU to be counted with
    // it, unless that has been so for several frames.
    bool measuring = false;
    double start = 0;
    if (chooser_.measuring() && !meter_->pending) {
        GpuCommandQueue& queue = *GPU::shared().queue;
        queue.pollCompleted();
        measuring = queue.inFlightCount() == 0 || ++meter_->skipped > maxMeterSkips;
        if (measuring) {
            meter_->pending = true;
            meter_->skipped = 0;
            start = processCpuSeconds();
            commands->addCompletedHandler([meter = std::weak_ptr<Meter>(meter_), generation = meter_->generation, start] {
                const auto m = meter.lock();
                if (!m)
                    return;
                m->pending = false;
                if (m->generation == generation)
                    m->costs.push_back(processCpuSeconds() - start);
            });
        }
    }
    const QSize size(drawable->texture()->width(), drawable->texture()->height());
    if (!renderer_->encode(drawable->renderPassDescriptor(), commands, size, pointScale, t, dt)) {
        // The buffer is dropped uncommitted: its handler never runs.
        if (measuring)
            meter_->pending = false;
        return false;
    }
    commands->present(drawable);
    commands->commit();
    // The kept frame, if any, no longer shows what the window does.
    renderer_->forgetKept();
    presentWhole_ = false;
    lastPresented_ = { QRect(QPoint(0, 0), size) };
    count();
    return true;
}

bool LofiView::drawKept(GpuSurface& surface, const GpuCommandBufferPtr& commands, float pointScale, float t, float dt)
{
    if (!keptFrame_ || keptFrame_->width() != drawableSize_.width() || keptFrame_->height() != drawableSize_.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, drawableSize_.width(),
                                                          drawableSize_.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        keptFrame_ = GPU::shared().device->makeTexture(descriptor);
        renderer_->forgetKept();
        presentWhole_ = true;
    }
    GpuDrawablePtr drawable = keptFrame_ ? surface.drawableFor(keptFrame_) : nullptr;
    if (!drawable)
        return false;
    // The kept frame is what the window shows now: the surface's own textures, left from
    // the full frames that measured the tier, would hold two more screenfuls for nothing.
    surface.releaseDrawables();
    const auto rects = renderer_->encodeKept(keptFrame_, commands, pointScale, t, dt);
    if (!rects)
        return false;
    lastPresented_.clear();
    if (presentWhole_) {
        commands->present(drawable);
        lastPresented_ = { QRect(QPoint(0, 0), drawableSize_) };
        presentWhole_ = false;
    } else if (!rects->empty()) {
        std::vector<GpuRegion> regions;
        regions.reserve(rects->size());
        for (const QRect& r : *rects)
            regions.push_back({ r.x(), r.y(), r.width(), r.height() });
        commands->present(drawable, std::move(regions));
        lastPresented_ = *rects;
    }
    commands->commit();
    count();
    return true;
}

void LofiView::count()
{
    presentedRects_ += lastPresented_.size();
    for (const QRect& r : lastPresented_)
        presentedPixels_ += std::uint64_t(r.width()) * std::uint64_t(r.height());
}

bool LofiView::presentKept(GpuSurface& surface)
{
    if (!keptFrame_ || chooser_.tier() != DrawTiers::Tier::economical)
        return false;
    if (surface.drawableSize() != drawableSize_)
        surface.setDrawableSize(drawableSize_);
    GpuDrawablePtr drawable = surface.drawableFor(keptFrame_);
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!drawable || !commands)
        return false;
    commands->present(drawable);
    commands->commit();
    presentWhole_ = false;
    return true;
}
