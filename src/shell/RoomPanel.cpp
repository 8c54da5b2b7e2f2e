/*
 * Joins the room window and its hot-spot window into one object that forwards most calls to the
 * room window or its view. The hot-spot window may be made later than the room window, so queries
 * about it first cope with its absence, while hotspot() and setHotspotIgnoresMouse() make it on
 * the spot. makeHotspot() does the work once, whichever path reaches it first. RoomPanels builds a
 * panel only when there is a scene and a GUI application.
 */
#include "shell/RoomPanel.h"

#include "platform/gpu/GpuDevice.h"
#include "room/RoomHotspotWindow.h"
#include "room/RoomWindow.h"

#include <QGuiApplication>

RoomPanel::RoomPanel(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model,
                     FireAudio& audio)
    : screen_(screen), window_(std::make_unique<RoomWindow>(screen, std::move(scene), model, &audio))
{
    // The hot-spot window is a GL window: a room window that shows its still before the GPU
    // context is made (GpuDevice::systemDefaultAsked()) has it made after that picture.
    if (GpuDevice::systemDefaultAsked())
        makeHotspot();
    else
        window_->afterFirstPicture([this] { makeHotspot(); });
}

void RoomPanel::makeHotspot()
{
    // The first-picture callback may come after hotspot() has already made the window; making a
    // second one would destroy the window whose reference was handed out.
    if (hotspot_)
        return;
    hotspot_ = std::make_unique<RoomHotspotWindow>(screen_);
    hotspot_->setRoom(window_.get());
    // The room may have been shown before this window existed, so the window catches up here.
    if (window_->isVisible())
        hotspot_->orderFront();
}

RoomHotspotWindow& RoomPanel::hotspot()
{
    makeHotspot();
    return *hotspot_;
}

RoomPanel::~RoomPanel()
{
    // Members would be destroyed in this order anyway, last declared first; the resets keep it so
    // if the declarations move.
    hotspot_.reset();
    window_.reset();
}

QRectF RoomPanel::frame() const
{
    const std::vector<ScreenInfo> screens = Screens::all();
    const QRectF qt(window_->geometry());
    // With no screens listed, the window's own geometry defines the coordinate space, so a frame
    // still comes out.
    const ScreenSpace space = screens.empty() ? ScreenSpace(qt) : Screens::space();
    return space.globalFromQt(qt);
}

bool RoomPanel::isVisible() const { return window_->isVisible() && !window_->isOccluded(); }
void RoomPanel::orderFront() { window_->orderFront(); }
void RoomPanel::orderOut() { window_->orderOut(); }

// The poll's hot spots and the view's carry the same raw values.
PollRules::Hit RoomPanel::hitKind(QPointF viewPoint) const
{
    // The cast goes by number, so both Hit enums must change together; setHover() casts the other
    // way.
    return PollRules::Hit(int(window_->roomView().hitKind(viewPoint)));
}

bool RoomPanel::isDragging() const { return window_->roomView().drag() != RoomView::Drag::none; }
void RoomPanel::setHover(PollRules::Hit hit) { window_->roomView().setHover(RoomView::Hit(int(hit))); }
// Until the hot-spot window is made, as it starts: taking no mouse, no file over it.
bool RoomPanel::hotspotIgnoresMouse() const { return !hotspot_ || hotspot_->ignoresMouse(); }

bool RoomPanel::isFileDragOver() const { return hotspot_ && hotspot_->isFileDragOver(); }

void RoomPanel::endFileDrag()
{
    if (hotspot_)
        hotspot_->endFileDrag();
}
void RoomPanel::setHotspotIgnoresMouse(bool ignores) { hotspot().setIgnoresMouse(ignores); }
void RoomPanel::poke() { window_->roomView().poke(); }

void RoomPanel::showTime(const QString& time) { window_->roomView().show(time); }
bool RoomPanel::isAnimating() const { return window_->roomView().isAnimating(); }
std::vector<QRectF> RoomPanel::animatedRects() const { return window_->roomView().animatedRects(); }

QRectF RoomPanel::fireboxRect() const
{
    const RoomView& view = window_->roomView();
    return view.rect(view.scene().layout().firebox);
}

bool RoomPanel::isPaused() const { return window_->isPaused(); }
void RoomPanel::setPaused(bool paused) { window_->setPaused(paused); }
int RoomPanel::preferredFramesPerSecond() const { return window_->preferredFramesPerSecond(); }
void RoomPanel::setPreferredFramesPerSecond(int fps) { window_->setPreferredFramesPerSecond(fps); }
void RoomPanel::afterFirstPicture(std::function<void()> then) { window_->afterFirstPicture(std::move(then)); }

// The cast gives null both for a missing application object and for a plain QCoreApplication
// without a GUI.
bool RoomPanels::available() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

std::unique_ptr<RoomDesk> RoomPanels::make(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene,
                                           FireModel& model, FireAudio& audio)
{
    if (!scene || !available())
        return nullptr;
    return std::make_unique<RoomPanel>(screen, std::move(scene), model, audio);
}
