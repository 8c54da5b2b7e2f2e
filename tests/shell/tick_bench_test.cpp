// Measures, and only prints, what one controller tick costs: the fireplace mode (no
// window list needed) and the room mode with one overlay on the screen, where the tick
// also fetches the window list, tests coverage and finds the snow surfaces. The desktop
// parts are doubles, so this is the controller's own work plus the fire and its sound.
// No timing is asserted.
#include "ControllerFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

double microsecondsPerTick(ControllerRig& rig, int ticks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
        rig.media.advance(0.05);
        rig.app->tick();
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / ticks;
}

void report(const char* what, std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    std::printf("tick, %s: median %.1f us, best %.1f us, worst %.1f us per tick (%zu runs of 2000)\n", what,
                runs[runs.size() / 2], runs.front(), runs.back(), runs.size());
}

} // namespace

TEST(TickBench, CostPerTick)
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
