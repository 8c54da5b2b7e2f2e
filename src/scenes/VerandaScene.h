#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPainted.h"

#include <array>
#include <vector>

// The autumn veranda: maple leaves tumble down, the pond's reflection ripples and rings
// spread on it, the wind bell's paper strip swings and its glass glints, the afternoon sun
// glows with dust in it, and a cup of tea steams. Raises no flag.
class VerandaScene final : public LofiScript {
public:
    VerandaScene() = default;

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The pond; fractions of the painting.
    static const Polygon& pond();
    // The wind bell's paper tail; fractions of the painting.
    static const Polygon& tail();
    // The cells of the "leaves" atlas that hold maple leaves.
    static constexpr std::array<int, 8> maples{0, 3, 5, 6, 9, 11, 12, 14};

    // A falling leaf; drawable pixels.
    struct Leaf {
        float x = 0, y = 0;
        float size = 0;
        float fall = 0;  // fall speed
        float amp = 0;   // sway size
        float rate = 0;  // sway, radians per second
        float ph = 0;
        float flip = 0;  // tumble phase
        float frate = 0;
        float rest = 0;  // base tilt
        float age = 0;
        int cell = 0;
    };
    // A ring spreading on the pond; painting fractions.
    struct Ring {
        float x = 0, y = 0;
        float t = 0;
        float life = 0;
    };

    // The leaves kept falling.
    static constexpr std::size_t leafCount = 16;

    // For tests.
    const std::vector<Leaf>& leaves() const { return leaves_; }
    std::vector<Leaf>& leavesForTest() { return leaves_; }
    const std::vector<Ring>& rings() const { return rings_; }
    float ringTimer() const { return rT_; }

private:
    // A new leaf: high up and fading in (top), or anywhere in the fall zone, fully visible.
    static Leaf makeLeaf(bool top, float W, float H, float s);

    std::vector<Leaf> leaves_;
    std::vector<Ring> rings_;
    float rT_ = 1;
    Motes motes_;
    SteamSm steam_;
};
