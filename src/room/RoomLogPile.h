#pragma once

#include <vector>

// The painted logs of a room view between frames: how visible each one is and how it
// drops into place when the fuel grows. One slot per painted log of the layout.
struct RoomLogPile {
    std::vector<float> alpha;    // visibility 0…1 of each painted log
    std::vector<float> drop;     // vertical offset in points while dropping in (negative = above)
    std::vector<float> dropVel;  // points per second, positive downwards
    int shown = -1;              // logs shown; -1 until the first frame
    bool burnAwayOK = true;      // the top log may show its burn-away

    static constexpr float dropHeight = 46;    // a new log starts this far above its place
    static constexpr float gravity = 900;      // points per second squared
    static constexpr float bounceSpeed = 60;   // a landing faster than this bounces
    static constexpr float fadeIn = 7;         // visibility per second
    static constexpr float fadeOut = 1.4f;

    // One log per begun 1800 seconds of fuel, at most three; exactly 3600 s is two.
    static int countFor(double fuel);

    // n zeroed slots, nothing shown yet.
    void reset(int slotCount);
    int slotCount() const { return int(alpha.size()); }

    // One frame: n logs should lie in the fire now (clamped to the slots).
    void step(int n, float dt);

    // Whether a log is still dropping, bouncing or fading.
    bool isMoving() const;
};
