// The pointer poll and where things are on the screens: the fire, the overlays, the desktop
// clicks and the snowballs thrown into the fire.

#include "shell/AppDelegate.h"
#include "shell/AppDelegateKeys.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "lofiaudio/LofiAudio.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/StatusItem.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/SelectionWatch.h"
#include "room/RoomScene.h"
#include "room/WallpaperManager.h"
#include "shell/LofiScenes.h"
#include "shell/MainMenu.h"
#include "shell/StatusMenuView.h"
#include "shell/TickRules.h"
#include "shell/OverlayPanel.h"
#include "shell/RoomPanel.h"
#include "shell/TolvekPanel.h"
#include "shell/Updates.h"
#include "welcome/WelcomeModel.h"
#include "welcome/WelcomeWindowController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <cmath>

// ---------------------------------------------------------------- the pointer poll

void AppDelegate::setPollRate(double hz)
{
    if (hz == pollHz_ || !(hz > 0))
        return;
    pollHz_ = hz;
    // The running timer takes the new interval; it is never made anew in its own callback.
    pollTimer_.setInterval(std::max(1, int(std::lround(1000 / hz))));
    if (!pollTimer_.isActive())
        pollTimer_.start();
}

void AppDelegate::pointerChanged()
{
    noteInput();
    wakePoll();
}

void AppDelegate::wakePoll()
{
    // The first reading one interval from now, as when polling.
    if (!pollTimer_.isActive() && pollHz_ > 0)
        pollTimer_.start();
}

PointerState AppDelegate::pointerNow()
{
    if (lastPointer_ && !pollTimer_.isActive() && events_->pointerWatchArmed())
        return *lastPointer_;
    return pointer_.state();
}

std::uint64_t AppDelegate::pollInputsDigest() const
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    const auto mixRect = [&mix](const QRectF& r) {
        mix(r.x());
        mix(r.y());
        mix(r.width());
        mix(r.height());
    };
    mix(double(reinterpret_cast<std::uintptr_t>(tolvek_.get())));
    if (tolvek_) {
        mixRect(tolvek_->frame());
        mix(tolvek_->isVisible());
    }
    mix(double(reinterpret_cast<std::uintptr_t>(room_.get())));
    if (room_) {
        mixRect(room_->frame());
        mix(room_->isVisible());
    }
    mix(snowEnabled_);
    for (const OverlaySlot& slot : overlays_) {
        mixRect(slot.window->frame());
        mix(double(int(slot.window->effect())));
        mix(slot.window->snowActive());
        mix(slot.window->holdsBall());
    }
    return h;
}

bool AppDelegate::pointerShows() const
{
    if ((tolvek_ && tolvek_->isVisible()) || (room_ && room_->isVisible()))
        return true;
    return std::any_of(overlays_.begin(), overlays_.end(), [this](const OverlaySlot& slot) {
        const ScreenOverlay& w = *slot.window;
        return w.holdsBall() || (snowEnabled_ && w.effect() == ScreenEffect::snow);
    });
}

void AppDelegate::settlePoll(const PollRules::PollActivity& activity)
{
    pollInputs_ = pollInputsDigest();
    if (!events_->watchesPointer() || PollRules::keepPolling(activity))
        return;
    // Armed first and stopped at the next poll, whose reading comes after the arming: a
    // change in between is either seen by that reading or wakes the poll again.
    if (!events_->pointerWatchArmed()) {
        events_->armPointerWatch();
        return;
    }
    pollTimer_.stop();
}

