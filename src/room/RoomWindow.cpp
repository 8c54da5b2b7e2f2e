#include "room/RoomWindow.h"

#include "platform/Memory.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSurface.h"

#include "platform/x11/WindowOcclusion.h"
#include "platform/x11/WindowRoles.h"
#include "room/RoomHotspotWindow.h"
#include "shaders/GPU.h"

#include <QExposeEvent>
#include <QShowEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// While nothing is drawn the view's state moves on this often.
constexpr int idleMilliseconds = 250;
// Hidden with nothing moving (no light fading, no paper burning), it looks in once a second.
constexpr int restMilliseconds = 1000;

} // namespace

RoomWindow::RoomWindow(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model,
                       FireAudio* audio, const Clock& clock)
{
    // The surface before the native window: it decides what kind of window this is. The
    // room covers the desktop entirely: an opaque window, which with a software renderer
    // costs the X server no compositing and is told when other windows hide it. Where the
    // display alone tells that a software renderer will draw, the window is made plain
    // without the GPU context: its still goes up before the driver is loaded (a good part
    // of a second), which then happens once it shows.
    if (!GpuDevice::systemDefaultAsked() && GpuSurface::plainBeforeDevice()) {
        surface_ = std::make_unique<GpuSurface>(this);
        surfaceWaits_ = true;
    } else {
        surface_ = std::make_unique<GpuSurface>(*GPU::shared().device, this, SurfaceOpacity::opaque);
    }
    surface_->clearColor = { 0, 0, 0, 1 };
    setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("Velmora Room"));
    setGeometry(screen.qtFrame.toAlignedRect());
    // The log noise is baked once the still shows (or before the first frame without one).
    view_ = std::make_unique<RoomView>(screen.qtFrame.size(), std::move(scene), model, audio, clock, true);
    view_->setBackingScale(screen.scale);
    WindowRoles::apply(this, WindowLevel::desktop);
    WindowRoles::setIgnoresMouse(this, true);
    occlusion_ = new WindowOcclusion(this, this);
    connect(occlusion_, &WindowOcclusion::occludedChanged, this, &RoomWindow::occlusionChanged);

    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RoomWindow::tick);
    updateTimer();
}

void RoomWindow::afterFirstPicture(std::function<void()> then)
{
    firstPicture_.add(std::move(then));
}

void RoomWindow::pictureShown()
{
    firstPicture_.happen();
}

RoomWindow::~RoomWindow()
{
    timer_.stop();
}

void RoomWindow::orderFront()
{
    show();
    raise();
    if (mirror_)
        mirror_->orderFront();
    updateTimer();
}

void RoomWindow::orderOut()
{
    if (mirror_)
        mirror_->orderOut();
    hide();
    updateTimer();
}

void RoomWindow::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    if (!paused)
        view_->invalidate();   // the light moved on meanwhile
    updateTimer();
}

void RoomWindow::setPreferredFramesPerSecond(int fps)
{
    fps = std::max(fps, 1);
    if (fps == fps_)
        return;
    fps_ = fps;
    updateTimer();
}

bool RoomWindow::isOccluded() const
{
    if (!occlusion_->isOccluded())
        return false;
    // Our own hot-spot window covers the room while it mirrors it.
    return !(mirror_ && mirror_->isShowingRoom() && !mirror_->isOccluded());
}

void RoomWindow::occlusionChanged()
{
    const bool occluded = isOccluded();
    if (occluded == wasOccluded_)
        return;
    wasOccluded_ = occluded;
    if (!occluded) {
        view_->invalidate();
        fullPresent_ = true;
    }
    updateTimer();
    emit occludedChanged(occluded);
}

void RoomWindow::updateTimer()
{
    const bool drawing = isVisible() && !paused_ && !isOccluded();
    const bool resting = !drawing && !view_->isAnimating();
    const int interval = drawing   ? int(std::lround(1000.0 / fps_))
                         : resting ? restMilliseconds
                                   : idleMilliseconds;
    // Resting, the step falls on whole seconds, in the wake-up of the program's other
    // once-a-second timers.
    const Qt::TimerType type = resting ? Qt::VeryCoarseTimer : Qt::PreciseTimer;
    if (timer_.interval() != interval || timer_.timerType() != type || !timer_.isActive()) {
        timer_.setTimerType(type);
        timer_.start(interval);
    }
}

