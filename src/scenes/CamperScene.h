#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <array>
#include <optional>
#include <vector>

// The lakeside camper at night: the lake rippling with moonlight glinting on it, the moon's
// glow, twinkling stars and now and then a shooting star, a flickering lantern with two moths
// circling it, fireflies over the meadow. Art pixels; raises no flag.
class CamperScene final : public LofiScript {
public:
    CamperScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The lake; fractions of the painting.
    static const Polygon& lake();

    // A streak of moonlight on the water: left end and row, age, life, length 1...3 pixels.
    struct Glint {
        float x = 0, y = 0, t = 0, life = 0, len = 0;
    };
    // A shooting star: start, velocity (px/s), age, life.
    struct Shoot {
        float x = 0, y = 0, vx = 0, vy = 0, t = 0, life = 0;
    };
    // A moth circling the lantern: angle, orbit radius, angular speed, phase.
    struct Moth {
        float angle = 0, radius = 0, speed = 0, phase = 0;
    };

    // State, open to the tests.
    const std::vector<Twinkle> stars;
    std::vector<Glint> glints;
    float gT = 0;  // seconds to the next glint
    std::optional<Shoot> ss;
    float ssT = 0;  // seconds to the next shooting star
    std::array<Moth, 2> moths{};
    FirefliesPx flies;

private:
    void water(Sketch& n, Sketch& a, float t, float dt);
    void twinkle(Sketch& a, float t) const;
    void shooting(Sketch& a, float dt);
    void lantern(Sketch& a, float t) const;
    void flutter(Sketch& n, float t, float dt);
};
