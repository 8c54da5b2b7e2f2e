#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitCommon.h"

#include <vector>

// Small particle effects of the pixel-art scenes: rain streaks, drops on window panes, steam
// puffs, puddle ripples, fireflies, passing cars and snow. Each keeps its own particles,
// advances them by the frame time and adds art-pixel primitives to the sketch it is given.
// A scene steps an effect only while the effect is switched on, so an effect that is off
// keeps its particles where they were, draws nothing and takes nothing from Rnd.
//
// Everything is in art pixels of the 320 x 180 grid, y down, and seconds. Random numbers come
// from Rnd in a fixed order per effect; scenes rely on that order, so it is part of each
// step's behaviour (the comments give the draws). Main thread only.

// Falling rain streaks, one pixel wide, trailing upwards from their head.
class RainPx {
public:
    struct D {
        float x = 0, y = 0;
        float v = 0;   // fall speed
        int l = 0;     // streak length in pixels: 2, 3 or 4
        float al = 0;  // opacity
    };
    std::vector<D> st;

    // Tops the list up to count streaks (a longer list is kept), moves and draws them inside
    // the bounding box of rects, with mask set while drawing. Five draws per new streak.
    // An empty rects has no region: nothing moves or draws.
    void step(Sketch& sk, float dt, const std::vector<ARect>& rects, int count, Vec3 col, float slant,
              int mask);

private:
    static D make(const ARect& box, bool initial);
};

// Raindrops sitting on window panes; some run down and leave a short trail.
class DropsPx {
public:
    struct D {
        float x = 0, y = 0;
        bool run = false;
        float t = 0;  // age
        float life = 0;
        std::vector<Vec2> trail;  // oldest first, at most 8 points
    };
    float t = 0;
    std::vector<D> p;

    // A new drop every `every` seconds on a random pane (five draws), one draw per running
    // drop per frame. With no panes or every <= 0 nothing spawns and the timer holds.
    void step(Sketch& sk, float dt, const std::vector<ARect>& panes, float every, float run, int mask);
};

// Puffs rising from one point, such as a mug or a pot.
class SteamPx {
public:
    struct P {
        float x = 0, y = 0;
        float t = 0;  // age
        float ph = 0;
    };
    float t = 0;
    std::vector<P> p;
    float x = 0, y = 0, every = 0, life = 0, rise = 0, spread = 0, al = 0;
    Vec3 col{};

    SteamPx(float x, float y, float every, float life, float rise, float spread, Vec3 col, float al);

    // Two draws per puff; leaves the sketch's mask alone. every <= 0 makes no puffs.
    void step(Sketch& sk, float dt);
};

// Rings on a puddle: two side pixels on the ripple's row and its upper edge one row above.
class RipplesPx {
public:
    struct P {
        float x = 0, y = 0;  // whole pixels
        float t = 0;         // age
        float life = 0;
    };
    float t = 0;
    std::vector<P> p;

    // Four draws per ripple: the interval (every x 0.5 ... 1.5), x, y, life.
    void step(Sketch& sk, float dt, const ARect& box, int mask, float every, Vec3 col);
};

// Wandering fireflies that blink now and then.
class FirefliesPx {
public:
    struct F {
        float x = 0, y = 0;
        float hd = 0;    // heading, radians
        float sp = 0;    // speed
        float fl = 0;    // flash progress 0 ... 1, 0 between flashes
        float wait = 0;  // seconds to the next flash
        float len = 0;   // seconds a flash lasts
    };
    std::vector<F> st;

    // Makes count flies once, when it has none (six draws each); then one draw per fly per
    // frame, and one more when its flash ends. Leaves the sketch's mask alone.
    void step(Sketch& sk, float dt, int count, const ARect& box);
};

// Cars passing along a wet road, at most one new car per frame.
class CarsPx {
public:
    struct Car {
        float x = 0;
        float v = 0;
        float dir = 1;  // +1 to the right, -1 to the left
    };
    std::vector<Car> cars;
    float next = 0;

    // The first car comes 2 to 6 seconds after the effect is made (one draw).
    CarsPx();

    // Three draws per new car; five per car drawn (the road reflections' jitter), whether or
    // not the reflections show.
    void step(Sketch& sk, float dt, float from, float to, FnRef<float(float)> road, FloatRange every,
              FloatRange speed, int mask);
};

// Pixel snowfall in a box; keeps exactly its number of flakes.
class SnowPx {
public:
    struct Box {
        float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    };
    struct F {
        float x = 0, y = 0;
        float v = 0;
        float ph = 0;
        bool big = false;
        float al = 0;
    };
    Box box;
    std::vector<F> f;

    SnowPx(Box box, int count);

    // One flake, six draws: big, x, y, v, ph, al. initial: anywhere in the box; otherwise
    // just above it.
    static F make(const Box& box, bool initial);

    void step(Sketch& sk, float dt, float t, int mask);
};

// Snow seen through a window: flakes fall with a sway and a steady sideways drift, the scene's
// mask hides them outside the glass, and one that has fallen below the window comes back just
// above it. A flake is one pixel, or a 2 x 2 block when big. The scene keeps the flakes (so
// that several windows can share one list); this holds how they are made and how they fall.
struct WindowSnow {
    struct F {
        float x = 0, y = 0;
        float v = 0;   // fall speed
        float ph = 0;  // sway phase
        bool big = false;
        float al = 0;
    };

    float x0 = 0, x1 = 0;   // where flakes start across
    FloatRange start;       // heights of the first flakes
    FloatRange enter;       // heights a returning flake starts at
    float bottom = 0;       // a flake below this comes back
    FloatRange speed;
    float bigChance = 0;
    FloatRange alpha;
    float swayRate = 0;     // radians per second of the +-3 px/s sway
    float drift = 0;        // px/s, + to the right
    Vec3 col;

    // Six draws in order: x, y, speed, phase, big, alpha.
    F make(bool initial) const;
    // Moves one flake by dt, replaces it once below `bottom` and draws it; leaves the mask
    // alone.
    void step(Sketch& sk, F& f, float dt, float t) const;
};