void RoomWindow::tick()
{
    if (!isVisible() || paused_ || isOccluded()) {
        view_->step();
        updateTimer();
        return;
    }
    drawFrame();
}

bool RoomWindow::drawFrame()
{
    if (!isExposed())
        return false;
    attachSurface();
    view_->step();
    const QSize size = view_->drawableSize();
    if (surface_->drawableSize() != size)
        surface_->setDrawableSize(size);
    chooser_.retarget(fps_);
    chooser_.restartOnChange(view_->costConditions());
    // What the view can draw now (a tier first chosen, the fire put out, the painting placed
    // anew) is linked before the frame and outside its measured cost, never where a pass
    // first reads it.
    view_->finishLoading();
    view_->setTier(chooser_.tier());
    linkPipelines();
    DrawTiers::FrameMeter meter(chooser_, GPU::shared().queue.get());
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!commands)
        return false;
    // Where frames go in as pixels unstretched, the panes composed on the CPU go straight
    // into the window: not sent to the kept frame to be read back at once.
    const QSize windowPixels(int(std::lround(width() * devicePixelRatio())), int(std::lround(height() * devicePixelRatio())));
    const bool mirrorShowsRoom = mirror_ && mirror_->mirrorsRoom() && mirror_->isShowingRoom();
    view_->setPanesForWindow(surface_->presentsPixels() && windowPixels == size && !fullPresent_ && !mirrorShowsRoom);
    auto damage = view_->renderFrame(commands);
    view_->setPanesForWindow(false);
    if (!damage)
        return false;
    QRegion damaged;
    for (const QRect& r : *damage)
        damaged += r;
    const bool panesOnly = !fullPresent_ && !damaged.isEmpty() && damaged == view_->panesForWindow();
    if (!panesOnly && (fullPresent_ || !damaged.isEmpty()))
        view_->keepPanes();
    GpuDrawablePtr drawable = surface_->drawableFor(view_->frameTextureAsIs());
    if (!drawable)
        return false;
    std::vector<GpuRegion> regions;
    if (fullPresent_)
        damage = std::vector<QRect> { QRect(QPoint(0, 0), size) };
    for (const QRect& r : *damage)
        regions.push_back({ r.x(), r.y(), r.width(), r.height() });
    // Whether the panes went into the window (a window that stopped taking pixels is given
    // the kept frame below).
    auto panesPut = std::make_shared<bool>(false);
    if (panesOnly) {
        commands->presentComposed(drawable, [this, panesPut, damaged, rects = *damage](std::uint8_t* pixels,
                                                                                        std::size_t bytesPerRow, QSize) {
            view_->writePanes(pixels, bytesPerRow, damaged);
            *panesPut = true;
            return rects;
        });
    } else {
        commands->present(drawable, regions);
    }
    if (mirror_ && mirror_->mirrorsRoom()) {
        GpuSurface& panel = mirror_->surface();
        if (panel.drawableSize() != size)
            panel.setDrawableSize(size);
        // The mirror shows the kept frame: the panes go into it first where it shows them.
        if (mirror_->needsFill_ || mirror_->isShowingRoom() || !mirrorSpots(*damage).empty())
            view_->keepPanes();
        if (GpuDrawablePtr mirrored = panel.drawableFor(view_->frameTextureAsIs())) {
            if (mirror_->isShowingRoom()) {
                if (mirror_->needsFill_)
                    commands->present(mirrored);
                else
                    commands->present(mirrored, regions);
            } else {
                // Resting, it shows only the basket and the matchbox: only what changed there
                // (all of them when it is filled).
                const auto resting = mirrorSpots(mirror_->needsFill_ ? std::vector<QRect> { QRect(QPoint(0, 0), size) } : *damage);
                if (!resting.empty())
                    commands->present(mirrored, resting);
            }
            mirror_->needsFill_ = false;
        }
    }
    commands->commit();
    meter.committed(*commands);
    if (panesOnly && !*panesPut) {
        view_->keepPanes();
        if (GpuCommandBufferPtr again = GPU::shared().queue->commandBuffer()) {
            if (GpuDrawablePtr kept = surface_->drawableFor(view_->frameTextureAsIs()))
                again->present(kept, regions);
            again->commit();
        }
    }
    fullPresent_ = false;
    if (++framesDrawn_ == 1) {
        pictureShown();
        still_ = QImage();
        view_->dropStill();
        if (mirror_)
            mirror_->applyRegions();
    }
    // Now and then, after a frame: the room's programs that no room window listed since the
    // last look (the other tier's once one is chosen, the log noise's bake, the light terms'
    // once made) go, and the heap gives back what they held; so do the paintings' texels no
    // draw read.
    if (++framesSinceRelease_ >= releaseEveryFrames) {
        framesSinceRelease_ = 0;
        if (GPU::shared().releaseUnlisted({ PipelineGroup::room, PipelineGroup::roomKept }) > 0)
            Memory::trimHeap();
        view_->letGoOfUnreadPaintings();
    }
    return true;
}

