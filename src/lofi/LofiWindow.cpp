#include "lofi/LofiWindow.h"

#include "lofi/LofiPrefs.h"
#include "lofi/LofiStill.h"
#include "platform/Log.h"
#include "shaders/GPU.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/x11/WindowOcclusion.h"
#include "platform/x11/WindowRoles.h"

#include <QExposeEvent>
#include <QShowEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

std::unique_ptr<LofiWindow> LofiWindow::make(const ScreenInfo& screen, const LofiSpec& spec, const Clock& clock)
{
    return make(screen, LofiRenderer::make(spec), clock);
}

std::unique_ptr<LofiWindow> LofiWindow::make(const ScreenInfo& screen, std::unique_ptr<LofiRenderer> renderer,
                                             const Clock& clock, const QImage& painting)
{
    auto view = LofiView::make(screen.qtFrame.size(), std::move(renderer), screen.scale, clock);
    if (!view)
        return nullptr;
    auto window = std::unique_ptr<LofiWindow>(new LofiWindow(screen, std::move(view)));
    window->painting_ = painting;
    return window;
}

std::unique_ptr<LofiWindow> LofiWindow::makePaintingFirst(const ScreenInfo& screen, const LofiSpec& spec,
                                                          const QImage& painting, RendererMaker renderer,
                                                          const Clock& clock)
{
    if (painting.isNull() || !renderer || GpuDevice::systemDefaultAsked() || !GpuSurface::plainBeforeDevice())
        return nullptr;
    auto window = std::unique_ptr<LofiWindow>(new LofiWindow(screen, spec));
    window->makeRenderer_ = std::move(renderer);
    window->clock_ = &clock;
    window->painting_ = painting;
    // A window covered from the start shows no still: it makes its renderer (and the sound
    // that follows its script starts) when the wait for its first picture ends.
    LofiWindow* made = window.get();
    window->firstPicture_.add([made] {
        if (made->view_)
            return;
        made->makeView();
        made->prepareFirstFrame();
    });
    return window;
}

LofiWindow::LofiWindow(const ScreenInfo& screen, std::unique_ptr<LofiView> view) : view_(std::move(view))
{
    // The surface before the native window: the scene covers the screen entirely, so the
    // window is opaque (no compositing of it with a software renderer).
    surface_ = std::make_unique<GpuSurface>(*GPU::shared().device, this, SurfaceOpacity::opaque);
    setUp(screen);
}

LofiWindow::LofiWindow(const ScreenInfo& screen, const LofiSpec& spec)
    : spec_(spec), frame_(screen.qtFrame.size()), scale_(screen.scale)
{
    // Plain, as a software renderer's opaque window is, with no GPU context yet.
    surface_ = std::make_unique<GpuSurface>(this);
    setUp(screen);
}

void LofiWindow::setUp(const ScreenInfo& screen)
{
    surface_->clearColor = { 0, 0, 0, 1 };
    setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("Velmora Scene"));
    setGeometry(screen.qtFrame.toAlignedRect());
    WindowRoles::apply(this, WindowLevel::desktop);
    WindowRoles::setIgnoresMouse(this, true);
    occlusion_ = new WindowOcclusion(this, this);
    connect(occlusion_, &WindowOcclusion::occludedChanged, this, &LofiWindow::occlusionChanged);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { drawFrame(); });
}

void LofiWindow::afterFirstFrame(std::function<void()> then)
{
    firstFrame_.add(std::move(then));
}

void LofiWindow::afterFirstPicture(std::function<void()> then)
{
    firstPicture_.add(std::move(then));
}

void LofiWindow::afterRendererMade(std::function<void()> then)
{
    if (view_)
        then();
    else
        rendererWaiting_.push_back(std::move(then));
}

LofiWindow::~LofiWindow()
{
    timer_.stop();
}

void LofiWindow::orderFront()
{
    show();
    raise();
    updateTimer();
}

void LofiWindow::orderOut()
{
    hide();
    updateTimer();
}

void LofiWindow::setPaused(bool paused)
{
    paused_ = paused;
    updateTimer();
}

void LofiWindow::setPreferredFramesPerSecond(int fps)
{
    fps_ = std::max(fps, 1);
    fpsSet_ = true;
    if (view_)
        view_->setFramesPerSecond(fps_);
    updateTimer();
}

bool LofiWindow::isOccluded() const
{
    return occlusion_->isOccluded();
}

void LofiWindow::occlusionChanged(bool occluded)
{
    updateTimer();
    // The controller's own pace follows (it watches a window that may be seen).
    emit occludedChanged(occluded);
    if (!view_)
        return;
    // Nothing is drawn while hidden: the frames and what goes with them (some 30 MB at
    // 1920 x 1080) are not held meanwhile.
    if (occluded) {
        view_->releaseKept();
        surface_->releaseAll();
        keptReleased_ = framesDrawn_ > 0;
        return;
    }
    // Seen again: what the window showed was not kept meanwhile, so the next frame goes
    // out whole, and at once rather than a timer's interval later.
    view_->exposed();
    if (timer_.isActive())
        QTimer::singleShot(0, this, [this] {
            if (timer_.isActive())
                drawFrame();
        });
}

