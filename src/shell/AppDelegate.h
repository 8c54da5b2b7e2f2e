#pragma once

#include "platform/Power.h"
#include "platform/x11/Pointer.h"
#include "shell/DesktopParts.h"
#include "shell/MenuActions.h"
#include "shell/PollRules.h"
#include "shell/TickRules.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class Defaults;
class DesktopEvents;
class FireAudio;
class FireModel;
class PowerSource;
class RoomScene;
class SelectionWatch;
class StatusItem;
class WallpaperManager;
class WelcomeWindowController;
class WindowListSource;

// Everything the controller works with from outside. An empty member takes the real thing
// (the standard settings, the shared fire, the system's clocks, screens, pointer, window
// list, power, desktop events and desktop pictures, the installed rooms, the process's
// environment); tests hand in doubles.
struct AppServices {
    Defaults* defaults = nullptr;
    FireModel* fire = nullptr;
    const Clock* media = nullptr;
    std::unique_ptr<FireAudio> audio;
    std::unique_ptr<WallpaperManager> wallpaper;
    std::function<std::vector<ScreenInfo>()> screens;
    Pointer* pointer = nullptr;
    WindowListSource* windowList = nullptr;
    PowerSource* power = nullptr;
    std::unique_ptr<DesktopEvents> events;
    // Loads a room; when it does not load, says why in *error (when given).
    std::function<std::shared_ptr<const RoomScene>(const QString& name, QString* error)> loadRoom;
    std::function<std::unique_ptr<FireplacePanel>(FireModel&, FireAudio&)> makeFireplace;
    std::unique_ptr<RoomDeskFactory> rooms;
    std::unique_ptr<OverlayFactory> overlays;
    std::unique_ptr<LofiCatalogue> lofi;
    std::unique_ptr<LofiSoundEngine> lofiSound;
    CoverageTest covers;
    std::optional<QProcessEnvironment> environment;
    std::optional<QStringList> arguments;
    // Where the watchdog's and the debug lines go (Log::error).
    std::function<void(const QString&)> log;
    // Make the status item at launch (tests of the loop go without one).
    bool statusItem = true;
    // Follow the platform's screens and their changes.
    bool observeScreens = true;
};

