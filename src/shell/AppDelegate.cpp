#include "shell/AppDelegate.h"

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

const std::array<std::pair<const char*, const char*>, 8> AppDelegate::sceneNames = {{
    {"lodge", "Snowy Lodge"},
    {"pixelcabin", "Pixel Cabin"},
    {"pixelvillage", "Pixel Village"},
    {"pixelblossom", "Pixel Blossom"},
    {"pixelcamp", "Pixel Lake Camp"},
    {"maple", "Maple Cottage"},
    {"pixelstudy", "Pixel Study"},
    {"pixellake", "Pixel Rainy Lake"},
}};

namespace {

const QString roomSceneKey = QStringLiteral("roomScene");
const QString lofiSceneKey = QStringLiteral("lofiScene");
const QString roomOnKey = QStringLiteral("roomOn");
const QString roomTimeKey = QStringLiteral("roomTime");
const QString defaultRoom = QStringLiteral("lodge");

std::unique_ptr<FireAudio> makeAudio(Defaults& defaults)
{
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    return std::make_unique<FireAudio>(std::move(setup));
}

std::unique_ptr<LofiSoundEngine> makeLofiAudio(Defaults& defaults)
{
    // The same store the menu writes the per-scene switches and volumes to.
    LofiAudio::Setup setup;
    setup.defaults = &defaults;
    return std::make_unique<LofiAudioEngine>(std::make_unique<LofiAudio>(std::move(setup)));
}

} // namespace

// ---------------------------------------------------------------- set-up

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(AppServices{}, parent) {}

AppDelegate::AppDelegate(AppServices s, QObject* parent)
    : QObject(parent),
      defaults_(s.defaults ? *s.defaults : Defaults::standard()),
      model_(s.fire ? *s.fire : FireModel::shared()),
      media_(s.media ? *s.media : Clock::media()),
      audio_(s.audio ? std::move(s.audio) : makeAudio(defaults_)),
      lofiCatalogue_(s.lofi ? std::move(s.lofi) : std::make_unique<LofiScenes>()),
      lofiAudio_(s.lofiSound ? std::move(s.lofiSound) : makeLofiAudio(defaults_)),
      wallpaper_(s.wallpaper ? std::move(s.wallpaper)
                             : std::make_unique<WallpaperManager>(defaults_, DesktopPicture::system(XdgFolders::dataHome()),
                                                                  std::make_shared<QtDesktopScreens>())),
      screens_(s.screens ? std::move(s.screens) : std::function<std::vector<ScreenInfo>()>(&Screens::all)),
      pointer_(s.pointer ? *s.pointer : X11Pointer::shared()),
      windowList_(s.windowList ? *s.windowList : X11WindowList::shared()),
      powerSource_(s.power ? *s.power : SystemPower::shared()),
      events_(s.events ? std::move(s.events) : std::make_unique<X11DesktopEvents>()),
      loadRoom_(s.loadRoom ? std::move(s.loadRoom)
                           : [](const QString& name, QString* error) {
                                 return RoomScene::load(name, RoomScene::defaultRoots(), error);
                             }),
      makeFireplace_(std::move(s.makeFireplace)),
      roomFactory_(s.rooms ? std::move(s.rooms) : std::make_unique<RoomPanels>()),
      overlayFactory_(s.overlays ? std::move(s.overlays) : std::make_unique<OverlayPanels>(events_.get())),
      covers_(s.covers ? std::move(s.covers)
                       : [](const std::vector<QRectF>& rects, const std::vector<WindowInfo>& list) {
                             return WindowSurfaces::covers(rects, list);
                         }),
      log_(s.log ? std::move(s.log) : [](const QString& line) { Log::error(line); }),
      arguments_(s.arguments.value_or(QCoreApplication::arguments())),
      makeStatusItem_(s.statusItem),
      followScreens_(s.observeScreens),
      menuActions_(*this, model_, defaults_)
{
    if (!makeFireplace_) {
        Defaults* defaults = &defaults_;
        makeFireplace_ = [defaults](FireModel& model, FireAudio& audio) -> std::unique_ptr<FireplacePanel> {
            return std::make_unique<TolvekPanel>(model, audio, defaults);
        };
    }

    QStringList sceneIds;
    for (const LofiSceneInfo& scene : lofiCatalogue_->all())
        sceneIds << scene.id;
    wallpaper_->setSceneIds(sceneIds);

    // The stored room (one of the shipped rooms, else the lodge); the lodge when it does
    // not load; no room when that fails too.
    const QString roomName = RoomScene::nameFromSetting(defaults_.stringValue(roomSceneKey));
    roomScene_ = loadRoomToShow(roomName);
    if (!roomScene_ && roomName != defaultRoom)
        roomScene_ = loadRoomToShow(defaultRoom);
    lofiSpec_ = loadLofi(defaults_, *lofiCatalogue_);

    snowEnabled_ = defaults_.boolValue(QStringLiteral("snowOn")).value_or(true);
    snowAmount_ = storedSnowAmount(defaults_.doubleValue(QStringLiteral("snowAmount")));
    env_ = s.environment.value_or(QProcessEnvironment::systemEnvironment());
    power_ = powerMode(powerSource_);
    lastTick_ = media_.now();
    lastSave_ = lastTick_;

    // Both timers are Qt timers of the main thread: they keep firing while a menu is open
    // and while the mouse drags (Qt runs nested event loops for both).
    tickTimer_.setTimerType(Qt::PreciseTimer);
    tickTimer_.setInterval(int(std::lround(TickRules::tickSeconds * 1000)));
    connect(&tickTimer_, &QTimer::timeout, this, &AppDelegate::tick);
    // The periodic save has a timer of its own as well as its step in the tick: a slow
    // (idle) or late tick must not stretch the time between two saves.
    saveTimer_.setSingleShot(true);
    saveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&saveTimer_, &QTimer::timeout, this, &AppDelegate::periodicSave);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pollTimer_, &QTimer::timeout, this, &AppDelegate::pollMouse);
    // A change of screens comes as a burst of signals; the desktop is rebuilt once after it.
    screensSettle_.setSingleShot(true);
    screensSettle_.setInterval(250);
    connect(&screensSettle_, &QTimer::timeout, this, &AppDelegate::screensChanged);
}

