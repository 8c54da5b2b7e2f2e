// One tick of the controller, with the desktop parts as doubles: the controller's own work
// plus the fire and its sound.
#include "Bench.h"

#include "shell/ControllerFakes.h"

#include <algorithm>
#include <vector>

namespace {

struct Cost {
    std::vector<double> cpu, wall;   // microseconds a tick, one figure a run
};

void measure(ControllerRig& rig, int ticks, Cost& cost)
{
    const bench::Meter meter;
    for (int i = 0; i < ticks; ++i) {
        rig.media.advance(0.05);
        rig.app->tick();
    }
    cost.cpu.push_back(meter.cpuMs() * 1000 / ticks);
    cost.wall.push_back(meter.wallMs() * 1000 / ticks);
}

void report(const char* what, Cost cost)
{
    const double best = *std::min_element(cost.cpu.begin(), cost.cpu.end());
    const double worst = *std::max_element(cost.cpu.begin(), cost.cpu.end());
    const std::size_t count = cost.cpu.size();
    bench::print("%s: median %.2f us of CPU, best %.2f us, worst %.2f us per tick; wall median %.2f us (%zu runs of 2000)",
                 what, bench::median(cost.cpu), best, worst, bench::median(cost.wall), count);
}

} // namespace

BENCH_CASE(tick, "one controller tick: the fireplace, and the room with an overlay and 12 windows")
{
    Cost fireplace, room;
    for (int run = 0; run < 5; ++run) {
        ControllerRig rig;
        rig.fire.fuel = 5400;
        rig.launch();
        rig.fire.light();
        measure(rig, 2000, fireplace);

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
        measure(roomRig, 2000, room);
    }
    report("fireplace window", fireplace);
    report("room and one overlay, 12 windows", room);
}