void LofiWindow::updateTimer()
{
    if (!view_ || !isVisible() || paused_ || isOccluded()) {
        // The script no longer runs to end its bursts: the sound's flicker buzz and bell
        // stop with the drawing rather than go on until it resumes.
        if (timer_.isActive()) {
            LofiFlags& flags = *view_->renderer().script->flags;
            flags.zap = false;
            flags.flick = false;
            flags.crossOn = false;
        }
        timer_.stop();
        return;
    }
    const int interval = int(std::lround(1000.0 / fps_));
    if (timer_.interval() != interval || !timer_.isActive())
        timer_.start(interval);
}

bool LofiWindow::drawFrame()
{
    if (!isExposed() || !view_)
        return false;
    if (!view_->draw(*surface_))
        return false;
    keptReleased_ = false;
    ++framesDrawn_;
    ++presents_;
    // What waits for the first frame runs once it is on its way to the screen.
    if (framesDrawn_ == 1) {
        painting_ = QImage();
        still_ = QImage();
        firstFrame_.happen();
        firstPicture_.happen();
    }
    return true;
}

void LofiWindow::resizeEvent(QResizeEvent* event)
{
    QWindow::resizeEvent(event);
    if (view_)
        view_->setFrameSize(event->size());
}

void LofiWindow::showEvent(QShowEvent* event)
{
    // Loaded and linked before the first frame, not in it; with a painting to show first,
    // once it shows.
    if (painting_.isNull() && still_.isNull())
        prepareFirstFrame();
    QWindow::showEvent(event);
}

void LofiWindow::prepareFirstFrame()
{
    if (!view_)
        return;
    view_->renderer().finishLoading();
    GPU::shared().link(PipelineGroup::lofi);
}

void LofiWindow::showStill()
{
    if (framesDrawn_ > 0)
        return;
    // Drawn once, for every exposure until the first frame.
    if (still_.isNull() && !painting_.isNull()) {
        // Before the view, as the renderer will place it: at the drawable size the view
        // will have, enlarged when the scene sways.
        const bool zoom = view_ ? view_->renderer().effectsOn && view_->renderer().on.has(QStringLiteral("sway"))
                                : LofiPrefs::on(*spec_).has(QStringLiteral("sway"));
        const QSize target = view_ ? view_->drawableSize()
                                   : LofiView::drawableSizeFor(frameNow(), QSizeF(painting_.size()), scale_);
        still_ = LofiStill::picture(painting_, target, zoom);
        painting_ = QImage();
    }
    if (!still_.isNull())
        showedStill_ = surface_->showPicture(still_) || showedStill_;
    // The picture is on its way to the screen: now the GPU context and the renderer, if
    // not made yet, what the first frame needs, and then what waited for the picture.
    makeView();
    prepareFirstFrame();
    if (showedStill_)
        firstPicture_.happen();
}

void LofiWindow::makeView()
{
    // Once: made, being made, or failed.
    if (view_ || !makeRenderer_)
        return;
    const RendererMaker make = std::exchange(makeRenderer_, nullptr);
    std::unique_ptr<LofiRenderer> renderer = make();
    if (!renderer) {
        Log::error(QStringLiteral("Lofi scene %1: no renderer; the window shows the painting only").arg(spec_->id));
        return;
    }
    view_ = LofiView::make(frameNow(), std::move(renderer), scale_, *clock_);
    if (!view_)
        return;
    if (fpsSet_)
        view_->setFramesPerSecond(fps_);
    surface_->attach(*GPU::shared().device);
    // Taken as the view's own from now on.
    spec_.reset();
    auto waiting = std::exchange(rendererWaiting_, {});
    for (auto& then : waiting)
        then();
    updateTimer();
}

void LofiWindow::exposeEvent(QExposeEvent* event)
{
    QWindow::exposeEvent(event);
    if (isExposed() && framesDrawn_ == 0)
        showStill();
    if (!view_)
        return;
    // What the window showed is gone where it was exposed: the next frame brings it back
    // whole; while no frame is due, the kept frame is shown again as it is.
    view_->exposed();
    if (isExposed() && !timer_.isActive() && !isOccluded())
        QTimer::singleShot(0, this, [this] {
            if (!isExposed() || isOccluded())
                return;
            // A frame let go while hidden is drawn anew, once, even paused.
            if (keptReleased_)
                drawFrame();
            else if (view_->presentKept(*surface_))
                ++presents_;
        });
}
