#pragma once

#include "lofi/Lofi.h"

// The second hand of a wall clock in a scene, following the real time (never the scene's
// own clock). It rests on each second and jumps to the next one during the first eighth of
// it, like a quartz clock's hand. Main thread only, as every scene.
struct SecondHand {
    float pos = 0;    // seconds on the dial, 0 ... 60 (60 points straight up again)
    float angle = 0;  // radians; second 0 points up and the hand turns clockwise (y down)
    Vec2 dir{0, -1};  // (cos angle, sin angle)

    // The hand at `wallSeconds` seconds since 1970.
    static SecondHand at(double wallSeconds);
    // The hand now, on the clock the scenes read (LofiClock).
    static SecondHand now() { return at(LofiClock::now()); }

    // A pixel-art hand: `count` art pixels from the centre outwards, pixel i snapped from
    // (centre + i dir), so the first one sits on the hub.
    void pixels(Sketch& sk, Vec2 centre, int count, Vec3 col, float a) const;
};
