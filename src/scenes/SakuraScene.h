#pragma once

#include "lofi/Lofi.h"

#include <vector>

// The sakura river at dusk: the water wavers and carries petals downstream, lanterns and lit
// windows glow, three stars twinkle and cherry petals blow across the whole picture. Raises
// no flag.
class SakuraScene final : public LofiScript {
public:
    SakuraScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The river's water; fractions of the painting.
    static const Polygon& river();

    // A petal floating on the river; painting fractions.
    struct Drift {
        float x = 0, y = 0;
        float v = 0;    // downstream, painting widths per second
        float ph = 0;
        float rot = 0;  // base rotation
    };
    // A petal blowing through the air; drawable pixels.
    struct Petal {
        float x = 0, y = 0;
        float size = 0;
        float fall = 0;  // fall speed scale
        float amp = 0;   // sway scale
        float rate = 0;  // sway, radians per second
        float ph = 0;
        bool tumble = false;  // flips over as it falls
        float flip = 0;
        float frate = 0;
        int cell = 0;  // its picture in the atlas
        float rest = 0;  // tilt
    };

    // The petals kept in the air.
    static constexpr std::size_t petalCount = 34;

    // For tests.
    const std::vector<Drift>& floating() const { return floating_; }
    const std::vector<Petal>& petals() const { return petals_; }
    std::vector<Petal>& petalsForTest() { return petals_; }

private:
    // A new petal: entering at the top, or anywhere on the picture when filling the air.
    static Petal makePetal(bool top, float W, float H, float s);

    std::vector<Twinkle> lights_;
    std::vector<Twinkle> stars_;
    std::vector<Drift> floating_;
    std::vector<Petal> petals_;
};