AppDelegate::~AppDelegate() = default;

std::optional<LofiSceneInfo> AppDelegate::loadLofi(const Defaults& defaults, const LofiCatalogue& catalogue)
{
    if (!defaults.has(lofiSceneKey) && !defaults.has(roomSceneKey))
        return catalogue.named(QStringLiteral("study"));
    if (const auto id = defaults.stringValue(lofiSceneKey))
        return catalogue.named(*id);
    return std::nullopt;
}

// ---------------------------------------------------------------- launch and shutdown

void AppDelegate::applicationDidFinishLaunching()
{
    // The main menu belongs to the welcome tour's window and is made with it.
    setupStatusItem();
    start();
    if (arguments_.contains(QStringLiteral("--show-welcome")))
        showWelcome();
}

void AppDelegate::setupStatusItem()
{
    lastLitState_ = model_.lit;
    if (!makeStatusItem_)
        return;
    QPointer<AppDelegate> self(this);
    statusItem_ = std::make_unique<StatusItem>([self](QMenu& menu) {
        if (self)
            StatusMenuView::fill(menu, buildStatusMenu(self->menuState()), self->menuActions_);
    });
    // Without a tray, the stand-in window opens where the user last moved it.
    statusItem_->setPlaceStore({[self]() -> std::optional<QPoint> {
                                    if (!self)
                                        return std::nullopt;
                                    const auto x = self->defaults_.doubleValue(QStringLiteral("statusWindowX"));
                                    const auto y = self->defaults_.doubleValue(QStringLiteral("statusWindowY"));
                                    if (!x || !y)
                                        return std::nullopt;
                                    return QPoint(int(std::lround(*x)), int(std::lround(*y)));
                                },
                                [self](QPoint at) {
                                    if (!self)
                                        return;
                                    self->defaults_.setDouble(QStringLiteral("statusWindowX"), at.x());
                                    self->defaults_.setDouble(QStringLiteral("statusWindowY"), at.y());
                                }});
    // The tray's coming and going, told by the X server: no look every few seconds. A second
    // look a moment later catches a tray still setting itself up.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        trayWatch_ = std::make_unique<SelectionWatch>(SelectionWatch::trayName());
        if (trayWatch_->isWatching()) {
            StatusItem* item = statusItem_.get();
            connect(trayWatch_.get(), &SelectionWatch::ownerChanged, item, [item] {
                item->checkTray();
                QTimer::singleShot(1000, item, &StatusItem::checkTray);
            });
            statusItem_->setTrayWatched(true);
        }
    }
    updateStatusIcon();
    statusItem_->show();
}

