// The room on a throw-away desktop: the controller shows it at the desktop level, its
// pointer poll lets the hot-spot window take a log from the basket, its click watcher
// pokes the fire, and every other click goes through to what lies below.
#include "TestDisplay.h"
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Screens.h"
#include "platform/audio/AudioDevice.h"
#include "platform/desktoppicture/DesktopPicture.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/WindowRoles.h"
#include "room/RoomHotspotWindow.h"
#include "room/RoomScene.h"
#include "room/RoomWindow.h"
#include "room/WallpaperManager.h"
#include "shell/AppDelegate.h"
#include "shell/RoomPanel.h"
#include "shell/TolvekPanel.h"
#include "fireplace/TolvekWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// The lodge's panel at night, silent, its first frame held back.
struct PausedLodge {
    PausedLodge()
    {
        scene = RoomScene::load(QStringLiteral("lodge"), {QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms")}, &error);
        if (screens.empty() || !scene)
            return;
        panel = std::make_unique<RoomPanel>(screens.front(), scene, model, audio);
        panel->showTime(QStringLiteral("night"));
        panel->setPaused(true);   // the first frame waits
    }
    static FireAudio::Setup silent(Defaults& defaults)
    {
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::make_unique<NullAudioDevice>();
        setup.findLoop = [](const QString&) { return std::nullopt; };
        return setup;
    }

    const std::vector<ScreenInfo> screens = Screens::all();
    QString error;
    std::shared_ptr<const RoomScene> scene;
    Defaults defaults;
    FireModel model { defaults };
    FireAudio audio { silent(defaults) };
    std::unique_ptr<RoomPanel> panel;
};

// The real room windows, counting the pokes the controller gives them.
class CountingRoom final : public RoomDesk {
public:
    explicit CountingRoom(std::unique_ptr<RoomPanel> panel) : real(std::move(panel)) {}
    QRectF frame() const override { return real->frame(); }
    bool isVisible() const override { return real->isVisible(); }
    void orderFront() override { real->orderFront(); }
    void orderOut() override { real->orderOut(); }
    PollRules::Hit hitKind(QPointF p) const override { return real->hitKind(p); }
    bool isDragging() const override { return real->isDragging(); }
    void setHover(PollRules::Hit hit) override { real->setHover(hit); }
    bool hotspotIgnoresMouse() const override { return real->hotspotIgnoresMouse(); }
    void setHotspotIgnoresMouse(bool ignores) override { real->setHotspotIgnoresMouse(ignores); }
    bool isFileDragOver() const override { return real->isFileDragOver(); }
    void endFileDrag() override { real->endFileDrag(); }
    void poke() override
    {
        ++pokes;
        real->poke();
    }
    void showTime(const QString& time) override { real->showTime(time); }
    bool isAnimating() const override { return real->isAnimating(); }
    std::vector<QRectF> animatedRects() const override { return real->animatedRects(); }
    QRectF fireboxRect() const override { return real->fireboxRect(); }
    bool isPaused() const override { return real->isPaused(); }
    void setPaused(bool paused) override { real->setPaused(paused); }
    int preferredFramesPerSecond() const override { return real->preferredFramesPerSecond(); }
    void setPreferredFramesPerSecond(int fps) override { real->setPreferredFramesPerSecond(fps); }

    std::unique_ptr<RoomPanel> real;
    int pokes = 0;
};

class CountingRooms final : public RoomDeskFactory {
public:
    bool available() const override { return true; }
    std::unique_ptr<RoomDesk> make(const ScreenInfo& screen, std::shared_ptr<const RoomScene> scene, FireModel& model,
                                   FireAudio& audio) override
    {
        auto made = std::make_unique<CountingRoom>(std::make_unique<RoomPanel>(screen, std::move(scene), model, audio));
        last = made.get();
        return made;
    }
    CountingRoom* last = nullptr;
};

class NoOverlays final : public OverlayFactory {
public:
    std::shared_ptr<ScreenOverlay> make(const ScreenInfo&) override { return nullptr; }
};

int stackIndex(xcb_window_t window)
{
    const auto list = ForeignClient::shared().stacking();
    const auto found = std::find(list.begin(), list.end(), window);
    return found == list.end() ? -1 : int(found - list.begin());
}

xcb_window_t idOf(const QWindow& window) { return static_cast<xcb_window_t>(window.winId()); }

bool xdotool(const QStringList& args)
{
    return TestDisplay::run(QStringList{QStringLiteral("xdotool")} + args);
}

bool moveTo(QPointF p)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(qRound(p.x())), QString::number(qRound(p.y()))});
}

