// What a scene holds once its first picture is up: the pipelines linked by then (the
// scene's own: the others wait for their surfaces) and the heap, next to the process's
// resident figures. Run in a fresh process, as the program
// starts, so that nothing another case made is counted.
#include "Bench.h"

#include "fireplace/FireModel.h"
#include "lofi/LofiWindow.h"
#include "platform/Defaults.h"
#include "room/RoomScene.h"
#include "room/RoomWindow.h"
#include "platform/Memory.h"
#include "platform/Screens.h"
#include "scenes/LofiCatalog.h"
#include "shaders/GPU.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <vector>

namespace {

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// Rss, Pss and Private_Dirty of this process in MB (smaps_rollup, in kB there).
struct Resident {
    double rss = 0, pss = 0, privateDirty = 0;
};

Resident resident()
{
    Resident r;
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double value = parts[1].toDouble() / 1024;
        if (parts[0] == "Rss:")
            r.rss = value;
        else if (parts[0] == "Pss:")
            r.pss = value;
        else if (parts[0] == "Private_Dirty:")
            r.privateDirty = value;
    }
    return r;
}

// The process's anonymous mappings with 1 MB or more resident (the heap, texel stores,
// frames, arenas of threads), largest first: which of them a step gave back.
void printResidentMappings()
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    struct Mapping {
        QByteArray name;
        double mb = 0;
    };
    std::vector<Mapping> found;
    bool anonymous = false;
    QByteArray name;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A mapping's first line: its range, permissions, offset, device, inode and path.
        if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':')) {
            anonymous = parts.size() == 5 || parts[5].startsWith('[');
            name = parts.size() == 5 ? QByteArray("anon") : parts[5];
            continue;
        }
        if (anonymous && parts.size() >= 2 && parts[0] == "Rss:") {
            const double mb = parts[1].toDouble() / 1024;
            if (mb >= 1)
                found.push_back({ name, mb });
            anonymous = false;
        }
    }
    std::sort(found.begin(), found.end(), [](const Mapping& a, const Mapping& b) { return a.mb > b.mb; });
    QByteArray list;
    for (const Mapping& m : found)
        list += m.name + ' ' + QByteArray::number(m.mb, 'f', 1) + "  ";
    bench::print("  %-20s anonymous mappings resident (MB): %s", "", list.constData());
}

void printHeap(const char* when, int pipelines)
{
    const struct mallinfo2 m = mallinfo2();
    const Resident r = resident();
    bench::print("%-22s pipelines %3d  heap in use %6.1f MB (arena %6.1f MB, mapped %6.1f MB)  "
                 "RSS %6.1f MB  PSS %6.1f MB  private dirty %6.1f MB",
                 when, pipelines, mb(double(m.uordblks) + double(m.hblkhd)), mb(double(m.arena)), mb(double(m.hblkhd)),
                 r.rss, r.pss, r.privateDirty);
    printResidentMappings();
}

} // namespace

BENCH_FRESH_CASE(sceneMemory, "the study scene's first frame in its window: pipelines linked and the heap then")
{
    Memory::mapLargeBlocks();   // as the program does first thing
    printHeap("at start", 0);
    QString why;
    GpuDevice* device = GpuDevice::systemDefault(&why);
    bench::require(device, QStringLiteral("no GPU device: ") + why);
    const auto spec = LofiSpec::named(QStringLiteral("study"));
    bench::require(spec.has_value(), QStringLiteral("no study scene"));
    QScreen* screen = QGuiApplication::primaryScreen();
    bench::require(screen, QStringLiteral("no screen"));
    ScreenInfo info;
    info.qtFrame = screen->geometry();
    info.scale = 1;

    QElapsedTimer since;
    since.start();
    auto window = LofiWindow::make(info, *spec);
    bench::require(bool(window), QStringLiteral("no window for the study"));
    window->orderFront();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window->framesDrawn() > 0 || since.elapsed() > 30000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    bench::require(window->framesDrawn() > 0, QStringLiteral("the study drew no frame in 30 s"));
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    printHeap("at its first frame", GPU::shared().pipelinesLinked());
    bench::print("first frame %.0f ms after the window was asked for, on %s", double(since.elapsed()),
                 qPrintable(device->rendererName()));
    // What the program lets go a few seconds after a link: the shader compiler's code.
    const std::size_t released = Memory::releaseFilePages("/libLLVM");
    printHeap("compiler pages let go", GPU::shared().pipelinesLinked());
    bench::print("the shader compiler's resident code let go: %.1f MB", mb(double(released)));
    window->orderOut();
}

BENCH_FRESH_CASE(roomMemory, "the lodge burning at night, its first picture and first frame in its window: pipelines and heap")
{
    Memory::mapLargeBlocks();
    printHeap("at start", 0);
    QString why;
    GpuDevice* device = GpuDevice::systemDefault(&why);
    bench::require(device, QStringLiteral("no GPU device: ") + why);
    QScreen* screen = QGuiApplication::primaryScreen();
    bench::require(screen, QStringLiteral("no screen"));
    ScreenInfo info;
    info.qtFrame = screen->geometry();
    info.scale = 1;
    Defaults store;
    ManualClock wall { 1.7e9 };
    FireModel model { store, wall };
    model.fuel = 5400;
    model.lit = true;
    model.catchUp = 1;

    QElapsedTimer since;
    since.start();
    auto window = std::make_unique<RoomWindow>(info, RoomScene::load(QStringLiteral("lodge")), model, nullptr);
    window->roomView().show(QStringLiteral("night"));
    bench::print("room window made %.0f ms after it was asked for", double(since.elapsed()));
    window->orderFront();
    QEventLoop loop;
    QTimer poll;
    bool stillShown = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!stillShown && window->isExposed()) {
            stillShown = true;
            bench::print("exposed with its still %.0f ms after it was asked for", double(since.elapsed()));
        }
        // Past the tier chooser's measured frames: the tier the room keeps.
        if (window->framesDrawn() >= DrawTiers::TierChooser::warmUpFrames + DrawTiers::TierChooser::measuredFrames + 4
            || since.elapsed() > 60000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    bench::require(window->framesDrawn() > 0, QStringLiteral("the lodge drew no frame in 60 s"));
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    bench::print("%d frames %.0f ms after the window was asked for, %s tier", window->framesDrawn(), double(since.elapsed()),
                 window->roomView().tier() == DrawTiers::Tier::full ? "full" : "economical");
    printHeap("then", GPU::shared().pipelinesLinked());
    bench::print("of them linked where first read (inside a frame): %d", GPU::shared().pipelinesLinkedOnFirstRead());
    // Until the window has looked for programs it stopped drawing with.
    const int settled = window->framesDrawn() + 2 * RoomWindow::releaseEveryFrames;
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window->framesDrawn() >= settled || since.elapsed() > 120000)
            loop.quit();
    });
    loop.exec();
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    printHeap("programs let go", GPU::shared().pipelinesLinked());
    // And the paintings no draw read over a whole look since (the second look lets them go).
    const int looked = window->framesDrawn() + 2 * RoomWindow::releaseEveryFrames + 2;
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window->framesDrawn() >= looked || since.elapsed() > 180000)
            loop.quit();
    });
    loop.exec();
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    printHeap("paintings let go", GPU::shared().pipelinesLinked());
    bench::print("paintings' texels let go: %s, given again %d times", window->roomView().paintingParked() ? "yes" : "no",
                 window->roomView().paintingRefills());
    window->orderOut();
}
