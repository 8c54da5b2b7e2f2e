#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"

#include <array>
#include <vector>

// The rainy alley at night: the wet road wavers with rain rings on it, rain streaks over the
// whole painting, four neon signs now and then stutter (raising `zap` for the neon hum), four
// paper lanterns breathe and patches of mist drift through the middle distance.
class StreetScene final : public LofiScript {
public:
    // A rain ring on the road.
    struct Rip {
        float x = 0, y = 0;  // centre, pixels
        float m = 0;         // largest radius, pixels
        float t = 0;         // age
        float life = 0;
    };
    struct Lantern {
        float x = 0, y = 0;  // fractions of the painting
        float size = 0;      // a fraction of the width
        Vec3 col;
    };
    // A patch of mist.
    struct Mist {
        float x = 0, y = 0;  // fractions of the painting
        float radius = 0;    // a fraction of the width
        float speed = 0;     // painting widths per second
    };

    StreetScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The wet road, from the far end of the street to the bottom edge; fractions of the painting.
    static const Polygon& road();
    static const std::array<Lantern, 4> lanterns;

    std::vector<Rip> rip;
    float ripT = 0;  // seconds to the next ring
    std::vector<Sign> signs;
    std::vector<Mist> mist;
    RainSm rain;

private:
    void puddles(Sketch& n, float W, float H, float s, float t, float dt);
};