class RoomDeskTest : public X11Test {
protected:
    // The controller on the real desktop services, with the lodge at night as the room,
    // no overlays, a silent fire sound and desktop pictures in memory.
    void launch()
    {
        defaults.setString(QStringLiteral("roomScene"), QStringLiteral("lodge"));
        defaults.setString(QStringLiteral("roomTime"), QStringLiteral("night"));
        AppServices s;
        s.defaults = &defaults;
        s.fire = &fire;
        FireAudio::Setup audio;
        audio.defaults = &defaults;
        audio.device = std::make_unique<NullAudioDevice>();
        audio.findLoop = [](const QString&) { return std::nullopt; };
        s.audio = std::make_unique<FireAudio>(std::move(audio));
        s.wallpaper = std::make_unique<WallpaperManager>(
            defaults, std::make_shared<MemoryDesktopPicture>(),
            std::make_shared<FixedDesktopScreens>(std::vector<DesktopScreen>{{QStringLiteral("A"), QRect(0, 0, 1920, 1080)}}),
            data.path(), Clock::wall(), QTimeZone::utc());
        s.loadRoom = [](const QString& name, QString* error) {
            return RoomScene::load(name, {QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms")}, error);
        };
        auto rooms = std::make_unique<CountingRooms>();
        factory = rooms.get();
        s.rooms = std::move(rooms);
        s.overlays = std::make_unique<NoOverlays>();
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
        s.environment = env;
        s.arguments = QStringList{QStringLiteral("velmora")};
        s.statusItem = false;
        s.observeScreens = false;
        app = std::make_unique<AppDelegate>(std::move(s));
        app->applicationDidFinishLaunching();
        ASSERT_NE(factory->last, nullptr) << "no room windows were made";
        room = factory->last;
        ASSERT_TRUE(TestDisplay::waitFor([&] { return window().isExposed() && window().framesDrawn() > 0; }, 20000));
    }

    void TearDown() override
    {
        if (app) {
            app->applicationWillTerminate();
            app.reset();
        }
        X11Test::TearDown();
    }

    RoomWindow& window() { return room->real->window(); }
    RoomHotspotWindow& hotspot() { return room->real->hotspot(); }
    RoomView& view() { return window().roomView(); }
    // Screen points of the room's layout (the room fills the first screen at scale 1).
    QRectF basket() { return view().rect(view().scene().layout().basket); }
    QRectF firebox() { return view().rect(view().scene().layout().firebox); }

    // Moves the pointer there and lets the poll settle on it.
    void hover(QPointF p, bool hotspotTakes)
    {
        ASSERT_TRUE(moveTo(p));
        ASSERT_TRUE(TestDisplay::waitFor([&] { return room->hotspotIgnoresMouse() == !hotspotTakes; }, 5000))
            << "the hot-spot window " << (hotspotTakes ? "ignores" : "takes") << " the mouse at " << p.x() << ","
            << p.y();
        TestDisplay::settle(200);
    }

    Defaults defaults;
    FireModel fire{defaults};
    QTemporaryDir data;
    CountingRooms* factory = nullptr;
    CountingRoom* room = nullptr;
    std::unique_ptr<AppDelegate> app;
};

} // namespace

TEST_F(RoomDeskTest, TheRoomLiesAtTheDesktopLevelBehindOrdinaryWindowsAndTheFireplaceHides)
{
    launch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(app->roomEnabled());
    EXPECT_EQ(WindowRoles::level(&window()), WindowLevel::desktop);
    EXPECT_EQ(WindowRoles::level(&hotspot()), WindowLevel::hotspotPanel);
    ASSERT_NE(app->tolvek(), nullptr);
    EXPECT_FALSE(app->tolvek()->isVisible());
    EXPECT_TRUE(app->tolvek()->isPaused());
    EXPECT_EQ(room->frame(), QRectF(0, 0, 1920, 1080));

    const xcb_window_t normal = ForeignClient::shared().create({QRect(200, 150, 800, 500)});
    EXPECT_TRUE(TestDisplay::waitFor([&] {
        const int r = stackIndex(idOf(window()));
        const int h = stackIndex(idOf(hotspot()));
        const int n = stackIndex(normal);
        return r >= 0 && r < h && h < n;
    }));
    // Raised, the room stays behind it.
    window().orderFront();
    TestDisplay::settle(300);
    EXPECT_LT(stackIndex(idOf(window())), stackIndex(normal));

    // Hidden entirely behind an ordinary window, the room stops drawing; uncovered, it
    // draws again.
    EXPECT_TRUE(room->isVisible());
    const xcb_window_t all = ForeignClient::shared().create({QRect(0, 0, 1920, 1080)});
    EXPECT_TRUE(TestDisplay::waitFor([&] { return !room->isVisible() && room->isPaused(); }, 8000));
    const int drawn = window().framesDrawn();
    TestDisplay::settle(500);
    EXPECT_EQ(window().framesDrawn(), drawn);
    // With nothing moving in it (the fire out), it steps once a second, on whole seconds.
    EXPECT_TRUE(TestDisplay::waitFor(
        [&] { return window().stepTimerType() == Qt::VeryCoarseTimer && window().stepIntervalMs() == 1000; }, 8000));
    ForeignClient::shared().destroy(all);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return room->isVisible() && !room->isPaused(); }, 8000));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return window().framesDrawn() > drawn; }, 8000));
}

