// One tick of the controller, with the desktop parts as doubles: the controller's own work
// plus the fire and its sound.
#include "Bench.h"

#include "shell/ControllerFakes.h"

#include <algorithm>
#include <vector>

namespace {

double microsecondsPerTick(ControllerRig& rig, int ticks)
{
    const bench::Meter meter;
    for (int i = 0; i < ticks; ++i) {
        rig.media.advance(0.05);
        rig.app->tick();
    }
    return meter.cpuMs() * 1000 / ticks;
}

void report(const char* what, std::vector<double> runs)
{
    const double best = *std::min_element(runs.begin(), runs.end());
    const double worst = *std::max_element(runs.begin(), runs.end());
    const std::size_t count = runs.size();
    bench::print("%s: median %.1f us of CPU, best %.1f us, worst %.1f us per tick (%zu runs of 2000)", what,
                 bench::median(runs), best, worst, count);
}

} // namespace

BENCH_CASE(tick, "one controller tick: the fireplace, and the room with an overlay and 12 windows")
{
    std::vector<double> fireplace, room;
    for (int run = 0; run < 5; ++run) {
        ControllerRig rig;
        rig.fire.fuel = 5400;
        rig.launch();
        rig.fire.light();
        fireplace.push_back(microsecondsPerTick(rig, 2000));

        ControllerRig roomRig;
        roomRig.withRooms = true;
        roomRig.withOverlays = true;
        roomRig.defaults.setString(QStringLiteral("roomScene"), QStringLiteral("lodge"));
        roomRig.fire.fuel = 5400;
        roomRig.launch();
        roomRig.fire.light();
        roomRig.overlay()->active = true;
        for (int i = 0; i < 12; ++i) {
            WindowInfo w;
            w.number = std::uint32_t(100 + i);
            w.ownerPid = 1;
            w.bounds = QRectF(60 * i, 40 * i, 500, 350);
            roomRig.windows.windows.push_back(w);
        }
        room.push_back(microsecondsPerTick(roomRig, 2000));
    }
    report("fireplace window", fireplace);
    report("room and one overlay, 12 windows", room);
}