void AppDelegate::pollMouse()
{
    const PointerState pointer = pointer_.state();
    lastPointer_ = pointer;
    const QPointF m = pointer.location;
    const bool leftDown = pointer.buttons.testFlag(Qt::LeftButton);

    // 1. The fireplace window.
    const bool fireplaceDrag = tolvek_ && tolvek_->isDragging();
    if (tolvek_ && tolvek_->isVisible()) {
        const PollRules::PanelDecision d = PollRules::fireplace(tolvek_->frame(), m, fireplaceDrag);
        if (tolvek_->ignoresMouse() == d.takesMouse)
            tolvek_->setIgnoresMouse(!d.takesMouse);
        tolvek_->setHover(d.hover);
    }

    // 2. The room.
    bool roomDrag = false;
    bool fileDragging = false;
    if (room_) {
        const QRectF frame = room_->frame();
        const PollRules::Hit kind =
            PollRules::contains(frame, m) ? room_->hitKind(PollRules::viewPoint(frame, m)) : PollRules::Hit::none;
        roomDrag = room_->isDragging();
        // A file dragged in from elsewhere keeps the hot-spot window until it leaves or is
        // dropped; one that never got either ends with the button, so every drag starts clean.
        if (!leftDown)
            room_->endFileDrag();
        const bool fileDrag = room_->isFileDragOver();
        fileDragging = fileDrag;
        const PollRules::RoomDecision d =
            PollRules::room(kind, leftDown, click_.pressedOnFire() && !fileDrag, roomDrag || fileDrag);
        if (room_->hotspotIgnoresMouse() == d.takesMouse)
            room_->setHotspotIgnoresMouse(!d.takesMouse);
        room_->setHover(d.hover);
    }

    // 3. The overlays.
    bool anyHeld = false;
    bool anyDeep = false;
    bool snowUnderPointer = false;
    for (OverlaySlot& slot : overlays_) {
        ScreenOverlay& w = *slot.window;
        const QRectF frame = w.frame();
        PollRules::OverlayPollInput in;
        in.holdsBall = w.holdsBall();
        in.leftButtonDown = leftDown;
        in.roomDrag = roomDrag;
        in.fireplaceDrag = fireplaceDrag;
        in.snowEnabled = snowEnabled_;
        in.showsSnow = w.effect() == ScreenEffect::snow;
        in.containsPointer = PollRules::contains(frame, m);
        // The depth is asked for only where it decides.
        if (!in.holdsBall && !leftDown && !roomDrag && !fireplaceDrag && in.snowEnabled && in.showsSnow
            && in.containsPointer)
            in.snowDepth = w.snowDepth(PollRules::viewPoint(frame, m));
        const PollRules::OverlayDecision d = PollRules::overlay(in);
        if (w.ignoresMouse() == d.takesMouse)
            w.setIgnoresMouse(!d.takesMouse);
        anyHeld = anyHeld || in.holdsBall;
        anyDeep = anyDeep || d.deep;
        snowUnderPointer = snowUnderPointer || (in.containsPointer && in.showsSnow && in.snowEnabled && w.snowActive());
    }

    // 4. The rate, and whether to go on polling.
    setPollRate(PollRules::pollRate(roomDrag, leftDown, anyDeep, fireplaceDrag, pointer.control));
    PollRules::PollActivity activity;
    activity.leftButtonDown = leftDown;
    activity.control = pointer.control;
    activity.roomDrag = roomDrag;
    activity.fireplaceDrag = fireplaceDrag;
    activity.fileDrag = fileDragging;
    activity.ballHeld = anyHeld;
    activity.snowUnderPointer = snowUnderPointer;
    settlePoll(activity);

    // 5. Wiping the glass.
    PollRules::WipeInput wipe;
    wipe.frostEnabled = model_.frostEnabled();
    wipe.coldShows = model_.cold != ColdStyle::none;
    wipe.level = TickRules::glassLevel(model_.frostEnabled(), model_.cold, model_.frost, model_.mist);
    wipe.ballHeld = anyHeld;
    wipe.roomDrag = roomDrag;
    wipe.fireplaceDrag = fireplaceDrag;
    wipe.leftButtonDown = leftDown;
    wipe.control = pointer.control;
    ScreenOverlay* under = overlays_.empty() ? nullptr : overlay(m);
    wipe.overOverlay = under != nullptr;
    if (!PollRules::wipes(wipe)) {
        lastMouse_.reset();
        return;
    }
    if (lastMouse_ && PollRules::wipeMoved(*lastMouse_, m)) {
        const QRectF frame = under->frame();
        under->wipe(PollRules::viewPoint(frame, *lastMouse_), PollRules::viewPoint(frame, m));
        // Also without a frost renderer yet, so that the tick raises the frame rate.
        lastWipe_ = media_.now();
    }
    lastMouse_ = m;
}

