#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"
#include "scenes/SeaGlints.h"

#include <array>
#include <vector>

// A level crossing by the sea on a summer afternoon: the sun glows, glints sparkle on the
// sea, the crossing's lamps flash about once a minute while its bell rings (`crossOn`), birds
// cross the sky, three dragonflies hover and dart over the meadows and dust drifts in the sun.
class CrossingScene final : public LofiScript {
public:
    using Glint = SeaGlint;
    struct Fly {
        Vec2 p;       // fractions of the painting
        Vec2 target;  // where it is heading
        float wait = 0;  // seconds until it picks a new target
        float ph = 0;
    };
    // The crossing's train cycle: seconds to the next train, seconds of ringing left.
    struct Cross {
        float next = 0;
        float left = 0;
    };
    // A warning lamp: x, y as fractions of the painting, radius as a fraction of the width.
    struct Lamp {
        float x = 0, y = 0, radius = 0;
    };

    CrossingScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The sunlit sea; fractions of the painting.
    static const Polygon& sea();
    // A random resting spot over one of the two meadows (three draws).
    static Vec2 zone();
    // How the glints gather under the sun around x = 0.34 and lengthen towards the shore.
    static const SeaGlintRule glintRule;
    // Two signals, each with a left and a right lamp.
    static constexpr std::array<Lamp, 4> lamps = {{
        {0.188f, 0.543f, 0.013f},
        {0.247f, 0.543f, 0.013f},
        {0.436f, 0.566f, 0.006f},
        {0.466f, 0.566f, 0.006f},
    }};

    Cross cross;
    std::vector<Glint> glints;
    float gT = 0;  // seconds to the next glint
    std::vector<Fly> flies;
    Flocks flocks;
    Motes motes;

private:
    void dragonflies(Sketch& n, float W, float H, float s, float t, float dt);
};