void AppDelegate::start()
{
    if (started_)
        return;
    started_ = true;

    model_.load();
    buildOverlays();
    tolvek_ = makeFireplace_(model_, *audio_);
    if (tolvek_) {
        tolvek_->watchCompositor(events_.get());
        tolvek_->restorePosition();
    }
    applyMode(false);
    lastLitState_ = model_.lit;
    updateStatusIcon();

    observeScreens();
    connect(events_.get(), &DesktopEvents::workspaceChanged, this, [this] {
        // For a moment windows that vanish with the old workspace keep their snow.
        for (OverlaySlot& slot : overlays_)
            slot.window->startSpaceGrace(1.5);
    });
    connect(events_.get(), &DesktopEvents::compositingChanged, this, [this](bool active) {
        if (tolvek_)
            tolvek_->setCompositing(active);
    });
    // The update controller, only for an installed program built with a feed.
    Updates::shared().quit = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->terminate();
    };
    Updates::shared().startController();
    connect(events_.get(), &DesktopEvents::leftMouseDown, this, [this](QPointF at) { desktopMouse(true, at); });
    connect(events_.get(), &DesktopEvents::leftMouseUp, this, [this](QPointF at) { desktopMouse(false, at); });
    events_->setMouseMonitorEnabled(true);
    connect(events_.get(), &DesktopEvents::pointerChanged, this, &AppDelegate::pointerChanged);
    // Input to the program's own windows (its menus, the fireplace) makes the tick brisk.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(this);

    tickTimer_.start();
    armSave();
    setPollRate(PollRules::idleHz);
    tick();
}

void AppDelegate::observeScreens()
{
    if (!followScreens_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, &screensSettle_, qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screensSettle_.start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, &screensSettle_, qOverload<>(&QTimer::start));
    connect(qApp, &QGuiApplication::primaryScreenChanged, &screensSettle_, qOverload<>(&QTimer::start));
}

void AppDelegate::buildOverlays()
{
    for (OverlaySlot& slot : overlays_)
        slot.window->orderOut();
    overlays_.clear();
    // A new overlay gets the watchdog's grace to draw its first frame.
    const double now = media_.now();
    for (const ScreenInfo& screen : screens())
        if (std::shared_ptr<ScreenOverlay> window = overlayFactory_->make(screen))
            overlays_.push_back({std::move(window), now});
    QPointer<AppDelegate> self(this);
    for (OverlaySlot& slot : overlays_) {
        slot.window->orderFront();
        std::weak_ptr<ScreenOverlay> weak = slot.window;
        slot.window->setFireCallbacks(
            [self](float radius, bool lit) {
                if (self)
                    self->snowballInFire(radius, lit);
            },
            [self, weak](QPointF viewPoint) {
                const std::shared_ptr<ScreenOverlay> window = weak.lock();
                return !self || !window || self->fireVisible(*window, viewPoint);
            });
    }
}

void AppDelegate::screensChanged()
{
    buildOverlays();
    if (tolvek_)
        tolvek_->restorePosition();
    applyMode(true);
}

void AppDelegate::showWelcome()
{
    // While the tour is open the program is an ordinary application: the tour's window
    // has a taskbar entry and carries the main menu. Closing it leaves only the desktop
    // windows, which stay out of the taskbar.
    if (!welcome_) {
        QPointer<AppDelegate> self(this);
        welcome_ = std::make_unique<WelcomeWindowController>();
        welcome_->setMenuBar(MainMenu::build(welcome_->window(), [self] {
            if (self)
                self->terminate();
        }));
        welcome_->onClose = [self] {
            // Later, never inside the window's own closing; a tour reopened meanwhile stays.
            QTimer::singleShot(0, [self] {
                if (self && self->welcome_ && !self->welcome_->window()->isVisible())
                    self->welcome_.reset();
            });
        };
    }
    welcome_->show();
}

