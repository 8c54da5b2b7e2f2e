/*
 * Puts a real AppDelegate on top of fakes, so a test can set what the controller sees and read
 * back what it did. ControllerRig::make() fills an AppServices: factories and sound engines are
 * moved in, with plain pointers kept in the rig, while clocks, settings, pointer, window list and
 * power source stay rig members and are lent by address. The window factories build fake desks and
 * overlays when asked and remember them for the test. Fakes that log share one CallLog, so the
 * order of calls to different windows can be checked. Switches such as withRooms are read inside
 * make() and must be set before it.
 */
#pragma once
// Test doubles of the controller's desktop parts and a rig that builds an AppDelegate on
// them: clocks moved by hand, a fixed screen, a pointer, a window list and a power source
// set by hand, desktop pictures in memory, a fire sound on the null device.

#include "MenuTestSupport.h"
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "lofiaudio/LofiAudio.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Power.h"
#include "platform/audio/AudioDevice.h"
#include "platform/desktoppicture/DesktopPicture.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/WindowList.h"
#include "room/RoomScene.h"
#include "room/WallpaperManager.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopParts.h"
#include "shell/LofiScenes.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every call a fake receives, in order, shared by all fakes of a rig.
using CallLog = std::vector<std::string>;
// What waits for a desktop window's first picture, held until a test lets it show.
using PictureWaiters = std::vector<std::function<void()>>;

// Showing, hiding and the position calls go into the log. The other setters only leave their last
// value in a field, so their order against other calls cannot be checked.
class FakeFireplace final : public FireplacePanel {
public:
    explicit FakeFireplace(CallLog& log) : log_(log) {}
    QRectF frame() const override { return frameRect; }
    bool isVisible() const override { return visible; }
    void orderFront() override { visible = true; log_.push_back("fireplace.front"); }
    void orderOut() override { visible = false; log_.push_back("fireplace.out"); }
    bool isDragging() const override { return dragging; }
    void setHover(PollRules::Hit hit) override { hover = hit; }
    bool ignoresMouse() const override { return ignores; }
    // Writes are counted even when the value stays the same, which shows whether the controller
    // writes on a change or at every tick.
    void setIgnoresMouse(bool value) override { ignores = value; ++ignoreWrites; }
    bool isPaused() const override { return paused; }
    void setPaused(bool value) override { paused = value; }
    void setCold(float value) override { cold = value; }
    void restorePosition() override { log_.push_back("fireplace.restorePosition"); }
    void savePosition() override { log_.push_back("fireplace.savePosition"); }
    void placeDefault() override { log_.push_back("fireplace.placeDefault"); }
    void setCompositing(bool active) override { compositing = active; }

    QRectF frameRect{1000, 300, 260, 200};
    bool visible = false;
    bool dragging = false;
    PollRules::Hit hover = PollRules::Hit::none;
    bool ignores = true;
    int ignoreWrites = 0;
    bool paused = false;
    // Stays at -1 until the first setCold(), so a test can tell no call at all from a cold of 0.
    float cold = -1;
    bool compositing = true;

private:
    CallLog& log_;
};

