// velmora-room-demo: the room wallpaper alone on the desktop.
//
//   velmora-room-demo [--room lodge] [--time night] [--fuel 4500] [--out] [--fps 24]
//                     [--sound] [--seconds N]
//
// Shows the room window and its hot-spot window on the first screen. A tick every 0.05 s
// moves the fire on and sets the room's frame rate (30 while something is dragged, the
// scene rate while anything moves or the room has window panes, 4 otherwise, 2 while the
// moving parts are covered); a pointer poll lets the hot-spot window take the mouse over
// the basket, the matchbox and (during a drag from elsewhere) the fire; a short click on
// an uncovered spot of the fire that reached the desktop pokes it. Once a second a status
// line goes to standard output. The fire state is not saved.
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "overlay/WindowSurfaces.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Screens.h"
#include "platform/x11/DesktopEvents.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/WindowList.h"
#include "room/RoomHotspotWindow.h"
#include "room/RoomScene.h"
#include "room/RoomWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct Demo {
    Defaults store;   // in memory: nothing is saved
    FireModel model { store };
    std::unique_ptr<FireAudio> audio;
    std::unique_ptr<RoomWindow> room;
    std::unique_ptr<RoomHotspotWindow> hotspot;
    std::unique_ptr<X11DesktopEvents> events;
    int sceneRate = 24;
    double lastTick = Clock::media().now();
    double pollHz = 0;
    QTimer pollTimer;
    bool mouseDownOnFire = false;
    std::optional<std::pair<QPointF, double>> mouseDownAt;
    bool roomCovered = false;
    double lastFetch = 0;
    int pokes = 0;
    int polls = 0;
    int ticks = 0;

    RoomView& view() { return room->roomView(); }

    // The room point under a global point, when the room window's frame holds it.
    std::optional<QPointF> roomPointAt(QPointF global)
    {
        const ScreenSpace space = Screens::space();
        const QRectF frame = space.globalFromQt(QRectF(room->geometry()));
        if (!frame.contains(global))
            return std::nullopt;
        return QPointF(global.x() - frame.left(), frame.bottom() - global.y());
    }

    bool covered(const std::vector<QRectF>& viewRects)
    {
        const QRectF qtFrame(room->geometry());
        std::vector<QRectF> server;
        const ScreenSpace space = Screens::space();
        for (const QRectF& r : viewRects)
            server.push_back(space.serverFromQt(r.translated(qtFrame.topLeft())));
        return WindowSurfaces::covers(server, X11WindowList::shared().onScreenWindows(), std::int32_t(getpid()));
    }

    void tick()
    {
        ++ticks;
        const double now = Clock::media().now();
        const double dt = std::min(now - lastTick, 1.0);
        lastTick = now;
        model.advance(dt * model.speed());
        if (audio) {
            audio->setIntensity(float(model.intensity()));
            audio->update();
        }
        RoomView& r = view();
        if (now - lastFetch > 0.25) {
            lastFetch = now;
            roomCovered = covered(r.animatedRects());
        }
        int rate;
        if (r.drag() != RoomView::Drag::none)
            rate = 30;
        else if (roomCovered)
            rate = 2;
        else if (r.isAnimating() || r.scene().layout().hasPanes())
            rate = sceneRate;
        else
            rate = 4;
        if (room->preferredFramesPerSecond() != rate)
            room->setPreferredFramesPerSecond(rate);
    }

    void setPollRate(double hz)
    {
        if (hz == pollHz)
            return;
        pollHz = hz;
        pollTimer.start(int(std::lround(1000 / hz)));
    }

    void poll()
    {
        ++polls;
        const PointerState pointer = X11Pointer::shared().state();
        RoomView& r = view();
        RoomView::Hit kind = RoomView::Hit::none;
        bool takeFire = false;
        if (const auto p = roomPointAt(pointer.location)) {
            kind = r.hitKind(*p);
            if (kind == RoomView::Hit::fire)
                takeFire = (pointer.buttons & Qt::LeftButton) && !mouseDownOnFire;
        }
        const bool dragging = r.drag() != RoomView::Drag::none;
        const bool take = takeFire || kind == RoomView::Hit::pile || kind == RoomView::Hit::matchbox || dragging;
        if (hotspot->ignoresMouse() == take)
            hotspot->setIgnoresMouse(!take);
        if (qEnvironmentVariableIsSet("DEMO_DEBUG")) std::fprintf(stderr, "poll %.0f,%.0f kind=%d take=%d drag=%d\n", pointer.location.x(), pointer.location.y(), int(kind), int(take), int(dragging));
        r.setHover(dragging ? RoomView::Hit::none : kind);
        setPollRate(dragging || (pointer.buttons & Qt::LeftButton) || pointer.control ? 60 : 20);
    }

    void desktopClick(QPointF m, bool down)
    {
        const auto p = roomPointAt(m);
        const bool onFire = p && view().hitKind(*p) == RoomView::Hit::fire;
        if (down) {
            mouseDownOnFire = onFire;
            mouseDownAt = std::make_pair(m, Clock::media().now());
            return;
        }
        if (onFire && mouseDownOnFire && mouseDownAt) {
            const QPointF d = m - mouseDownAt->first;
            if (std::hypot(d.x(), d.y()) < 4 && Clock::media().now() - mouseDownAt->second < 0.6) {
                const ScreenSpace space = Screens::space();
                const QPointF q = space.serverFromGlobal(m);
                if (!WindowSurfaces::covers({ QRectF(q.x() - 1, q.y() - 1, 2, 2) },
                                            X11WindowList::shared().onScreenWindows(), std::int32_t(getpid()))) {
                    view().poke();
                    ++pokes;
                }
            }
        }
        mouseDownAt.reset();
        mouseDownOnFire = false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("room"), QStringLiteral("Room to show."), QStringLiteral("name"), QStringLiteral("lodge") });
    parser.addOption({ QStringLiteral("time"), QStringLiteral("Time of day."), QStringLiteral("time"), QStringLiteral("night") });
    parser.addOption({ QStringLiteral("fuel"), QStringLiteral("Seconds of fuel."), QStringLiteral("seconds"), QStringLiteral("4500") });
    parser.addOption({ QStringLiteral("out"), QStringLiteral("The fire is out.") });
    parser.addOption({ QStringLiteral("fps"), QStringLiteral("Scene frame rate."), QStringLiteral("n"), QStringLiteral("24") });
    parser.addOption({ QStringLiteral("sound"), QStringLiteral("Play the fire's sound.") });
    parser.addOption({ QStringLiteral("seconds"), QStringLiteral("Quit after this long."), QStringLiteral("n") });
    parser.process(app);

    const auto scene = RoomScene::load(parser.value(QStringLiteral("room")));
    const std::vector<ScreenInfo> screens = Screens::all();
    if (!scene || screens.empty()) {
        std::fprintf(stderr, "velmora-room-demo: no room or no screen\n");
        return 1;
    }
    Demo demo;
    demo.model.fuel = parser.value(QStringLiteral("fuel")).toDouble();
    demo.model.lit = !parser.isSet(QStringLiteral("out"));
    demo.model.catchUp = demo.model.lit ? 1 : 0;
    demo.model.charAmt = 0.6;
    demo.sceneRate = std::max(parser.value(QStringLiteral("fps")).toInt(), 1);
    if (parser.isSet(QStringLiteral("sound")))
        demo.audio = std::make_unique<FireAudio>();

    demo.room = std::make_unique<RoomWindow>(screens.front(), scene, demo.model, demo.audio.get());
    demo.hotspot = std::make_unique<RoomHotspotWindow>(screens.front());
    demo.hotspot->setRoom(demo.room.get());
    demo.view().show(parser.value(QStringLiteral("time")));
    demo.view().advance(30);
    demo.room->orderFront();

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { demo.tick(); });
    tick.start(50);
    QObject::connect(&demo.pollTimer, &QTimer::timeout, [&] { demo.poll(); });
    demo.setPollRate(20);
    demo.events = std::make_unique<X11DesktopEvents>();
    QObject::connect(demo.events.get(), &DesktopEvents::leftMouseDown, [&](QPointF m) { demo.desktopClick(m, true); });
    QObject::connect(demo.events.get(), &DesktopEvents::leftMouseUp, [&](QPointF m) { demo.desktopClick(m, false); });
    demo.events->setMouseMonitorEnabled(true);

    QTimer status;
    QObject::connect(&status, &QTimer::timeout, [&] {
        std::printf("polls=%d ticks=%d fuel=%.0f lit=%d catchUp=%.3f pokes=%d papers=%d frames=%d fps=%d occluded=%d covered=%d\n",
                    demo.polls, demo.ticks,
                    demo.model.fuel, int(demo.model.lit), demo.model.catchUp, demo.pokes,
                    int(demo.view().burns().items.size()), demo.room->framesDrawn(),
                    demo.room->preferredFramesPerSecond(), int(demo.room->isOccluded()), int(demo.roomCovered));
        std::fflush(stdout);
    });
    status.start(1000);
    if (parser.isSet(QStringLiteral("seconds")))
        QTimer::singleShot(int(parser.value(QStringLiteral("seconds")).toDouble() * 1000), &app, &QApplication::quit);
    return app.exec();
}