// The application controller: owner of every long-lived object (the fire's sound, the
// desktop-picture manager, the status item, the overlays, the fireplace window, the room
// and lofi windows, the timers), entered only by the platform (launch, termination, the
// two timers, the screen and workspace observers, the desktop mouse monitor) and by the
// callbacks it hands out, which hold it weakly. There is one per program run.
class AppDelegate : public QObject, public MenuHost {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    explicit AppDelegate(AppServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The eight rooms of the room menu, (id, title) in menu order.
    static const std::array<std::pair<const char*, const char*>, 8> sceneNames;

    // The lofi scene at launch: "study" on the very first run (neither "lofiScene" nor
    // "roomScene" stored), else the stored "lofiScene" when the catalogue has it.
    static std::optional<LofiSceneInfo> loadLofi(const Defaults& defaults, const LofiCatalogue& catalogue);

    // Application callbacks.
    void applicationDidFinishLaunching();
    // Puts the user's desktop pictures back, saves the fire and the panel's place (once,
    // and only after start()).
    void applicationWillTerminate();
    // Quit: the one way out, also for termination signals and session end.
    void terminate();

    // Attaches the program to the desktop; runs once. The scene's or room's window first;
    // the rest once it shows its first picture (or after launchWaitMs without one).
    void start();
    bool started() const { return started_; }
    // Everything after the first picture has started too.
    bool launched() const { return launched_; }
    static constexpr int launchWaitMs = 4000;
    void buildOverlays();
    void screensChanged();
    void showWelcome();

    // The desktop mode (lofi scene, room wallpaper or fireplace window).
    void applyMode(bool rebuild) override;
    Season season() const;
    QString timeOfDay();
    bool roomEnabled() const override;
    void updateRoomTime(bool force) override;
    void matchDesktopPicture();
    void updateStatusIcon();

    // The loop (entered by the two timers).
    void tick();
    void pollMouse();
    void setPollRate(double hz);
    double pollHz() const { return pollHz_; }
    int pollIntervalMs() const { return pollTimer_.interval(); }
    bool pollTimerActive() const { return pollTimer_.isActive(); }
    bool tickTimerActive() const { return tickTimer_.isActive(); }
    int tickIntervalMs() const { return tickTimer_.interval(); }
    Qt::TimerType tickTimerType() const { return tickTimer_.timerType(); }
    // Milliseconds until the periodic save's own timer fires; -1 when it is not armed.
    int saveTimerRemainingMs() const { return saveTimer_.remainingTime(); }
    // The tick runs slowly: nothing moves and the user has not done anything lately.
    bool tickIdle() const { return tickIdle_; }
    // The pointer moved, a button or Control changed (X input events): the poll resumes
    // and the tick is brisk again.
    void pointerChanged();

    // A left press or release that reached the desktop or another program.
    void desktopMouse(bool down, QPointF global);
    // A snowball reached the fire.
    void snowballInFire(float radius, bool lit);
    // The fire's rectangle for an overlay (its view points), while the overlay shows snow.
    std::optional<QRectF> fireTarget(const ScreenOverlay& overlay) const;
    // The fire's glow centre, global coordinates.
    QPointF fireOnScreen() const;
    // Whether a view point of the fire on an overlay is seen (not covered by a window).
    bool fireVisible(const ScreenOverlay& overlay, QPointF viewPoint);
    // The first overlay whose frame holds a global point.
    ScreenOverlay* overlay(QPointF global) const;

    // What the status menu shows, read at each opening.
    MenuState menuState();

    // Inspection (tests, the benchmark).
    FireModel& model() const { return model_; }
    FireAudio& audio() const { return *audio_; }
    WallpaperManager& wallpaper() const { return *wallpaper_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    FireplacePanel* tolvek() const { return tolvek_.get(); }
    RoomDesk* room() const { return room_.get(); }
    LofiDesk* lofiWindow() const { return lofiWindow_.get(); }
    WelcomeWindowController* welcome() const { return welcome_.get(); }
    const std::shared_ptr<const RoomScene>& roomScene() const { return roomScene_; }
    const std::optional<LofiSceneInfo>& lofiSpec() const { return lofiSpec_; }
    std::vector<ScreenOverlay*> overlays() const;
    PowerMode power() const { return power_; }
    bool roomCovered() const { return roomCovered_; }
    bool lofiCovered() const { return lofiCovered_; }
    double snowAmount() const { return snowAmount_; }
    std::optional<int> dbgRoomFPS();
    std::optional<int> dbgOverlayFPS();

    // MenuHost
    std::optional<LofiSceneInfo> lofiScene() const override { return lofiSpec_; }
    bool chooseLofiScene(const QString& id) override;
    void applyLofiEffects() override;
    bool lofiSoundEnabled() const override;
    void setLofiSoundEnabled(bool enabled) override;
    void refreshLofiSound() override;
    std::optional<QString> roomName() const override;
    bool chooseRoom(const QString& id) override;
    void restoreWallpapers() override;
    void resetFireplacePosition() override;
    bool snowEnabled() const override { return snowEnabled_; }
    void setSnowEnabled(bool enabled) override { snowEnabled_ = enabled; }
    void setSnowAmount(double amount) override { snowAmount_ = amount; }
    bool fireSoundEnabled() const override;
    void setFireSoundEnabled(bool enabled) override;
    bool ambienceEnabled() const override;
    void setAmbienceEnabled(bool enabled) override;
    void updateFireSound() override;
    void playFireSound(FireSound sound) override;
    void setFireLevel(float level) override;
    void setAmbienceLevel(float level) override;
    bool hasUpdater() const override;
    bool automaticUpdateChecks() const override;
    void setAutomaticUpdateChecks(bool on) override;
    void checkForUpdates() override;
    void openTour() override;
    void quit() override { terminate(); }

private:
    struct OverlaySlot {
        std::shared_ptr<ScreenOverlay> window;
        TickRules::OverlayWatch watch;
    };

    void setupStatusItem();
    void finishStarting();
    void observeScreens();
    std::vector<ScreenInfo> screens() const { return screens_(); }
    std::optional<ScreenInfo> screenOf(const QRectF& frame) const;
    double firstScreenHeight(const QRectF& fallback) const;
    std::optional<QRectF> fireRect() const;
    void tickOverlays(double now, double dt, double level, double glowBase, QPointF firePoint,
                      const std::optional<std::vector<WindowInfo>>& list);
    void log(const QString& line) const { log_(line); }
    // The poll stops where X input events say when to resume (see PollRules::keepPolling).
    void settlePoll(const PollRules::PollActivity& activity);
    void wakePoll();
    void wakeTick();
    // The periodic save, from the tick or from its own timer, and that timer's next arming.
    void periodicSave();
    void armSave();
    void setTickIdle(bool idle);
    void noteInput();
    // The pointer for the tick: the poll's last reading while the poll rests (nothing has
    // changed since), else read now.
    PointerState pointerNow();
    // What the poll's decisions depend on besides the pointer: a change makes it poll again.
    std::uint64_t pollInputsDigest() const;
    // Whether anything shown follows the pointer where it merely stands: the fireplace
    // window, a room that is seen, snow under it, a ball in hand.
    bool pointerShows() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Declaration order is construction order: the engines and the fire first.
    Defaults& defaults_;
    FireModel& model_;
    const Clock& media_;
    std::unique_ptr<FireAudio> audio_;
    std::unique_ptr<LofiCatalogue> lofiCatalogue_;
    std::unique_ptr<LofiSoundEngine> lofiAudio_;
    std::unique_ptr<WallpaperManager> wallpaper_;
    std::function<std::vector<ScreenInfo>()> screens_;
    Pointer& pointer_;
    WindowListSource& windowList_;
    PowerSource& powerSource_;
    std::unique_ptr<DesktopEvents> events_;
    std::function<std::shared_ptr<const RoomScene>(const QString&, QString*)> loadRoom_;
    // Loads a room to show it: what keeps it, or some of its paintings, from showing is logged.
    std::shared_ptr<const RoomScene> loadRoomToShow(const QString& name);
    std::function<std::unique_ptr<FireplacePanel>(FireModel&, FireAudio&)> makeFireplace_;
    std::unique_ptr<RoomDeskFactory> roomFactory_;
    std::unique_ptr<OverlayFactory> overlayFactory_;
    CoverageTest covers_;
    std::function<void(const QString&)> log_;
    QStringList arguments_;
    bool makeStatusItem_ = true;
    bool followScreens_ = true;

    MenuActions menuActions_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<SelectionWatch> trayWatch_;
    std::vector<OverlaySlot> overlays_;
    std::unique_ptr<FireplacePanel> tolvek_;
    QString sunTime_ = QStringLiteral("day");
    double sunCheckedAt_ = -1000;
    std::shared_ptr<const RoomScene> roomScene_;
    std::unique_ptr<RoomDesk> room_;
    std::optional<LofiSceneInfo> lofiSpec_;
    std::unique_ptr<LofiDesk> lofiWindow_;
    bool lofiCovered_ = false;
    double lastTimeCheck_ = 0;
    bool snowEnabled_ = true;
    double snowAmount_ = 1.0;
    QTimer tickTimer_;
    QTimer saveTimer_;
    double lastWindowFetch_ = 0;
    QProcessEnvironment env_;
    std::optional<std::optional<int>> dbgRoomFPS_;
    std::optional<std::optional<int>> dbgOverlayFPS_;
    QTimer pollTimer_;
    double pollHz_ = 0;
    bool tickIdle_ = false;
    double lastInput_ = -1e9;
    double lastPointerLook_ = -1e9;
    std::uint64_t pollInputs_ = 0;
    bool roomCovered_ = false;
    PowerMode power_ = PowerMode::full;
    double lastPowerCheck_ = 0;
    double lastTick_ = 0;
    double lastSave_ = 0;
    std::optional<QPointF> lastMouse_;
    std::optional<PointerState> lastPointer_;
    double lastWipe_ = 0;
    bool lastLitState_ = false;
    PollRules::ClickPoke click_;
    bool started_ = false;
    bool launched_ = false;
    bool statusItemWanted_ = false;
    bool terminated_ = false;
    QTimer screensSettle_;
    std::unique_ptr<WelcomeWindowController> welcome_;
};