class FakeRoomDesk final : public RoomDesk {
public:
    FakeRoomDesk(CallLog& log, QRectF frame) : frameRect(frame), log_(log) {}
    QRectF frame() const override { return frameRect; }
    bool isVisible() const override { return visible; }
    // Logs only. Unlike the fireplace fake, visible keeps what the test set, so isVisible() does
    // not follow the front and out calls.
    void orderFront() override { log_.push_back("room.front"); }
    void orderOut() override { log_.push_back("room.out"); }
    // The firebox is asked first and would win where the rectangles overlap. With the defaults
    // they lie apart: (850, 700) is in the firebox and gives fire, (400, 900) is in the basket and
    // gives pile, (5, 5) gives none.
    PollRules::Hit hitKind(QPointF p) const override
    {
        if (firebox.contains(p))
            return PollRules::Hit::fire;
        if (basket.contains(p))
            return PollRules::Hit::pile;
        return PollRules::Hit::none;
    }
    bool isDragging() const override { return dragging; }
    void setHover(PollRules::Hit hit) override { hover = hit; }
    bool hotspotIgnoresMouse() const override { return hotspotIgnores; }
    bool isFileDragOver() const override { return fileDragOver; }
    void endFileDrag() override { fileDragOver = false; }
    void setHotspotIgnoresMouse(bool value) override { hotspotIgnores = value; }
    void poke() override { ++pokes; }
    void showTime(const QString& time) override { times.push_back(time); }
    bool isAnimating() const override { return animating; }
    // Names the firebox whether or not animating is set, so a caller that cares must ask
    // isAnimating() as well.
    std::vector<QRectF> animatedRects() const override { return {firebox}; }
    QRectF fireboxRect() const override { return firebox; }
    bool isPaused() const override { return paused; }
    void setPaused(bool value) override
    {
        paused = value;
        ++pauseWrites;
    }
    int preferredFramesPerSecond() const override { return fps; }
    void setPreferredFramesPerSecond(int value) override
    {
        fps = value;
        ++fpsWrites;
    }
    // With nothing holding it, the callback runs before this returns, so the caller must be ready
    // to be called back inside its own call. With held set it is only stored, and this class never
    // runs it: the test does.
    void afterFirstPicture(std::function<void()> then) override
    {
        if (held)
            held->push_back(std::move(then));
        else
            then();
    }

    PictureWaiters* held = nullptr; // the first picture shows at once without
    QRectF frameRect;
    QRectF firebox{800, 600, 300, 200};
    QRectF basket{300, 800, 200, 150};
    bool visible = true;
    bool dragging = false;
    bool animating = true;
    PollRules::Hit hover = PollRules::Hit::none;
    bool hotspotIgnores = true;
    bool fileDragOver = false;
    int pokes = 0;
    std::vector<QString> times;
    bool paused = false;
    int pauseWrites = 0;
    int fps = 60;
    int fpsWrites = 0;

private:
    CallLog& log_;
};

class FakeRoomFactory final : public RoomDeskFactory {
public:
    explicit FakeRoomFactory(CallLog& log) : log_(log) {}
    bool available() const override { return true; }
    // The request is logged before the outcome is decided, so a failed make still leaves its
    // "room.make" entry. On failure the result is null and last keeps pointing at the desk made
    // before.
    std::unique_ptr<RoomDesk> make(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel&,
                                   FireAudio&) override
    {
        log_.push_back("room.make " + scene->name().toStdString());
        if (fails)
            return nullptr;
        auto desk = std::make_unique<FakeRoomDesk>(log_, screen.frame);
        // Copied into the desk at this moment: changing holdPictures later does not reach desks
        // already made.
        desk->held = holdPictures;
        last = desk.get();
        return desk;
    }
    bool fails = false;
    // The newest desk, owned by whoever called make(). Nothing clears this pointer when the desk
    // is destroyed, so use it only while the controller keeps that desk.
    FakeRoomDesk* last = nullptr;
    PictureWaiters* holdPictures = nullptr;

private:
    CallLog& log_;
};