void AppDelegate::openTour()
{
    // An open tour comes to the front and goes back to its first page.
    showWelcome();
    if (welcome_)
        welcome_->model().go(0);
}

void AppDelegate::applicationWillTerminate()
{
    // A termination before start() ran writes nothing.
    if (!started_ || terminated_)
        return;
    terminated_ = true;
    Updates::shared().applicationWillTerminate();
    wallpaper_->putBackTheirs();
    model_.save();
    if (tolvek_)
        tolvek_->savePosition();
    // A session that ends may not wait for the batched write.
    defaults_.sync();
}

void AppDelegate::terminate()
{
    applicationWillTerminate();
    // exit(), not quit(): quit() first asks every window to close, and the status item's
    // window without a tray refuses (it only minimises), which would cancel the quit.
    QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- desktop modes

bool AppDelegate::roomEnabled() const
{
    // Where room windows cannot be made (no window system), the room counts as not enabled,
    // as if no room had loaded: the fireplace window shows, and the season, the menu and the
    // glass follow the fireplace. The user's room and "roomOn" stay stored.
    return !lofiSpec_ && roomScene_ && defaults_.boolValue(roomOnKey).value_or(true) && roomFactory_->available();
}

Season AppDelegate::season() const
{
    if (!room_ || !roomScene_)
        return Season::winter;
    return roomScene_->season();
}

QString AppDelegate::timeOfDay()
{
    const double now = media_.now();
    if (now - sunCheckedAt_ > TickRules::sunCheckSeconds) {
        sunCheckedAt_ = now;
        sunTime_ = wallpaper_->currentVariant();
    }
    if (!roomScene_)
        return QStringLiteral("day");
    return roomScene_->bestTime(defaults_.stringValue(roomTimeKey).value_or(sunTime_));
}

void AppDelegate::updateRoomTime(bool force)
{
    if (!room_)
        return;
    const double now = media_.now();
    if (!force && now - lastTimeCheck_ <= TickRules::sunCheckSeconds)
        return;
    lastTimeCheck_ = now;
    room_->showTime(defaults_.stringValue(roomTimeKey).value_or(wallpaper_->currentVariant()));
    matchDesktopPicture();
}

void AppDelegate::matchDesktopPicture()
{
    if (!room_ || !roomScene_)
        return;
    const QString file = roomScene_->name() + QLatin1Char('-') + timeOfDay() + QLatin1Char('-')
                         + (model_.lit ? QStringLiteral("lit") : QStringLiteral("cold")) + QStringLiteral(".jpg");
    // No fallback from the lit painting to the cold one: without it the picture stays.
    if (const auto path = roomScene_->existing(file))
        wallpaper_->showRoom(*path);
}

void AppDelegate::updateStatusIcon()
{
    if (statusItem_)
        statusItem_->setSymbol(statusIconFor(lofiSpec_.has_value(), model_.lit));
}

void AppDelegate::applyMode(bool rebuild)
{
    const std::vector<ScreenInfo> screenList = screens();

    // The lofi window stays only when it already shows the chosen scene and nothing is rebuilt.
    if (lofiWindow_ && (rebuild || !lofiSpec_ || lofiWindow_->sceneId() != lofiSpec_->id)) {
        lofiWindow_->orderOut();
        lofiWindow_.reset();
    }
    if (lofiSpec_ && !lofiWindow_ && !screenList.empty()) {
        lofiWindow_ = lofiCatalogue_->makeWindow(screenList.front(), *lofiSpec_);
        if (lofiWindow_) {
            lofiWindow_->orderFront();
            lofiAudio_->setScene(lofiSpec_, lofiWindow_.get());
            lofiAudio_->refresh();
            if (const auto still = lofiCatalogue_->stillPicture(lofiSpec_->id))
                wallpaper_->showRoom(*still);
        } else {
            // A scene whose painting is missing or damaged cannot be shown. Rather than leave the
            // previous scene's sound and picture over an empty desktop, the desktop is
            // dressed as if no scene were chosen: the room, else the fireplace window.
            // The stored choice stays, for when the painting is back.
            log(QStringLiteral("Velmora: the lofi scene %1 cannot be shown (%2)")
                    .arg(lofiSpec_->id, lofiCatalogue_->whyNoWindow(lofiSpec_->id)));
            lofiSpec_.reset();
        }
    }
    if (!lofiSpec_) {
        lofiAudio_->setScene(std::nullopt, nullptr);
        lofiAudio_->refresh();
    }

    const bool enabled = roomEnabled();
    if (room_ && (rebuild || !enabled)) {
        room_->orderOut();
        room_.reset();
    }
    if (enabled && !room_ && roomScene_ && !screenList.empty()) {
        room_ = roomFactory_->make(screenList.front(), roomScene_, model_, *audio_);
        if (room_) {
            updateRoomTime(true);
            room_->orderFront();
        }
    }

    // The fireplace window shows whenever neither a room nor a lofi scene is on the
    // desktop, also when their windows could not be made, so the desktop is never left bare.
    const bool dressed = room_ || lofiWindow_;
    if (tolvek_) {
        if (dressed) {
            tolvek_->orderOut();
        } else {
            tolvek_->orderFront();
        }
        tolvek_->setPaused(dressed);
    }
    if (!dressed)
        wallpaper_->putBackTheirs();
    updateStatusIcon();
}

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
    if (TickRules::windowListNeeded(roomSeen, bool(lofiWindow_), anySnow)) {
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
    activity.windowList = TickRules::windowListNeeded(roomSeen, bool(lofiWindow_), anySnow);
    activity.overlaysBusy = std::any_of(overlays_.begin(), overlays_.end(), [](const OverlaySlot& slot) {
        const ScreenOverlay& v = *slot.window;
        return !v.isPaused() || v.snowActive() || v.hasWipes() || v.ballsOrSteam();
    });
    activity.dragging = (room_ && room_->isDragging()) || (tolvek_ && tolvek_->isDragging());
    activity.audio = audio_->isRunning();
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
            TickRules::overlayDrawVerdict(busy, v.isPaused(), now, v.lastDraw(), slot.lastWake, slot.lastRestart);
        switch (verdict.action) {
        case TickRules::OverlayDrawAction::none:
            break;
        case TickRules::OverlayDrawAction::unpause:
            v.setPaused(false);
            slot.lastWake = now;
            break;
        case TickRules::OverlayDrawAction::restart:
            if (verdict.log)
                log(QStringLiteral("Velmora: the screen overlay stopped drawing, restarting it"));
            v.setPaused(true);
            v.setPaused(false);
            v.drawOnce();
            slot.lastWake = now;
            slot.lastRestart = now;
            break;
        case TickRules::OverlayDrawAction::clearAndPause:
            v.drawOnce();
            v.setPaused(true);
            break;
        }
    }
}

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

