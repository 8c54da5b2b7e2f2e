#include "fireplace/FireModel.h"

#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Measures, and only prints, what the tick's fire step costs: an hour of simulated
// time at speed 1 in 0.05 s steps, each step advancing the fire and reading its
// intensity as the tick does. No timing is asserted.
TEST(FireModelBench, CostPerTickStepOverAnHourAtSpeedOne)
{
    constexpr int steps = 3600 * 20;
    std::vector<double> perStep;
    double sink = 0;
    for (int run = 0; run < 7; ++run) {
        Defaults store;
        ManualClock wall(1.7e9);
        FireModel model(store, wall);
        model.fuel = 5400; // burns all hour
        model.light();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i) {
            model.advance(0.05 * model.speed());
            sink += model.intensity();
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        perStep.push_back(took.count() / steps);
        EXPECT_NEAR(model.fuel, 1800, 1e-6);
    }
    std::sort(perStep.begin(), perStep.end());
    std::printf("fire step: %d steps of 0.05 s, per step median %.1f ns, best %.1f ns, worst %.1f ns "
                "(7 runs; checksum %.3f)\n",
                steps, perStep[perStep.size() / 2], perStep.front(), perStep.back(), sink);
}