class FakeOverlay final : public ScreenOverlay {
public:
    FakeOverlay(CallLog& log, QRectF frame) : frameRect(frame), log_(log) {}
    QRectF frame() const override { return frameRect; }
    void orderFront() override { log_.push_back("overlay.front"); }
    void orderOut() override { log_.push_back("overlay.out"); }
    bool ignoresMouse() const override { return ignores; }
    void setIgnoresMouse(bool value) override { ignores = value; }
    ScreenEffect effect() const override { return params.effect; }
    // Keeps the newest parameters only. effect() reads them too, so the reported effect changes
    // with each apply().
    void apply(const OverlayParams& p) override
    {
        params = p;
        ++applies;
    }
    void setSurfaces(std::vector<SnowSurface> found) override
    {
        ++surfaceUpdates;
        surfaces = std::move(found);
    }
    bool snowActive() const override { return active; }
    double lastDraw() const override { return drewAt; }
    bool isPaused() const override { return paused; }
    void setPaused(bool value) override
    {
        paused = value;
        log_.push_back(value ? "overlay.pause" : "overlay.unpause");
    }
    // Every request is counted, but lastDraw() moves only when canDraw is true and a clock is
    // attached. With the clock reading 5000 it becomes 5000; without a clock it stays at 0, like
    // an overlay that has not drawn yet.
    void drawOnce() override
    {
        ++draws;
        if (canDraw && clock)
            drewAt = clock->now();
    }
    int preferredFramesPerSecond() const override { return fps; }
    void setPreferredFramesPerSecond(int value) override { fps = value; }
    void setSteadyGlow(bool steady) override { steadyGlow = steady; }
    // Records the stroke and accepts it, but leaves wiped alone. hasWipes() therefore answers what
    // the test set, and clearWipes() likewise only counts.
    bool wipe(QPointF from, QPointF to) override
    {
        wipes.emplace_back(from, to);
        return true;
    }
    void refreeze(double dt, double perSecond) override { lastRefreeze = {dt, perSecond}; }
    void clearWipes() override { ++clears; }
    bool hasWipes() const override { return wiped; }
    bool holdsBall() const override { return held; }
    bool ballsOrSteam() const override { return balls; }
    double snowDepth(QPointF p) const override
    {
        depthAskedAt = p;
        return depth;
    }
    void startSpaceGrace(double seconds) override { grace = seconds; }
    // Keeps both callbacks so that the test can play the overlay's part and call them. They are
    // empty until the controller sets them, and calling an empty std::function throws.
    void setFireCallbacks(std::function<void(float, bool)> fire, std::function<bool(QPointF)> visible) override
    {
        onFire = std::move(fire);
        fireVisible = std::move(visible);
    }

    QRectF frameRect;
    bool ignores = true;
    OverlayParams params;
    int applies = 0;
    int surfaceUpdates = 0;
    std::vector<SnowSurface> surfaces;
    bool active = false;
    double drewAt = 0;
    const Clock* clock = nullptr;  // the rig's media clock, for drawOnce
    bool canDraw = true;
    bool paused = false;
    int draws = 0;
    int fps = 0;
    bool steadyGlow = false;
    std::vector<std::pair<QPointF, QPointF>> wipes;
    std::pair<double, double> lastRefreeze{-1, -1};
    int clears = 0;
    bool wiped = false;
    bool held = false;
    bool balls = false;
    double depth = 0;
    // Mutable because snowDepth() is const and still has to note the point it was asked about.
    mutable QPointF depthAskedAt;
    double grace = 0;
    std::function<void(float, bool)> onFire;
    std::function<bool(QPointF)> fireVisible;

private:
    CallLog& log_;
};

class FakeOverlayFactory final : public OverlayFactory {
public:
    explicit FakeOverlayFactory(CallLog& log) : log_(log) {}
    // The overlay starts without a clock; hookOverlayClocks() attaches one afterwards.
    std::shared_ptr<ScreenOverlay> make(const ScreenInfo& screen) override
    {
        auto overlay = std::make_shared<FakeOverlay>(log_, screen.frame);
        made.push_back(overlay);
        return overlay;
    }
    // Weak, so this list does not keep an overlay alive that the controller has let go; lock()
    // then gives null. Entries stay in the order of making and are not removed, so the size counts
    // overlays ever made.
    std::vector<std::weak_ptr<FakeOverlay>> made;

private:
    CallLog& log_;
};