// ---------------------------------------------------------------- the status menu

MenuState AppDelegate::menuState()
{
    MenuState s;
    if (lofiSpec_)
        s.lofi = MenuLofiScene::read(*lofiSpec_, defaults_);
    s.lofiSoundEnabled = lofiAudio_->enabled();
    for (const LofiSceneInfo& scene : lofiCatalogue_->all())
        s.lofiCatalog.push_back({scene.id, scene.title, scene.style});

    s.fire = MenuState::Fire::of(model_);
    s.fireSoundEnabled = audio_->enabled();
    s.fireLevel = audio_->fireLevel();
    s.ambienceEnabled = audio_->ambienceEnabled();
    s.ambienceLevel = audio_->ambienceLevel();

    s.roomEnabled = roomEnabled();
    if (roomScene_) {
        s.roomName = roomScene_->name();
        s.roomSeason = roomScene_->season();
        s.roomHasAmbience = roomScene_->ambience(timeOfDay()).has_value() || roomScene_->layout().ambience.has_value();
        for (const QString& time : roomScene_->times())
            s.roomTimes.push_back(time);
    }
    s.roomTime = defaults_.stringValue(roomTimeKey);
    // The rooms are read afresh at each opening; one that does not load is left out.
    for (const auto& [id, title] : sceneNames)
        if (const auto scene = loadRoom_(QString::fromUtf8(id), nullptr))
            s.rooms.push_back({scene->name(), QString::fromUtf8(title), scene->season()});

    s.snowEnabled = snowEnabled_;
    s.snowAmount = snowAmount_;
    s.wallpaperOn = defaults_.boolValue(QStringLiteral("wallpaperOn")).value_or(false);
    s.burnToTrash = defaults_.boolValue(QStringLiteral("burnToTrash"));

    const Updates& updates = Updates::shared();
    s.waitingUpdate = updates.waiting;
    s.hasUpdater = hasUpdater();
    s.canCheckForUpdates = updates.canCheckForUpdates();
    s.checksAutomatically = updates.automaticallyChecks();
    return s;
}

