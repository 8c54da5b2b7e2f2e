// The screen overlay in its window on the display (1920 x 1080 under desktop-run, best with
// --compositor), drawn and presented as the program does it, over a stretch of real time:
// the program's CPU a frame, and the X server's, found by the display's number. The three
// winter, autumn and summer cases of the desktop measurements.
#include "Bench.h"

#include "overlay/FrostOverlay.h"
#include "platform/Screens.h"
#include "shaders/GPU.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The X server of $DISPLAY on this machine (Xvfb or Xorg with ":N" on its command line);
// 0 when there is none to be found.
int serverPid()
{
    QString display = qEnvironmentVariable("DISPLAY");
    const int dot = display.indexOf(QLatin1Char('.'), display.indexOf(QLatin1Char(':')));
    if (dot > 0)
        display.truncate(dot);
    if (!display.startsWith(QLatin1Char(':')))
        return 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    int found = 0;
    while (dirent* e = readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = file.readAll().split('\0');
        if (args.size() < 2)
            continue;
        const QByteArray program = args[0].mid(args[0].lastIndexOf('/') + 1);
        if ((program == "Xvfb" || program == "Xorg" || program == "X") && args.contains(display.toLatin1())) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// CPU seconds a process has used (user + system); 0 when it cannot be read.
double processSeconds(int pid)
{
    if (pid <= 0)
        return 0;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

SnowSurface window(std::int64_t id, double x, double y, double w, double h)
{
    SnowSurface s;
    s.id = id;
    s.rect = QRectF(x, y, w, h);
    s.spans = { { x + 2, x + w - 2 } };
    s.maxHeight = 15;
    return s;
}

struct OverlayCase {
    ScreenEffect effect;
    int fps;
    float level;
    bool misty;
    float rate;
    float fireflies;
    // How fast the level rises (per second), as the cold creeps onto the glass of a fire
    // that is out; the program's tick writes it 20 times a second.
    float creep = 0;
};

// The overlay over the primary screen with `c`, over three windows where desktop-run opens
// them; a minute of the effect first (snow lies on the windows), then `seconds` measured.
void showFor(const char* name, const OverlayCase& c)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    bench::require(screen, QStringLiteral("no screen"));
    ScreenInfo info;
    info.name = screen->name();
    info.qtFrame = screen->geometry();
    info.scale = 1;
    FrostOverlayWindow overlay(info);
    FrostView& view = overlay.frostView();
    view.setEffect(c.effect);
    view.level = c.level;
    view.misty = c.misty;
    view.snowRate = c.rate;
    view.amount = 1;
    view.snowMelt = 0;
    view.fireflyAmount = c.fireflies;
    view.surfaces = { window(1, 100, 200, 400, 300), window(2, 700, 150, 500, 250), window(3, 1200, 600, 300, 200) };
    view.setPreferredFramesPerSecond(c.fps);
    view.setTier(DrawTiers::Tier::economical);
    for (int i = 0; i < 60 * c.fps; ++i)
        view.stepParticles(1.0f / float(c.fps));
    overlay.setCompositing(true);
    overlay.orderFront();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();

    QTimer creeping;
    if (c.creep > 0) {
        QObject::connect(&creeping, &QTimer::timeout, [&] { view.level += c.creep * 0.05f; });
        creeping.start(50);
    }
    const double seconds = qEnvironmentVariableIsSet("OVERLAY_BENCH_SECONDS")
        ? std::max(1.0, qEnvironmentVariable("OVERLAY_BENCH_SECONDS").toDouble())
        : 20;
    const int server = serverPid();
    const long frames0 = view.framesDrawn(), presented0 = view.framesPresented();
    const std::size_t rects0 = view.presentedRects(), pixels0 = view.presentedPixels();
    const double x0 = processSeconds(server);
    const bench::Meter meter;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = meter.cpuMs(), wall = meter.wallMs();
    const double x = (processSeconds(server) - x0) * 1000;
    const long frames = std::max(view.framesDrawn() - frames0, 1L);
    bench::print("%-34s %5.2f ms a frame (%4.1f%% of a core), X server %s; %4.1f frames/s, %ld presented, "
                 "%5.1f rects %5.0f kpx a frame",
                 name, cpu / double(frames), 100 * cpu / wall,
                 server ? qPrintable(QStringLiteral("%1 ms a frame (%2%)").arg(x / double(frames), 0, 'f', 2).arg(100 * x / wall, 0, 'f', 1))
                        : "not found",
                 double(frames) * 1000 / wall, view.framesPresented() - presented0,
                 double(view.presentedRects() - rects0) / double(frames),
                 double(view.presentedPixels() - pixels0) / double(frames) / 1000);
    overlay.orderOut();
    GPU::shared().queue->waitUntilInFlightAtMost(0);
}

} // namespace

BENCH_CASE(overlaySnowWindows, "the overlay window: snow (default amount, no fire) with frost over three windows, 30 fps")
{
    showFor("snow and frost, 3 windows, 30 fps", { ScreenEffect::snow, 30, 1.5f, false, 1, 0 });
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(overlaySnowCreeping,
           "the overlay window: snow over three windows with frost creeping up from 0.7 as the cold grows, 30 fps")
{
    showFor("snow and creeping frost, 3 windows", { ScreenEffect::snow, 30, 0.7f, false, 1, 0, 0.0025f });
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(overlayLeaves, "the overlay window: autumn leaves (default amount) with mist over three windows, 24 fps")
{
    showFor("leaves and mist, 3 windows, 24 fps", { ScreenEffect::leaves, 24, 0.6f, true, 1, 0 });
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(overlayFireflies, "the overlay window: fireflies at night (default amount) over three windows, 15 fps")
{
    showFor("fireflies, 3 windows, 15 fps", { ScreenEffect::fireflies, 15, 0, false, 0, 1 });
    bench::print("on %s", qPrintable(bench::rendererName()));
}