void AppDelegate::desktopMouse(bool down, QPointF global)
{
    if (!room_)
        return;
    const QRectF frame = room_->frame();
    bool onFire = PollRules::contains(frame, global)
                  && room_->hitKind(PollRules::viewPoint(frame, global)) == PollRules::Hit::fire;
    const double now = media_.now();
    if (down) {
        // A press on another program's window over the fire (a file manager a file is
        // dragged from) is no press on the fire: it must not keep that drag from the fire.
        if (onFire)
            onFire = !covers_({PollRules::probe(global, firstScreenHeight(frame))}, windowList_.onScreenWindows());
        click_.press(global, now, onFire);
        return;
    }
    if (!click_.release(global, now, onFire))
        return;
    // Only a spot of the fire that no window covers is poked.
    const QRectF probe = PollRules::probe(global, firstScreenHeight(frame));
    if (!covers_({probe}, windowList_.onScreenWindows()))
        room_->poke();
}

void AppDelegate::snowballInFire(float radius, bool lit)
{
    // A ball in a cold fire only bursts.
    if (!lit)
        return;
    model_.douse(PollRules::douseAmount(radius));
    audio_->hiss(PollRules::hissAmplitude(radius));
    // Saved by the next periodic save; the icon follows at once if the ball put it out.
    if (model_.lit != lastLitState_) {
        lastLitState_ = model_.lit;
        updateStatusIcon();
    }
}

std::optional<QRectF> AppDelegate::fireRect() const
{
    if (room_) {
        if (roomCovered_ || !room_->isVisible())
            return std::nullopt;
        return PollRules::roomFireRect(room_->frame(), room_->fireboxRect());
    }
    if (!tolvek_ || !tolvek_->isVisible())
        return std::nullopt;
    return PollRules::fireplaceFireRect(tolvek_->frame());
}

std::optional<QRectF> AppDelegate::fireTarget(const ScreenOverlay& overlay) const
{
    return PollRules::fireTarget(fireRect(), overlay.frame());
}

QPointF AppDelegate::fireOnScreen() const
{
    if (room_)
        return PollRules::roomFirePoint(room_->frame(), room_->fireboxRect());
    if (tolvek_)
        return PollRules::fireplaceFirePoint(tolvek_->frame());
    // No fire anywhere: a point no screen holds.
    return {-1e9, -1e9};
}

bool AppDelegate::fireVisible(const ScreenOverlay& overlay, QPointF viewPoint)
{
    // The fireplace window floats above every window.
    if (!room_)
        return true;
    const QRectF frame = overlay.frame();
    const double h = firstScreenHeight(frame);
    const QPointF q(frame.x() + viewPoint.x(), h - (PollRules::maxY(frame) - viewPoint.y()));
    return !covers_({QRectF(q.x() - 1, q.y() - 1, 2, 2)}, windowList_.onScreenWindows());
}

ScreenOverlay* AppDelegate::overlay(QPointF global) const
{
    for (const OverlaySlot& slot : overlays_)
        if (PollRules::contains(slot.window->frame(), global))
            return slot.window.get();
    return nullptr;
}

std::vector<ScreenOverlay*> AppDelegate::overlays() const
{
    std::vector<ScreenOverlay*> out;
    for (const OverlaySlot& slot : overlays_)
        out.push_back(slot.window.get());
    return out;
}

std::optional<ScreenInfo> AppDelegate::screenOf(const QRectF& frame) const
{
    // The screen that holds most of the window.
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const ScreenInfo& screen : screens()) {
        const QRectF common = screen.frame.intersected(frame);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

double AppDelegate::firstScreenHeight(const QRectF& fallback) const
{
    const std::vector<ScreenInfo> list = screens();
    return list.empty() ? fallback.height() : list.front().frame.height();
}