std::vector<GpuRegion> RoomWindow::mirrorSpots(const std::vector<QRect>& rects) const
{
    // Only the spots' pixels: the rest of the panel's full-screen image is never written, so
    // its memory is never made resident.
    const double s = double(view_->drawableSize().width()) / std::max(width(), 1);
    std::vector<GpuRegion> spots;
    for (const QRect& r : rects)
        for (const QRectF& spot : mirror_->restRects()) {
            const QRect pixels = r & QRectF(spot.topLeft() * s, spot.size() * s).toAlignedRect();
            if (!pixels.isEmpty())
                spots.push_back({ pixels.x(), pixels.y(), pixels.width(), pixels.height() });
        }
    return spots;
}

void RoomWindow::fillMirror()
{
    if (!mirror_ || !view_->frameTexture())
        return;
    GpuSurface& panel = mirror_->surface();
    panel.setDrawableSize(view_->drawableSize());
    GpuDrawablePtr mirrored = panel.drawableFor(view_->frameTexture());
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!mirrored || !commands)
        return;
    if (mirror_->isShowingRoom())
        commands->present(mirrored);
    else if (const auto spots = mirrorSpots({ QRect(QPoint(0, 0), view_->drawableSize()) }); !spots.empty())
        commands->present(mirrored, spots);
    commands->commit();
    mirror_->needsFill_ = false;
}

void RoomWindow::setMirror(RoomHotspotWindow* panel)
{
    mirror_ = panel;
}

void RoomWindow::presentWhole()
{
    if (!isExposed())
        return;
    if (!view_->frameTexture()) {
        if (!paused_)
            drawFrame();
        return;
    }
    surface_->setDrawableSize(view_->drawableSize());
    GpuDrawablePtr drawable = surface_->drawableFor(view_->frameTexture());
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!drawable || !commands)
        return;
    commands->present(drawable);
    commands->commit();
    fullPresent_ = false;
}

void RoomWindow::showEvent(QShowEvent* event)
{
    // Linked before the first frame, those of the tier the chooser starts with; with a
    // still to show first, once it shows.
    if (framesDrawn_ > 0 || !view_->hasStill()) {
        attachSurface();
        view_->finishLoading();
        view_->setTier(chooser_.tier());
        linkPipelines();
    }
    QWindow::showEvent(event);
}

void RoomWindow::attachSurface()
{
    if (std::exchange(surfaceWaits_, false))
        surface_->attach(*GPU::shared().device);
}

void RoomWindow::linkPipelines()
{
    // Costs a look at some twenty pipelines when they are linked already.
    GPU::shared().link(view_->pipelinesToShow());
}

void RoomWindow::showStill()
{
    // Drawn once, for every exposure until the first frame.
    if (still_.isNull())
        still_ = view_->stillPicture();
    if (still_.isNull())
        return;
    const bool shown = surface_->showPicture(still_);
    // The picture is on its way to the screen: now the GPU context if not made yet, the
    // textures, the log noise and the programs of the first frame, then what waited for
    // the picture.
    attachSurface();
    view_->finishLoading();
    view_->setTier(chooser_.tier());
    linkPipelines();
    if (shown)
        pictureShown();
}

void RoomWindow::exposeEvent(QExposeEvent* event)
{
    QWindow::exposeEvent(event);
    if (isExposed() && framesDrawn_ == 0)
        showStill();
    fullPresent_ = true;
    updateTimer();
    // The window's contents are gone where it was exposed: the frame goes back soon, once
    // for a burst of exposures, without drawing it again.
    if (isExposed())
        QTimer::singleShot(0, this, [this] {
            if (fullPresent_)
                presentWhole();
        });
}

void RoomWindow::resizeEvent(QResizeEvent* event)
{
    QWindow::resizeEvent(event);
    view_->setFrameSize(event->size());
    view_->invalidate();
    fullPresent_ = true;
    if (mirror_)
        mirror_->updateRestRects();
}
