// The controller's tick: the fire, the room and the overlays stepped together, the periodic
// save, and the watchdog over the overlays.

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

// ---------------------------------------------------------------- the tick

std::optional<int> AppDelegate::dbgRoomFPS()
{
    if (!dbgRoomFPS_) {
        const QString key = QStringLiteral("TOLVEK_ROOM_FPS");
        dbgRoomFPS_ = TickRules::frameRateOverride(env_.contains(key) ? std::optional(env_.value(key)) : std::nullopt);
    }
    return *dbgRoomFPS_;
}

std::optional<int> AppDelegate::dbgOverlayFPS()
{
    if (!dbgOverlayFPS_) {
        const QString key = QStringLiteral("TOLVEK_OVERLAY_FPS");
        dbgOverlayFPS_ = TickRules::frameRateOverride(env_.contains(key) ? std::optional(env_.value(key)) : std::nullopt);
    }
    return *dbgOverlayFPS_;
}

void AppDelegate::tick()
{
    const double now = media_.now();

    // The resting poll's look at the pointer (below) is asked for now, so that its answer
    // comes while the tick works.
    const bool lookAsked =
        !pollTimer_.isActive() && TickRules::pointerLookDue(now, lastPointerLook_) && pointerShows();
    if (lookAsked)
        pointer_.ask();

    // 1. Time step.
    const double dt = TickRules::timeStep(now, lastTick_);
    lastTick_ = now;

    // 2. The fire.
    const bool lofi = lofiSpec_.has_value();
    model_.cold = TickRules::coldStyle(lofi, season());
    model_.advance(dt * model_.speed());
    const double intensity = model_.intensity();

    // 3. The sound.
    const bool noAudio = env_.contains(QStringLiteral("TOLVEK_NO_AUDIO"));
    audio_->setIntensity(noAudio || lofi ? 0.0f : float(intensity));
    std::optional<QString> ambience;
    if (!noAudio && room_ && roomScene_)
        ambience = roomScene_->ambience(timeOfDay());
    audio_->setAmbience(std::move(ambience));
    audio_->update();
    lofiAudio_->update();

    // 4. Glass and glow.
    const double level = TickRules::glassLevel(model_.frostEnabled(), model_.cold, model_.frost, model_.mist);
    const double glowBase = lofi ? 0 : intensity;

    // 5. Power.
    if (now - lastPowerCheck_ > TickRules::powerCheckSeconds) {
        lastPowerCheck_ = now;
        power_ = powerMode(powerSource_);
    }

    // 6. The window list, only when someone needs it; the pointer is read for it.
    const bool anySnow = std::any_of(overlays_.begin(), overlays_.end(),
                                     [](const OverlaySlot& slot) { return slot.window->snowActive(); });
    std::optional<std::vector<WindowInfo>> list;
    // A room the window system reports hidden entirely behind other windows draws nothing
    // and needs no list until it is reported seen again (under a compositing manager it is
    // never reported hidden).
    const bool roomSeen = room_ && room_->isVisible();
    // So does a lofi scene: it draws nothing until seen again, and then it draws at once
    // and wakes the tick (its sound plays on meanwhile).
    const bool lofiSeen = lofiWindow_ && !lofiWindow_->isOccluded();
    if (TickRules::windowListNeeded(roomSeen, lofiSeen, anySnow)) {
        const bool leftDown = pointerNow().buttons.testFlag(Qt::LeftButton);
        if (TickRules::fetchWindowList(true, leftDown, now, lastWindowFetch_)) {
            list = windowList_.onScreenWindows();
            lastWindowFetch_ = now;
            if (lofiWindow_) {
                const QRectF frame = lofiWindow_->frame();
                if (const auto screen = screenOf(frame)) {
                    const double h = firstScreenHeight(frame);
                    lofiCovered_ = covers_({TickRules::serverRect(screen->visibleFrame, h)}, *list);
                }
            }
            if (roomSeen) {
                const QRectF frame = room_->frame();
                if (const auto screen = screenOf(frame)) {
                    const double h = firstScreenHeight(frame);
                    const QRectF visible = TickRules::serverRect(screen->visibleFrame, h);
                    std::vector<QRectF> rects;
                    for (const QRectF& r : room_->animatedRects())
                        rects.push_back(r.translated(frame.x(), h - PollRules::maxY(frame)).intersected(visible));
                    const bool covered = covers_(rects, *list);
                    if (covered != roomCovered_ && env_.contains(QStringLiteral("TOLVEK_DEBUG")))
                        log(QStringLiteral("room covered: %1").arg(covered ? QStringLiteral("yes") : QStringLiteral("no")));
                    roomCovered_ = covered;
                }
            }
        }
    }

    // 7. The room view.
    if (room_) {
        updateRoomTime(false);
        const bool panes = roomScene_ && roomScene_->layout().hasPanes();
        const int rate = TickRules::roomRate(room_->isDragging(), roomCovered_, room_->isAnimating(), panes, power_);
        const auto state = TickRules::sceneViewState(room_->isVisible(), rate, dbgRoomFPS());
        if (room_->isPaused() != state.paused)
            room_->setPaused(state.paused);
        if (room_->preferredFramesPerSecond() != state.framesPerSecond)
            room_->setPreferredFramesPerSecond(state.framesPerSecond);
    }

    // 8. The lofi view.
    if (lofiWindow_) {
        const int rate = TickRules::lofiRate(lofiCovered_, power_);
        const auto state = TickRules::sceneViewState(lofiWindow_->isVisible(), rate, dbgRoomFPS());
        if (lofiWindow_->isPaused() != state.paused)
            lofiWindow_->setPaused(state.paused);
        if (lofiWindow_->preferredFramesPerSecond() != state.framesPerSecond)
            lofiWindow_->setPreferredFramesPerSecond(state.framesPerSecond);
    }

    // 9. The fireplace view.
    if (tolvek_)
        tolvek_->setCold(float(std::min(level, 1.0)));

    // 10. The overlays.
    tickOverlays(now, dt, level, glowBase, fireOnScreen(), list);

    // 11. The fire went out or was lit.
    if (model_.lit != lastLitState_) {
        lastLitState_ = model_.lit;
        updateStatusIcon();
        matchDesktopPicture();
    }

    // 12. Saving, early rather than late, so that no more than 15 seconds of the fire are
    // ever lost; a fire at rest is not written again.
    if (TickRules::saveDue(media_.now(), lastSave_))
        periodicSave();

    // 13. The tick's own pace: slow while nothing moves; and a poll when something the
    // resting poll decided from has changed.
    TickRules::TickActivity activity;
    activity.fireActive = model_.lit || model_.intensity() > 0 || model_.smoke > 0;
    activity.windowList = TickRules::windowListNeeded(roomSeen, lofiSeen, anySnow);
    activity.overlaysBusy = std::any_of(overlays_.begin(), overlays_.end(), [](const OverlaySlot& slot) {
        const ScreenOverlay& v = *slot.window;
        return !v.isPaused() || v.snowActive() || v.hasWipes() || v.ballsOrSteam();
    });
    activity.dragging = (room_ && room_->isDragging()) || (tolvek_ && tolvek_->isDragging());
    activity.audio = audio_->isRunning() || lofiAudio_->busy();
    activity.pointerActive = pollTimer_.isActive();
    activity.sinceInput = now - lastInput_;
    const bool idle = !TickRules::tickBusy(activity);
    if (idle != tickIdle_)
        setTickIdle(idle);
    if (!pollTimer_.isActive() && pollInputsDigest() != pollInputs_)
        wakePoll();
    // A pointer warped by another program raises no input event: a resting poll has the
    // pointer looked at once a second (at every idle tick, which may come a little early),
    // while anything shown follows it. (When something comes to show, the digest above
    // changes and the poll reads the pointer.)
    if (lookAsked
        || (!pollTimer_.isActive() && TickRules::pointerLookDue(now, lastPointerLook_) && pointerShows())) {
        lastPointerLook_ = now;
        const PointerState p = pointer_.state();
        if (!lastPointer_ || p.location != lastPointer_->location || p.buttons != lastPointer_->buttons
            || p.control != lastPointer_->control)
            wakePoll();
    }
}