TEST_F(RoomDeskTest, ALogDraggedFromTheBasketIntoTheFireGoesOn)
{
    launch();
    ASSERT_FALSE(HasFatalFailure());
    fire.fuel = 3000;
    fire.lit = true;
    const double before = fire.fuel;

    hover(basket().center(), true);
    EXPECT_EQ(view().hover(), RoomView::Hit::pile);
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return room->isDragging(); }, 5000)) << "the press did not start a drag";
    const QPointF from = basket().center();
    const QPointF to = firebox().center();
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(moveTo(from + (to - from) * (i / 10.0)));
        TestDisplay::settle(30);
    }
    TestDisplay::waitFor([&] { return (view().dragPos() - to).manhattanLength() < 2; }, 3000);
    // The hot-spot window keeps the mouse for the whole drag.
    EXPECT_FALSE(room->hotspotIgnoresMouse());
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return !room->isDragging(); }, 5000));
    // One log: 1800 s more, less the few seconds that burnt meanwhile.
    EXPECT_GT(fire.fuel, before + FireModel::logSeconds - 120);
    EXPECT_LE(fire.fuel, before + FireModel::logSeconds);
    EXPECT_GT(view().burst(), 0.f);
    // The poll lets go again once the pointer rests on the fire without a drag.
    EXPECT_TRUE(TestDisplay::waitFor([&] { return room->hotspotIgnoresMouse(); }, 5000));
}

TEST_F(RoomDeskTest, APressRightAfterThePointerArrivesOnTheBasketIsNotLost)
{
    // The desktop below the room, to see where presses go.
    ForeignClient& client = ForeignClient::shared();
    ForeignClient::Options desktopOptions{QRect(0, 0, 1920, 1080)};
    desktopOptions.type = "_NET_WM_WINDOW_TYPE_DESKTOP";
    desktopOptions.selectButtons = true;
    const xcb_window_t desktop = client.create(desktopOptions);

    launch();
    ASSERT_FALSE(HasFatalFailure());
    fire.fuel = 3000;
    fire.lit = true;
    const double before = fire.fuel;

    // The pointer rests somewhere plain: the hot-spot window lets the mouse through.
    const QPointF plain(firebox().right() + 150, 60);
    ASSERT_EQ(room->hitKind(plain), PollRules::Hit::none);
    hover(plain, false);
    ASSERT_FALSE(HasFatalFailure());

    // Moved onto the basket and pressed in one go, before any poll.
    const QPointF from = basket().center();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(qRound(from.x())), QString::number(qRound(from.y())),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return room->isDragging(); }, 5000)) << "the first press was lost";
    const QPointF to = firebox().center();
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(moveTo(from + (to - from) * (i / 10.0)));
        TestDisplay::settle(30);
    }
    TestDisplay::waitFor([&] { return (view().dragPos() - to).manhattanLength() < 2; }, 3000);
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return !room->isDragging(); }, 5000));
    EXPECT_GT(fire.fuel, before + FireModel::logSeconds - 120);
    EXPECT_EQ(client.presses(desktop), 0) << "the press on the basket reached the desktop too";

    // The same right next to the basket: that press is the desktop's.
    hover(plain, false);
    ASSERT_FALSE(HasFatalFailure());
    const QPointF beside(basket().right() + 12, basket().center().y());
    ASSERT_EQ(room->hitKind(beside), PollRules::Hit::none);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(qRound(beside.x())),
                         QString::number(qRound(beside.y())), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return client.presses(desktop) == 1; }, 3000));
    EXPECT_FALSE(room->isDragging());
}