class FakeLofiDesk final : public LofiDesk {
public:
    FakeLofiDesk(CallLog& log, QString id, QRectF frame) : id_(std::move(id)), frameRect(frame), log_(log) {}
    QString sceneId() const override { return id_; }
    QRectF frame() const override { return frameRect; }
    bool isVisible() const override { return visible; }
    bool isOccluded() const override { return occluded; }
    void onOcclusionChanged(std::function<void()> changed) override { occlusionChanged = std::move(changed); }
    // Other windows come to hide it entirely, or no longer do, as the window system says.
    void setOccluded(bool value)
    {
        // The flag changes before the callback runs, because a listener that asks isOccluded()
        // must get the new answer. The callback also runs when the value is the same as before.
        occluded = value;
        if (occlusionChanged)
            occlusionChanged();
    }
    void orderFront() override { log_.push_back("lofi.front " + id_.toStdString()); }
    void orderOut() override { log_.push_back("lofi.out " + id_.toStdString()); }
    bool isPaused() const override { return paused; }
    void setPaused(bool value) override
    {
        paused = value;
        ++pauseWrites;
    }
    int preferredFramesPerSecond() const override { return fps; }
    void setPreferredFramesPerSecond(int value) override { fps = value; }
    void applyEffects() override { log_.push_back("lofi.applyEffects"); }
    std::shared_ptr<LofiFlags> scriptFlags() const override { return flags; }
    void afterFirstPicture(std::function<void()> then) override
    {
        if (held)
            held->push_back(std::move(then));
        else
            then();
    }
    // Waits on its own list, apart from the first picture, so a test can release the two in either
    // order.
    void afterScriptMade(std::function<void()> then) override
    {
        if (heldScript)
            heldScript->push_back(std::move(then));
        else
            then();
    }

    PictureWaiters* held = nullptr; // the first picture shows at once without
    PictureWaiters* heldScript = nullptr; // the script is made at once without
    QString id_;
    std::shared_ptr<LofiFlags> flags = std::make_shared<LofiFlags>();
    QRectF frameRect;
    bool visible = true;
    bool occluded = false;
    std::function<void()> occlusionChanged;
    bool paused = false;
    int pauseWrites = 0;
    int fps = 60;

private:
    CallLog& log_;
};

class FakeLofiCatalogue final : public LofiCatalogue {
public:
    // The scene "unpainted" is listed like the other two, but makeWindow() refuses it. That gives
    // tests an id which named() accepts and whose window still cannot be made.
    FakeLofiCatalogue(CallLog& log, QString stillPicture) : still_(std::move(stillPicture)), log_(log)
    {
        const LofiSoundInfo vinyl{QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), 0.5f, false};
        scenes = {
            {QStringLiteral("study"), QStringLiteral("Study & Tea"), QStringLiteral("Painted Anime"), {}, {vinyl}},
            {QStringLiteral("alley"), QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime"), {}, {vinyl}},
            {QStringLiteral("unpainted"), QStringLiteral("Lost Painting"), QStringLiteral("Pixel Art"), {}, {vinyl}},
        };
    }
    std::vector<LofiSceneInfo> all() const override { return scenes; }
    std::optional<LofiSceneInfo> named(const QString& id) const override
    {
        for (const LofiSceneInfo& s : scenes)
            if (s.id == id)
                return s;
        return std::nullopt;
    }
    // The same picture for each id, known or not. The result always holds a value, so this fake
    // cannot play a scene that has no still picture.
    std::optional<QString> stillPicture(const QString&) const override { return still_; }
    // Logs first, so the refused "unpainted" scene also leaves a "lofi.make" entry; last then
    // still points at the desk made before.
    std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo& screen, const LofiSceneInfo& scene) override
    {
        log_.push_back("lofi.make " + scene.id.toStdString());
        if (scene.id == QLatin1String("unpainted"))
            return nullptr;
        auto desk = std::make_unique<FakeLofiDesk>(log_, scene.id, screen.frame);
        desk->held = holdPictures;
        desk->heldScript = holdScripts;
        last = desk.get();
        return desk;
    }
    std::vector<LofiSceneInfo> scenes;
    FakeLofiDesk* last = nullptr;
    PictureWaiters* holdPictures = nullptr;
    PictureWaiters* holdScripts = nullptr;

private:
    QString still_;
    CallLog& log_;
};

