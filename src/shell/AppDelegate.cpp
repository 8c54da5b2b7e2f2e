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
    // The main menu belongs to the welcome tour's window and is made with it. The status
    // item comes with the rest of the start, once the desktop shows its picture.
    statusItemWanted_ = true;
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
    // The scene or the room first: a new user looks at an empty desktop until its still
    // shows, and everything else (the status item, the overlays, the fireplace window, the
    // desktop picture, the timers) can wait until it does.
    applyMode(false);
    QPointer<AppDelegate> self(this);
    const auto finish = [self] {
        if (self)
            self->finishStarting();
    };
    if (lofiWindow_)
        lofiWindow_->afterFirstPicture(finish);
    else if (room_)
        room_->afterFirstPicture(finish);
    else
        finishStarting();
    // Should the window go before it shows anything (it never calls back), all the same.
    if (!launched_)
        QTimer::singleShot(launchWaitMs, this, finish);
}

void AppDelegate::finishStarting()
{
    if (launched_ || terminated_)
        return;
    launched_ = true;
    if (statusItemWanted_)
        setupStatusItem();
    buildOverlays();
    tolvek_ = makeFireplace_(model_, *audio_);
    if (tolvek_) {
        tolvek_->watchCompositor(events_.get());
        tolvek_->restorePosition();
    }
    // Now the fireplace window too (shown only when neither a scene nor a room is), and
    // the room's desktop picture.
    applyMode(false);
    matchDesktopPicture();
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
    // Not before the room's first picture: decoding and scaling the painting into the root
    // window's pixmap would hold it back.
    if (!room_ || !roomScene_ || !launched_)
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
            // Hidden, the scene needs no window list and the tick may rest; seen again, the
            // next tick comes at once and brings the scene's full frame rate back.
            lofiWindow_->onOcclusionChanged([this] { wakeTick(); });
            // The scene's sound follows the flags of its script, which a window that shows
            // its painting first makes after that picture; the sound starts then.
            LofiDesk* playing = lofiWindow_.get();
            lofiWindow_->afterScriptMade([this, playing] {
                if (lofiWindow_.get() != playing || !lofiSpec_)
                    return;
                lofiAudio_->setScene(lofiSpec_, playing);
                lofiAudio_->refresh();
            });
            // The desktop picture once the scene shows: making it (the picture decoded and
            // scaled into the root window's pixmap) would hold the first picture back.
            if (const auto still = lofiCatalogue_->stillPicture(lofiSpec_->id)) {
                LofiDesk* shown = lofiWindow_.get();
                lofiWindow_->afterFirstFrame([this, shown, picture = *still] {
                    if (lofiWindow_.get() == shown)
                        wallpaper_->showRoom(picture);
                });
            }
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
