#pragma once

#include "overlay/WindowSurfaces.h"

#include <QSizeF>

#include <cstdio>
#include <optional>
#include <vector>

// The GPU and CPU benchmark (--bench): every overlay effect and every room drawn offscreen
// at the first screen's size and timed by the GPU's clock, then the particle steps, their
// vertices and the window list fetch timed on the CPU. Prints a fixed report; writes no
// files. Needs the GPU context (a QGuiApplication); main thread only.
namespace Bench {

struct Options {
    // The screen measured: points and device pixels per point; the first screen's when
    // not given (1440 x 900 at 2 without a screen).
    std::optional<QSizeF> screen;
    double scale = 0;
    // Frames timed a GPU case after those not counted.
    int frames = 40;
    int warmUp = 5;
    // Share of the particle steps and CPU loops run (1: the full counts; tests run less).
    double steps = 1;
    // Appends the wall clock around each GPU frame's commit and wait to its line, the
    // check on the timer queries (velmora-bench).
    bool wall = false;
    std::FILE* out = stdout;
};

// Runs every case and prints the report.
void run(const Options& options = {});

// The three surfaces the snow, leaves and fireflies settle on, for a screen `height`
// points high: two windows and a dock along the bottom.
std::vector<SnowSurface> surfaces(double height);

// Vertices a rain field of these counts needs, and what the scratch buffer of the rain
// case takes: at most 20,000 vertices, else nothing is written.
constexpr int rainScratchVertices = 20000;
inline int rainVertices(int dropsAndRunners, int trailPoints) { return 6 * dropsAndRunners + 6 * trailPoints; }

} // namespace Bench
