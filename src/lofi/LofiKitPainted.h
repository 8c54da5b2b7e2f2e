#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitCommon.h"

#include <vector>

// Effects of the painted scenes, which draw at the painting's fitted size in drawable pixels
// with smooth (unsnapped) primitives: rain lines, steam puffs, dust motes, flocks of birds and
// raindrops on window glass. Each keeps its own particles, starts empty and is stepped by its
// scene once per frame while its effect is on; between steps nothing moves or ages, and an
// effect that is not stepped takes nothing from Rnd.
//
// W and H are the painting's fitted size; regions are fractions of it. Random numbers come
// from Rnd in a fixed order per effect (given with each step). Main thread only.

// Falling rain lines. Near drops (a large depth draw) are faster, longer, brighter and wider.
class RainSm {
public:
    struct D {
        float x = 0, y = 0;  // head of the streak
        float vy = 0;        // fall speed, pixels per second
        float len = 0;       // streak length
        float al = 0;        // opacity
        float w = 0;         // line width
    };
    std::vector<D> st;

    // Tops the list up to count drops anywhere in region (a longer list is kept), moves them
    // and draws each as a line from its tail to its head, with mask set while drawing. A drop
    // whose whole streak has left the region's bottom comes back just above its top. Three
    // draws per new or returning drop: its depth, x, y.
    void step(Sketch& sk, float dt, float W, float H, const ARect& region, int count, float lengthK,
              float alphaK, float widthK, float slant, Vec3 col, int mask);
};

// Soft puffs rising from a cup, one every 0.28 s; each lives 3.2 s.
class SteamSm {
public:
    struct P {
        float x = 0, y = 0;  // where it was born
        float t = 0;         // age
        float ph = 0;        // phase of its sway
    };
    float t = 0;
    std::vector<P> p;

    // (x0, y0): the source, in fractions of the painting. Two draws per puff.
    void step(Sketch& sk, float dt, float W, float H, float x0, float y0);
};

// Dust motes drifting up and to the right through a beam of light; recycled, never removed.
class Motes {
public:
    struct M {
        float x = 0, y = 0;    // fractions of the painting
        float vx = 0, vy = 0;  // fractions per second
        float s = 0;           // size factor
        float ph = 0;          // shimmer phase
    };
    std::vector<M> st;

    // Makes count motes at the first step (six draws each) below y0; a mote that drifts above
    // y0 - 0.05 or past the right edge comes back low on the left (two draws).
    void step(Sketch& sk, float dt, float W, float H, float t, int count, float y0, Vec3 col);
};

// Flocks of birds crossing the sky, at most one new flock per frame.
class Flocks {
public:
    struct Bird {
        float dx = 0, dy = 0;  // offset from the flock's position
        float ph = 0;
        float s = 0;  // size factor
    };
    struct Flock {
        float dir = 1;  // +1 to the right, -1 to the left
        float x = 0, y = 0;
        float v = 0;
        std::vector<Bird> birds;
    };
    float fT = 0;  // seconds to the next flock
    std::vector<Flock> flocks;

    // scale: a bird's size (W / 1440); y0...y1: the band of heights; gap: seconds between
    // flocks. A new flock takes 5 draws and 4 per bird.
    void step(Sketch& sk, float dt, float t, float W, float H, float scale, Vec3 col, float al, float y0,
              float y1, FloatRange gap);
};

// Raindrops on window glass; some run down and leave a wet track.
class DropsSm {
public:
    struct D {
        float x = 0, y = 0;
        float r = 0;  // radius
        bool run = false;
        float t = 0;  // age
        float life = 0;
        std::vector<Vec2> trail;  // oldest first, at most 12 points
    };
    float t = 0;
    std::vector<D> p;

    // rects: the panes in fractions of the painting; scale: the drops' size (W / 1440). Six
    // draws per new drop, one per running drop per frame. With no panes or every <= 0
    // nothing spawns and the timer holds.
    void step(Sketch& sk, float dt, float W, float H, float scale, const std::vector<ARect>& rects,
              float every, int mask);
};
