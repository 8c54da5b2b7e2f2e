#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiData.h"
#include "lofi/LofiKitCommon.h"

#include <array>
#include <initializer_list>
#include <vector>

// Lights the scenes share: the flicker timers of neon signs and tube lights (whose bursts the
// sound engine hears through the scene's flags), the pixel-art neon drawing, strings of
// Christmas and fairy lights, and the colour bands of a stove's flame. Main thread only.
// `Tube::step` is defined here too.

// Where a neon sign is painted and its colour.
struct SignPlace {
    ARect r;
    Vec3 col;
};

// A scene's neon signs in table order, each taking two draws: the seconds to its first burst
// (2-9), then the phase of its glow's pulse (0-6).
std::vector<Sign> makeSigns(std::initializer_list<SignPlace> places);

// Advances every sign's flicker timers, hands each sign to draw after its update (burst or
// not) and returns whether any sign was in a burst this frame, the frame the burst runs out
// included. A burst starting takes two draws (its length, then the time to the next one);
// every toggle within it one.
bool neonStep(std::vector<Sign>& signs, float dt, FnRef<void(const Sign&)> draw);

// The drawing of a neon sign in the pixel-art scenes: a dark veil over the painted sign into
// n while it is off, a slowly pulsing glow into a while it is on.
struct NeonPx {
    Sketch* n = nullptr;
    Sketch* a = nullptr;
    float t = 0;
    void operator()(const Sign& sign) const;
};
NeonPx neonPx(Sketch& n, Sketch& a, float t);

// A string of Christmas lights: each bulb fades in and out on its own slow cycle and is dark
// for more than half of it.
class XmasLights {
public:
    struct B {
        float x = 0, y = 0;  // art pixels
        float ph = 0;
        float sp = 0;  // radians per second
        Vec3 c;
    };
    std::vector<B> b;

    static constexpr std::array<Vec3, 5> colours = {rgb(255, 70, 60), rgb(255, 205, 90), rgb(90, 255, 140),
                                                    rgb(110, 160, 255), rgb(255, 110, 200)};

    // Three draws per bulb, in order: phase, speed, colour.
    explicit XmasLights(const std::vector<Vec2>& points);

    void step(Sketch& sk, float t) const;
};

// Warm fairy lights along a string, with a wave running along it and a flicker per bulb.
// ph holds one phase per bulb; a bulb without a phase is not drawn. Leaves the mask alone.
void fairyLights(Sketch& sk, const std::vector<Vec2>& points, const std::vector<float>& ph, float t);

// Band k of a flame h art pixels high (`flameSeg`), in whole pixels above its base: from
// the top of band k - 1 (0 for the first) up to round(stop k x h). Empty (from >= to) bands are not drawn.
struct FlameBand {
    int from = 0;
    int to = 0;
    Vec3 col;
    bool empty() const { return to <= from; }
};
std::array<FlameBand, 4> flameBands(float h);

// Stars of a pixel scene that flare briefly around each peak of sin(sp t + ph) and are dark
// the rest of the time: the star's pixel and a small glow, centred glowShift from the star's
// position, in glowCol. Leaves the mask alone.
void twinkleStars(Sketch& sk, const std::vector<Twinkle>& stars, float t, Vec2 glowShift, Vec3 glowCol);

// A fire drawn as a row of one-pixel flame columns standing on a common base row: tallest in
// the middle, nothing at the left edge, each column flickering on its own and banded by
// `flameSeg` from a pale base to a dark red tip.
struct FlameColumns {
    int first = 0;      // leftmost column
    int count = 1;      // columns first ... first + count - 1
    float base = 0;     // the row the flames stand on (their lower edge)
    float tall = 0;     // height in pixels at the middle before the flicker
    float power = 1;    // shape of the envelope across the row
    float jitter = 0;   // a column's height varies by jitter x (u - 1/2)
    float alpha = 1;

    // Height of column i in whole pixels for the draw u: at least 1.
    int height(int i, float t, float u) const;
    // One draw per column, left to right.
    void draw(Sketch& n, float t) const;
};

// The warm light a fire throws: a wide dim glow and a small bright one over the fire, both
// breathing with the flames. One draw.
struct Firelight {
    Vec2 wide;
    float wideR = 0;
    float wideA = 0;  // opacity before the flicker
    Vec2 core;
    float coreR = 0;
    float coreA = 0;

    void draw(Sketch& a, float t) const;
};