TEST_F(RoomDeskTest, AQuickClickOnTheUncoveredFirePokesItAndOtherClicksGoThrough)
{
    // The desktop below the room (a file manager's desktop window would be there).
    ForeignClient& client = ForeignClient::shared();
    ForeignClient::Options desktopOptions{QRect(0, 0, 1920, 1080)};
    desktopOptions.type = "_NET_WM_WINDOW_TYPE_DESKTOP";
    desktopOptions.selectButtons = true;
    const xcb_window_t desktop = client.create(desktopOptions);

    launch();
    ASSERT_FALSE(HasFatalFailure());
    fire.fuel = 3000;
    fire.lit = true;
    const QRectF box = firebox();

    // An ordinary window over the left part of the fire.
    ForeignClient::Options normalOptions{QRect(int(box.left()) - 200, int(box.top()) + 10, 300, int(box.height()) - 20)};
    normalOptions.selectButtons = true;
    const xcb_window_t normal = client.create(normalOptions);
    const QRect normalFrame = client.frameOf(normal);
    ASSERT_TRUE(normalFrame.right() < box.center().x()) << "the window covers the fire's middle";

    const auto click = [&](QPointF p) {
        hover(p, false);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    };

    // The middle of the fire, uncovered: poked, and the click reached the desktop too.
    click(box.center());
    EXPECT_TRUE(TestDisplay::waitFor([&] { return room->pokes == 1; }, 5000));
    EXPECT_TRUE(TestDisplay::waitFor([&] { return client.presses(desktop) == 1; }, 3000));
    EXPECT_FALSE(room->isDragging());

    // The fire where the window covers it: the window gets the click, the fire is left alone.
    const QPointF covered(std::max(box.left() + 5, double(normalFrame.left()) + 5), box.center().y());
    ASSERT_LT(covered.x(), normalFrame.right() - 5);
    click(covered);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return client.presses(normal) == 1; }, 3000));
    TestDisplay::settle(500);
    EXPECT_EQ(room->pokes, 1);

    // Elsewhere in the room: nothing of ours takes it, it reaches the desktop below.
    const QPointF elsewhere(box.right() + 150, 60);
    ASSERT_EQ(room->hitKind(elsewhere), PollRules::Hit::none);
    click(elsewhere);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return client.presses(desktop) == 2; }, 3000));
    TestDisplay::settle(300);
    EXPECT_EQ(room->pokes, 1);
    EXPECT_FALSE(room->isDragging());
}

// The fireplace window drawn for a compositing manager would show black without one: the
// watch unmaps it the moment the manager goes, while the main thread is busy, and the
// controller then shows it again cut to its picture.
TEST_F(RoomDeskTest, TheFireplaceGoesAtOnceWhenTheCompositingManagerDiesAndComesBackCut)
{
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ForeignClient::shared().setCompositing(true);
    defaults.setBool(QStringLiteral("roomOn"), false);
    app->applyMode(false);
    auto* panel = dynamic_cast<TolvekPanel*>(app->tolvek());
    ASSERT_NE(panel, nullptr);
    TolvekWindow& fireplace = panel->window();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return fireplace.compositing() && fireplace.isExposed(); }, 10000));
    const xcb_window_t id = idOf(fireplace);
    ASSERT_TRUE(ForeignClient::shared().viewable(id));
    EXPECT_FALSE(fireplace.tolvekView().shapedToPicture());

    // No Qt events run here: only the watch can take it away.
    ForeignClient::shared().setCompositing(false);
    QElapsedTimer waited;
    waited.start();
    while (ForeignClient::shared().viewable(id) && waited.elapsed() < 4000)
        QThread::msleep(2);
    EXPECT_FALSE(ForeignClient::shared().viewable(id)) << "still mapped after " << waited.elapsed() << " ms";

    // Told on the main thread: back, cut to its picture.
    EXPECT_TRUE(TestDisplay::waitFor([&] { return !fireplace.compositing() && ForeignClient::shared().viewable(id); }, 10000));
    EXPECT_TRUE(fireplace.tolvekView().shapedToPicture());
    EXPECT_TRUE(app->tolvek()->isVisible());
}