class FakeLofiSound final : public LofiSoundEngine {
public:
    explicit FakeLofiSound(CallLog& log) : log_(log) {}
    bool enabled() const override { return on; }
    void setEnabled(bool value) override { on = value; }
    // No scene is kept as a null string in playing. The window is only remembered, not owned, so
    // compare flagsFrom with a desk and do not follow it once that desk may be gone.
    void setScene(const std::optional<LofiSceneInfo>& scene, LofiDesk* window) override
    {
        playing = scene ? scene->id : QString();
        flagsFrom = window;
    }
    // The entry ends with the scene's id. With no scene playing it is "lofiSound.refresh " with
    // the space still at its end, which an exact comparison has to include.
    void refresh() override { log_.push_back("lofiSound.refresh " + playing.toStdString()); }
    void update() override { ++updates; }
    bool busy() const override { return fading; }
    bool on = true;
    bool fading = false;
    QString playing;
    LofiDesk* flagsFrom = nullptr;
    int updates = 0;

private:
    CallLog& log_;
};

// No overlays at all, for the tests that leave them out.
class NoOverlayFactory final : public OverlayFactory {
public:
    std::shared_ptr<ScreenOverlay> make(const ScreenInfo&) override { return nullptr; }
};

// Room windows cannot be made: the room counts as not enabled.
class NoRoomFactory final : public RoomDeskFactory {
public:
    bool available() const override { return false; }
    std::unique_ptr<RoomDesk> make(const ScreenInfo&, std::shared_ptr<const RoomScene>, FireModel&, FireAudio&) override
    {
        return nullptr;
    }
};

// A controller on doubles. Make it, adjust the doubles and settings, then call make().
class ControllerRig {
public:
    // The members are built before this body runs, in the order they are declared. fire takes
    // defaults and wall, so both must stay declared above it.
    ControllerRig()
        : defaults(), wall(1.7e9), media(5000), fire(defaults, wall)
    {
        testApp();
        dataFolder.emplace();
        screen = Screens::describe(QStringLiteral("A"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040), 1,
                                   ScreenSpace(QRectF(0, 0, 1920, 1080)));
        screenList = {screen};
        // Outside the default rectangles of the fireplace, the firebox and the basket, so a test
        // begins with the pointer over none of them.
        pointer.current.location = QPointF(5, 5);
    }

