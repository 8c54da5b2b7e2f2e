// The overlay window of one screen: where it sits, when it shows, and the pointer it passes on.

#include "overlay/FrostOverlay.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/gpu/Gpu.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/WindowRoles.h"
#include "shaders/GPU.h"

#include <QExposeEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>


namespace {

// Seconds of an event's time stamp (milliseconds of the window system's clock).
double eventSeconds(const QMouseEvent* event) { return double(event->timestamp()) / 1000.0; }

} // namespace

FrostOverlayWindow::FrostOverlayWindow(const ScreenInfo& screen, DesktopEvents* events, FrostView::Services services)
    : screenName_(screen.name), clock_(services.clock ? *services.clock : Clock::media())
{
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->name() == screen.name) {
            setScreen(candidate);
            break;
        }
    }
    // The view first: its GPU surface must be in place before the window is created.
    view_ = std::make_unique<FrostView>(screen.qtFrame.size(), this, std::move(services));
    setGeometry(screen.qtFrame.toAlignedRect());
    WindowRoles::apply(this, WindowLevel::overlay);
    WindowRoles::setIgnoresMouse(this, true);
    setTitle(QStringLiteral("Velmora overlay"));

    events_ = events;
    if (events) {
        compositing_ = events->compositingActive();
        connect(events, &DesktopEvents::compositingChanged, this, &FrostOverlayWindow::setCompositing);
    }
}

FrostOverlayWindow::~FrostOverlayWindow()
{
    if (events_)
        events_->forgetWindow(this);
    // The view's surface refers to this window: it goes first.
    view_.reset();
}

QRectF FrostOverlayWindow::quartzFrame() const
{
    const std::vector<ScreenInfo> screens = Screens::all();
    // Without screens the window's own frame stands for the first screen.
    const ScreenSpace space = screens.empty() ? ScreenSpace(QRectF(geometry())) : Screens::space();
    return space.serverFromQt(QRectF(geometry()));
}

QRectF FrostOverlayWindow::globalFrame() const
{
    const std::vector<ScreenInfo> screens = Screens::all();
    const ScreenSpace space = screens.empty() ? ScreenSpace(QRectF(geometry())) : Screens::space();
    return space.globalFromQt(QRectF(geometry()));
}

double FrostOverlayWindow::lastDraw() const
{
    return isSuppressed() || (isVisible() && !isExposed()) ? clock_.now() : view_->lastDraw();
}

void FrostOverlayWindow::orderFront()
{
    wanted_ = true;
    updateVisibility();
}

void FrostOverlayWindow::orderOut()
{
    wanted_ = false;
    updateVisibility();
}

void FrostOverlayWindow::setCompositing(bool active)
{
    if (active == compositing_)
        return;
    compositing_ = active;
    updateVisibility();
}

void FrostOverlayWindow::updateVisibility()
{
    if (wanted_ && compositing_) {
        if (!isVisible())
            show();
        // Gone the moment the manager goes, not a frame later in black.
        if (events_)
            events_->hideWhenCompositingEnds(this);
        return;
    }
    if (isSuppressed()) {
        static bool told = false;
        if (!told) {
            told = true;
            Log::error(QStringLiteral("Velmora: no compositing manager is running, so the screen overlays "
                                      "(frost, snow, leaves, fireflies) stay hidden until one starts"));
        }
    }
    if (isVisible())
        hide();
}

void FrostOverlayWindow::setIgnoresMouse(bool ignores)
{
    if (ignores == ignoresMouse_)
        return;
    ignoresMouse_ = ignores;
    WindowRoles::setIgnoresMouse(this, ignores);
}

void FrostOverlayWindow::showEvent(QShowEvent* event)
{
    // Linked before the first frame; an overlay that stays hidden links nothing.
    view_->linkPipelines();
    QWindow::showEvent(event);
}

void FrostOverlayWindow::exposeEvent(QExposeEvent* event)
{
    QWindow::exposeEvent(event);
    // A fresh frame at once, so that the window never shows undrawn.
    if (isExposed()) {
        view_->redrawAll();
        view_->draw();
    }
}

void FrostOverlayWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!view_->mouseDown(event->position(), eventSeconds(event)))
        setIgnoresMouse(true);
}

void FrostOverlayWindow::mouseMoveEvent(QMouseEvent* event)
{
    view_->mouseDragged(event->position(), eventSeconds(event));
}

void FrostOverlayWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    view_->mouseUp(event->position(), eventSeconds(event));
}