void AppDelegate::periodicSave()
{
    if (terminated_)
        return;
    // Counted from when this save began, whenever the tick or the timer came.
    lastSave_ = media_.now();
    model_.saveChanges();
    armSave();
}

void AppDelegate::armSave()
{
    saveTimer_.start(int(std::ceil(TickRules::untilSave(media_.now(), lastSave_) * 1000)));
}

void AppDelegate::wakeTick()
{
    if (!tickIdle_)
        return;
    // Restarts the timer: the next tick comes one brisk interval from now.
    setTickIdle(false);
}

void AppDelegate::setTickIdle(bool idle)
{
    tickIdle_ = idle;
    // The idle tick falls on whole seconds, with every other once-a-second timer of the
    // program (the hidden room's step): they share one wake-up.
    tickTimer_.setTimerType(idle ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
    tickTimer_.start(int(std::lround((idle ? TickRules::idleTickSeconds : TickRules::tickSeconds) * 1000)));
}

void AppDelegate::noteInput()
{
    lastInput_ = media_.now();
    wakeTick();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        noteInput();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::tickOverlays(double now, double dt, double level, double glowBase, QPointF firePoint,
                               const std::optional<std::vector<WindowInfo>>& list)
{
    if (overlays_.empty())
        return;
    const Season currentSeason = season();
    const TickRules::OverlayEffectInputs inputs = TickRules::overlayEffectInputs(
        lofiSpec_.has_value(), snowEnabled_, model_.warmth, model_.intensity(), snowAmount_, timeOfDay());
    const double sinceWipe = now - lastWipe_;
    const std::optional<int> override = dbgOverlayFPS();
    const bool fireLit = model_.intensity() > 0.05;
    const std::optional<QRectF> fire = fireRect();
    std::vector<ScreenInfo> screenList;
    if (list)
        screenList = screens();

    for (OverlaySlot& slot : overlays_) {
        ScreenOverlay& v = *slot.window;
        const QRectF frame = v.frame();

        OverlayParams params;
        params.level = level;
        params.effect = TickRules::overlayEffect(currentSeason);
        params.misty = TickRules::overlayMisty(currentSeason);
        params.fireflyAmount = inputs.fireflyAmount;
        params.snowRate = inputs.snowRate;
        params.amount = snowAmount_;
        params.snowMelt = inputs.melt;
        if (params.effect == ScreenEffect::snow)
            params.fireTarget = PollRules::fireTarget(fire, frame);
        params.fireLit = fireLit;
        if (PollRules::contains(frame, firePoint)) {
            params.glowPos = PollRules::viewPoint(frame, firePoint);
            params.glow = glowBase;
        }
        v.apply(params);

        const bool active = v.snowActive();
        TickRules::OverlayRateInput rateIn;
        rateIn.snowActive = active;
        rateIn.sinceWipe = sinceWipe;
        rateIn.level = level;
        rateIn.misty = params.misty;
        rateIn.ballsOrSteam = v.ballsOrSteam();
        rateIn.season = currentSeason;
        rateIn.power = power_;
        rateIn.override = override;
        const TickRules::OverlayRate rate = TickRules::overlayRate(rateIn);
        v.setSteadyGlow(rate.steadyGlow);
        if (v.preferredFramesPerSecond() != rate.framesPerSecond)
            v.setPreferredFramesPerSecond(rate.framesPerSecond);

        if (list && active) {
            std::optional<ScreenInfo> screen;
            double h = frame.height();
            if (!screenList.empty()) {
                h = screenList.front().frame.height();
                screen = screenOf(frame);
            }
            const TickRules::SurfaceArgs args = TickRules::surfaceArgs(screen ? &*screen : nullptr);
            v.setSurfaces(WindowSurfaces::surfaces(*list, TickRules::serverRect(frame, h), args.menuBar, args.dockHeight));
        }

        if (level > 0.01)
            v.refreeze(dt, TickRules::refreezeRate(level));
        else
            v.clearWipes();

        const bool busy = TickRules::overlayBusy(override, level, params.glow, v.hasWipes(), active);
        const TickRules::OverlayDrawVerdict verdict =
            TickRules::overlayDrawVerdict(slot.watch, busy, v.isPaused(), now, v.lastDraw());
        switch (verdict.action) {
        case TickRules::OverlayDrawAction::none:
            break;
        case TickRules::OverlayDrawAction::unpause:
            v.setPaused(false);
            break;
        case TickRules::OverlayDrawAction::restart:
            if (verdict.log)
                log(QStringLiteral("Velmora: the screen overlay stopped drawing, restarting it"));
            v.setPaused(true);
            v.setPaused(false);
            v.drawOnce();
            break;
        case TickRules::OverlayDrawAction::clearAndPause:
            v.drawOnce();
            v.setPaused(true);
            break;
        }
    }
}
