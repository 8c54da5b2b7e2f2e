#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"
#include "scenes/SeaGlints.h"

#include <vector>

// The rooftop above the sea at sunset: string lights twinkle over the terrace, glints of sun
// flicker on the sea, now and then a flock of birds crosses the sky and dust drifts up
// through the warm light.
class RooftopScene final : public LofiScript {
public:
    using Glint = SeaGlint;

    RooftopScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The lit stretch of sea; fractions of the painting.
    static const Polygon& sea();
    // How the glints gather towards the sun's path on the right and lengthen towards the viewer.
    static const SeaGlintRule glintRule;

    const std::vector<Twinkle> bulbs;  // r: 13 or 22 (times W / 1440)
    std::vector<Glint> glints;
    float gT = 0;  // seconds to the next glint
    Flocks flocks;
    Motes motes;
};