// The window over the basket and the matchbox has no picture of its own before the room's
// first frame: until then it shows nothing there, so the room's still is not broken by
// whatever the desktop held beneath (a lit basket over the cold still); after the frame it
// shows those spots again.
TEST(RoomFirstPicture, TheBasketWindowShowsNothingOfItsOwnBeforeTheRoomsFirstFrame)
{
    PausedLodge lodge;
    ASSERT_FALSE(lodge.screens.empty());
    ASSERT_TRUE(lodge.scene) << lodge.error.toStdString();
    RoomPanel& panel = *lodge.panel;
    // What waits for the room's first picture runs once its still went out.
    int pictured = 0;
    panel.afterFirstPicture([&] { ++pictured; });
    EXPECT_EQ(pictured, 0);
    panel.orderFront();
    panel.hotspot().orderFront();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return panel.window().isExposed() && panel.hotspot().isVisible(); }, 20000));
    ASSERT_FALSE(panel.hotspot().restRects().isEmpty()) << "the lodge has a basket";

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto shown = [&] {
        QCoreApplication::processEvents();
        xcb_flush(c);
        const auto id = static_cast<xcb_window_t>(panel.hotspot().winId());
        auto* reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING), nullptr);
        long area = -1;
        if (reply) {
            area = 0;
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                area += long(r[i].width) * r[i].height;
            free(reply);
        }
        return area;
    };
    TestDisplay::settle(300);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return pictured > 0; }, 20000));
    EXPECT_EQ(pictured, 1);
    EXPECT_EQ(panel.window().framesDrawn(), 0);
    EXPECT_EQ(shown(), 0) << "the basket window shows its own picture before the room's first frame";

    // The first frame, drawn as the frame timer draws it (here the full-screen window over the
    // room, unshaped by a window manager, counts as covering it, so no timer runs).
    panel.setPaused(false);
    ASSERT_TRUE(panel.window().drawFrame());
    ASSERT_GT(panel.window().framesDrawn(), 0);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return shown() > 0; }, 5000)) << "the spots never came back";
    xcb_disconnect(c);
    panel.orderOut();
}

// A new user's first picture: where the display alone tells that a software renderer will draw
// (Xvfb offers no GPU), the room window puts its still up before the GPU context exists
// (loading the driver takes a good part of a second), and the hot-spot window (a GL window)
// is made after it. The screen then shows the same still a view that loaded everything at
// once gives, and the room goes on to its first frame.
TEST(RoomFirstPicture, TheStillGoesUpBeforeTheGpuContextIsMade)
{
    if (GpuDevice::systemDefaultAsked())
        GTEST_SKIP() << "an earlier test of this process made the GPU context";
    ASSERT_TRUE(GpuSurface::plainBeforeDevice()) << "Xvfb offers no GPU's direct rendering";
    PausedLodge lodge;
    ASSERT_FALSE(lodge.screens.empty());
    ASSERT_TRUE(lodge.scene) << lodge.error.toStdString();
    RoomPanel& panel = *lodge.panel;
    const auto& screens = lodge.screens;
    const auto& scene = lodge.scene;
    FireModel& model = lodge.model;
    int pictured = 0;
    panel.afterFirstPicture([&] { ++pictured; });

    // Whether the GPU context existed when the window was first exposed (its still is put in
    // that exposure, before anything else).
    struct ExposeWatch final : QObject {
        std::optional<bool> gpuAtExposure;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Expose && !gpuAtExposure)
                gpuAtExposure = GpuDevice::systemDefaultAsked();
            return false;
        }
    } watch;
    panel.window().installEventFilter(&watch);
    panel.orderFront();
    EXPECT_FALSE(GpuDevice::systemDefaultAsked()) << "the room's windows made the GPU context";
    ASSERT_TRUE(TestDisplay::waitFor([&] { return pictured > 0; }, 20000));
    panel.window().removeEventFilter(&watch);
    ASSERT_TRUE(watch.gpuAtExposure);
    EXPECT_FALSE(*watch.gpuAtExposure) << "the GPU context was made before the still went up";
    EXPECT_TRUE(GpuDevice::systemDefaultAsked()) << "made once the still is up";
    EXPECT_EQ(panel.window().framesDrawn(), 0);
    EXPECT_TRUE(panel.hotspot().isVisible());

    // The same still as a view that loaded its painting's textures at once.
    RoomView eager(screens.front().qtFrame.size(), scene, model, nullptr);
    eager.setBackingScale(screens.front().scale);
    eager.show(QStringLiteral("night"));
    const QImage still = eager.stillPicture();
    ASSERT_FALSE(still.isNull());
    const QSize size = screens.front().qtFrame.size().toSize();
    const QImage expected = still.size() == size ? still : still.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int largest = -1;
    EXPECT_TRUE(TestDisplay::waitFor([&] {
        const QImage shown = panel.window().screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)
                                 .copy(QRect(QPoint(0, 0), size));
        largest = 0;
        for (int y = 0; y < size.height(); y += 3) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < size.width(); x += 3)
                largest = std::max({ largest, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                     std::abs(qBlue(a[x]) - qBlue(b[x])) });
        }
        return largest <= 2;
    }, 10000)) << "the screen differs from the still by up to " << largest << " levels";

    panel.setPaused(false);
    ASSERT_TRUE(panel.window().drawFrame());
    EXPECT_GT(panel.window().framesDrawn(), 0);
    panel.orderOut();
}