bool AppDelegate::hasUpdater() const { return Updates::shared().controller() != nullptr; }
bool AppDelegate::automaticUpdateChecks() const { return Updates::shared().automaticallyChecks(); }
void AppDelegate::setAutomaticUpdateChecks(bool on) { Updates::shared().setAutomaticallyChecks(on); }
void AppDelegate::checkForUpdates() { Updates::shared().checkNow(); }

bool AppDelegate::chooseLofiScene(const QString& id)
{
    auto scene = lofiCatalogue_->named(id);
    if (!scene)
        return false;
    lofiSpec_ = std::move(scene);
    return true;
}

void AppDelegate::applyLofiEffects()
{
    if (lofiWindow_)
        lofiWindow_->applyEffects();
}

bool AppDelegate::lofiSoundEnabled() const { return lofiAudio_->enabled(); }
void AppDelegate::setLofiSoundEnabled(bool enabled) { lofiAudio_->setEnabled(enabled); }
void AppDelegate::refreshLofiSound() { lofiAudio_->refresh(); }

std::shared_ptr<const RoomScene> AppDelegate::loadRoomToShow(const QString& name)
{
    QString error;
    auto scene = loadRoom_(name, &error);
    if (!scene) {
        log_(QStringLiteral("Velmora: the room %1 cannot be shown (%2)")
                 .arg(name, error.isEmpty() ? QStringLiteral("it does not load") : error));
        return nullptr;
    }
    // Left out as if missing: the room shows at the other times of day.
    for (const QString& damaged : scene->damagedPaintings())
        log_(QStringLiteral("Velmora: a painting of the room %1 cannot be read and is left out: %2").arg(name, damaged));
    return scene;
}

std::optional<QString> AppDelegate::roomName() const
{
    return roomScene_ ? std::optional(roomScene_->name()) : std::nullopt;
}

bool AppDelegate::chooseRoom(const QString& id)
{
    if (!RoomScene::isSafeName(id))
        return false;
    auto scene = loadRoomToShow(id);
    if (!scene)
        return false;
    roomScene_ = std::move(scene);
    lofiSpec_.reset();
    return true;
}

void AppDelegate::restoreWallpapers() { wallpaper_->restoreOriginals(); }

void AppDelegate::resetFireplacePosition()
{
    if (tolvek_)
        tolvek_->placeDefault();
}

bool AppDelegate::fireSoundEnabled() const { return audio_->enabled(); }
void AppDelegate::setFireSoundEnabled(bool enabled) { audio_->setEnabled(enabled); }
bool AppDelegate::ambienceEnabled() const { return audio_->ambienceEnabled(); }
void AppDelegate::setAmbienceEnabled(bool enabled) { audio_->setAmbienceEnabled(enabled); }
void AppDelegate::updateFireSound() { audio_->update(); }

void AppDelegate::playFireSound(FireSound sound)
{
    switch (sound) {
    case FireSound::thunk: audio_->thunk(); break;
    case FireSound::whoosh: audio_->whoosh(); break;
    case FireSound::fizzle: audio_->fizzle(); break;
    }
}

void AppDelegate::setFireLevel(float level) { audio_->setFireLevel(level); }
void AppDelegate::setAmbienceLevel(float level) { audio_->setAmbienceLevel(level); }