    // The rooms of the repository's assets.
    static std::shared_ptr<const RoomScene> room(const QString& name)
    {
        return RoomScene::load(name, {QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms")});
    }

    // The services hold addresses of rig members and lambdas that capture this, so the rig must
    // outlive the controller and stay where it is in memory. A second make() builds the new
    // controller while the old one still exists; the old one goes when app is reassigned, and the
    // pointers already name the new fakes.
    AppDelegate& make()
    {
        AppServices s;
        s.defaults = &defaults;
        s.fire = &fire;
        s.media = &media;
        FireAudio::Setup audio;
        audio.defaults = &defaults;
        audio.device = std::make_unique<NullAudioDevice>();
        audio.clock = &media;
        // Finds no recording for any name, so the tests need no sound files.
        audio.findLoop = [](const QString&) { return std::nullopt; };
        s.audio = std::make_unique<FireAudio>(std::move(audio));
        desktopScreens = std::make_shared<FixedDesktopScreens>(std::vector<DesktopScreen>{{QStringLiteral("A"), QRect(0, 0, 1920, 1080)}});
        // A desktop set by the test wins over the pictures in memory. The manager gets the
        // temporary folder as its own, which QTemporaryDir deletes together with the rig.
        s.wallpaper = std::make_unique<WallpaperManager>(defaults, desktop ? desktop : pictures, desktopScreens,
                                                         dataFolder->path(), wall,
                                                         QTimeZone::utc());
        // Reads screenList at each call, so a test can change the screens after make().
        // desktopScreens is separate and keeps its one screen "A" until the test changes that too.
        s.screens = [this] { return screenList; };
        s.pointer = &pointer;
        s.windowList = &windows;
        s.power = &power;
        auto ev = std::make_unique<FakeDesktopEvents>();
        // Taken before the move below, after which ev is null. The object itself stays in place on
        // the heap, so the pointer remains good while the controller owns it. The other fakes
        // handed over here follow the same pattern.
        events = ev.get();
        s.events = std::move(ev);
        // Counts attempts, failed ones included. A name in unloadable gives a null scene and, if
        // the caller passed a place for it, an error text; the set is consulted at each call, so a
        // room can stop loading halfway through a test.
        s.loadRoom = [this](const QString& name, QString* error) {
            ++roomLoads;
            if (unloadable.count(name)) {
                if (error)
                    *error = QStringLiteral("its paintings cannot be read");
                return std::shared_ptr<const RoomScene>();
            }
            return room(name);
        };
        // Runs when the controller asks for its fireplace, not during the setup here, so fireplace
        // is null until then and names the newest one afterwards.
        s.makeFireplace = [this](FireModel&, FireAudio&) {
            auto f = std::make_unique<FakeFireplace>(calls);
            fireplace = f.get();
            return f;
        };
        if (withRooms) {
            auto r = std::make_unique<FakeRoomFactory>(calls);
            rooms = r.get();
            s.rooms = std::move(r);
        } else {
            s.rooms = std::make_unique<NoRoomFactory>();
        }
        if (withOverlays) {
            auto o = std::make_unique<FakeOverlayFactory>(calls);
            overlayFactory = o.get();
            s.overlays = std::move(o);
        } else {
            s.overlays = std::make_unique<NoOverlayFactory>();
        }
        if (withLofi) {
            // The still picture is the day painting of the lodge room, a real file of the assets,
            // so withLofi needs that room to load.
            auto l = std::make_unique<FakeLofiCatalogue>(calls, room(QStringLiteral("lodge"))->url(QStringLiteral("day"), false));
            lofi = l.get();
            s.lofi = std::move(l);
        } else {
            // No scenes at all, so the program's own catalogue never opens a real window here.
            auto l = std::make_unique<FakeLofiCatalogue>(calls, QString());
            l->scenes.clear();
            s.lofi = std::move(l);
        }
        if (realLofiSound) {
            // The real engine on a null device, reading the rig's settings; no recordings.
            LofiAudio::Setup sound;
            sound.defaults = &defaults;
            sound.device = std::make_unique<NullAudioDevice>();
            sound.clock = &media;
            sound.findLoop = [](const QString&) { return std::nullopt; };
            auto engine = std::make_unique<LofiAudioEngine>(std::make_unique<LofiAudio>(std::move(sound)));
            // audio() returns a reference into the engine, which stays at its heap address when
            // the unique_ptr is moved on the next line. In this branch lofiSound stays null; in
            // the other one lofiAudio does.
            lofiAudio = &engine->audio();
            s.lofiSound = std::move(engine);
        } else {
            auto snd = std::make_unique<FakeLofiSound>(calls);
            lofiSound = snd.get();
            s.lofiSound = std::move(snd);
        }
        // The lists are attached after the factories exist and before the controller does, so no
        // desktop window can be made that misses them. The null checks cover rigs without rooms or
        // without lofi scenes.
        if (holdFirstPicture) {
            if (rooms)
                rooms->holdPictures = &firstPictures;
            if (lofi)
                lofi->holdPictures = &firstPictures;
        }
        if (holdScripts && lofi)
            lofi->holdScripts = &scripts;
        // Ignores the window list and answers with covered, read at each call. The rectangles of
        // each query are kept, so a test can check which areas the controller asked about and how
        // often.
        s.covers = [this](const std::vector<QRectF>& rects, const std::vector<WindowInfo>&) {
            coverQueries.push_back(rects);
            return covered;
        };
        s.environment = env;
        s.arguments = arguments;
        s.log = [this](const QString& line) { logLines.push_back(line); };
        s.statusItem = statusItem;
        s.observeScreens = false;
        app = std::make_unique<AppDelegate>(std::move(s));
        return *app;
    }

    // Starts the controller as the launch does.
    AppDelegate& launch()
    {
        make().applicationDidFinishLaunching();
        hookOverlayClocks();
        return *app;
    }

    // Overlays exist only once the controller has made them, so this runs after the launch;
    // anything drawn during the launch leaves lastDraw() at 0. Overlays made later have no clock
    // until this is called again.
    void hookOverlayClocks()
    {
        if (!overlayFactory)
            return;
        for (auto& weak : overlayFactory->made)
            if (auto o = weak.lock())
                o->clock = &media;
    }

    // Moves the media clock on and runs one tick.
    void tickAfter(double seconds)
    {
        // The clock moves first, so the tick sees the new time. It is one tick however long the
        // step: tickAfter(10) gives a single tick ten seconds later, and the wall clock does not
        // move.
        media.advance(seconds);
        app->tick();
    }

    // Counts back from the newest: with three made, overlay(0) is made[2], overlay(2) is made[0]
    // and overlay(3) is null. An overlay the controller has dropped also gives null. The pointer
    // does not keep the overlay alive.
    FakeOverlay* overlay(size_t i = 0)
    {
        if (!overlayFactory || i >= overlayFactory->made.size())
            return nullptr;
        return overlayFactory->made[overlayFactory->made.size() - 1 - i].lock().get();
    }

    // A picture of the user's own, as a file that exists.
    QString userPicture()
    {
        const QString path = dataFolder->filePath(QStringLiteral("mine.png"));
        // Written on the first call only, so later calls return the same path and leave the file
        // as it is.
        if (!QFileInfo::exists(path)) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            image.save(path);
        }
        return path;
    }

    // Other calls may stand between the wanted ones. With the log "room.make lodge", "room.front",
    // "overlay.front", asking for the first and the last succeeds and asking for them reversed
    // fails. An empty list succeeds. The search starts at the beginning of the log, so clear calls
    // first to check only what follows.
    bool calledInOrder(const std::vector<std::string>& wanted) const
    {
        size_t at = 0;
        for (const std::string& call : calls)
            if (at < wanted.size() && call == wanted[at])
                ++at;
        return at == wanted.size();
    }
    // Compares whole entries: "room.make" alone counts nothing, "room.make lodge" does.
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    Defaults defaults;
    // Used by the fire model and the wallpaper manager, while media drives the controller and the
    // sounds. The two do not move together, so a test in which both kinds of time pass must move
    // each.
    ManualClock wall;
    ManualClock media;
    FireModel fire;
    std::optional<QTemporaryDir> dataFolder;
    ScreenInfo screen;
    std::vector<ScreenInfo> screenList;
    FakePointer pointer;
    FakeWindowList windows;
    FakePower power;
    FakeDesktopEvents* events = nullptr;
    std::shared_ptr<MemoryDesktopPicture> pictures = std::make_shared<MemoryDesktopPicture>();
    std::shared_ptr<DesktopPicture> desktop; // real desktop pictures in place of `pictures`
    std::shared_ptr<FixedDesktopScreens> desktopScreens;
    std::set<QString> unloadable;
    int roomLoads = 0;
    bool covered = false;
    std::vector<std::vector<QRectF>> coverQueries;
    QProcessEnvironment env;
    QStringList arguments{QStringLiteral("velmora")};
    std::vector<QString> logLines;
    bool statusItem = false;
    bool withRooms = false;
    bool withOverlays = false;
    bool withLofi = false;
    bool realLofiSound = false;
    LofiAudio* lofiAudio = nullptr; // with realLofiSound
    // The desktop windows' first pictures wait in firstPictures until the test runs them.
    bool holdFirstPicture = false;
    // Room and lofi windows wait in this one list, in the order in which the controller asked.
    PictureWaiters firstPictures;
    // The lofi windows' scripts are made when the test runs what waits for them in scripts.
    bool holdScripts = false;
    PictureWaiters scripts;

    CallLog calls;
    // This and the pointers below are borrowed from objects the controller owns. They are null
    // until the fake is made, stay null when its switch is off, and must not be used after app is
    // reset.
    FakeFireplace* fireplace = nullptr;
    FakeRoomFactory* rooms = nullptr;
    FakeOverlayFactory* overlayFactory = nullptr;
    FakeLofiCatalogue* lofi = nullptr;
    FakeLofiSound* lofiSound = nullptr;
    // Declared last and so destroyed first: the controller and the fakes it owns still refer to
    // the log, the clocks and the settings above.
    std::unique_ptr<AppDelegate> app;
};
