#pragma once

#include "lofi/Lofi.h"

#include <vector>

// Short glints of sunlight on a painted sea, shared by the rooftop and the crossing: a steady
// stream of thin horizontal dashes that flare and fade within a second, gathered by an
// acceptance rule towards where the sun's path lies, and longer nearer the viewer.
struct SeaGlint {
    float x = 0, y = 0;  // fractions of the painting
    float t = 0;         // age, seconds
    float life = 0;      // seconds
    float len = 0;       // length, pixels
};

// How one sea's glints are made and drawn.
struct SeaGlintRule {
    float every = 0.01f;  // seconds between glints
    // Whether an attempt at point p with its draw u keeps p (the fourth attempt always does).
    bool (*accept)(Vec2 p, float u) = nullptr;
    // The length factor at height y: len = (2 + 5 u) s reach(y).
    float (*reach)(float y) = nullptr;
    Vec3 col;
    float peak = 1;  // alpha at the middle of a glint's life
};

// Spawns (the timer catching up in a loop), ages and removes the glints, then draws each into
// `a`. Draws per glint, in order: up to four attempts of a point in `sea` (ptIn) and u, then
// the life and the length's u.
void stepGlints(std::vector<SeaGlint>& glints, float& timer, const Polygon& sea, const SeaGlintRule& rule,
                Sketch& a, float W, float H, float dt);
