#include "shell/TolvekPanel.h"

#include "fireplace/TolvekWindow.h"
#include "platform/x11/DesktopEvents.h"

namespace {
// The hot spots keep taking clicks while the panel "ignores" the mouse, so that a click
// that follows the pointer onto the woodpile within one poll is not lost to the desktop.
const std::vector<QRectF> hotSpots{TolvekView::pileRect, TolvekView::matchboxRect, TolvekView::fireRect};
} // namespace

TolvekPanel::TolvekPanel(FireModel& model, FireAudio& audio, Defaults* defaults)
    : window_(std::make_unique<TolvekWindow>(model, audio, defaults))
{
    window_->setInputRegion(hotSpots);
}

TolvekPanel::~TolvekPanel()
{
    if (events_)
        events_->forgetWindow(window_.get());
}

QRectF TolvekPanel::frame() const { return window_->globalFrame(); }
bool TolvekPanel::isVisible() const { return window_->isVisible(); }

void TolvekPanel::orderFront()
{
    window_->show();
    window_->raise();
    // Shown, it has a native window the watch can unmap.
    if (events_)
        events_->hideWhenCompositingEnds(window_.get());
}

void TolvekPanel::orderOut() { window_->hide(); }
bool TolvekPanel::isDragging() const { return window_->tolvekView().dragging(); }
void TolvekPanel::setHover(PollRules::Hit hit)
{
    window_->tolvekView().hover = TolvekView::Hit(int(hit));
    window_->tolvekView().refresh();
}

void TolvekPanel::setIgnoresMouse(bool ignores)
{
    ignores_ = ignores;
    if (ignores)
        window_->setInputRegion(hotSpots);
    else
        window_->setIgnoresMouse(false);
}

bool TolvekPanel::isPaused() const { return window_->tolvekView().isPaused(); }
void TolvekPanel::setPaused(bool paused) { window_->tolvekView().setPaused(paused); }
void TolvekPanel::setCold(float cold)
{
    // Called at every tick: a resting still picture wakes when the fire or the cold changed.
    window_->tolvekView().cold = cold;
    window_->tolvekView().refresh();
}
void TolvekPanel::restorePosition() { window_->restorePosition(); }
void TolvekPanel::savePosition() { window_->savePosition(); }
void TolvekPanel::placeDefault() { window_->placeDefault(); }
void TolvekPanel::setCompositing(bool active)
{
    const bool was = window_->compositing();
    window_->setCompositing(active);
    // The watch unmapped the panel when the manager went (Qt does not know): cut to its
    // picture now, it is mapped again.
    if (was && !active && window_->isVisible()) {
        window_->hide();
        window_->show();
    }
}

void TolvekPanel::watchCompositor(DesktopEvents* events)
{
    events_ = events;
    if (events_ && window_->isVisible())
        events_->hideWhenCompositingEnds(window_.get());
}
