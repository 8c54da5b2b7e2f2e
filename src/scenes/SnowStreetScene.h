#pragma once

#include "lofi/Lofi.h"

#include <vector>

// The snowy alley at night: snow falls and lights up in the street lamp's cone, a paper
// lantern flickers, warm windows breathe, a vending machine's light now and then stutters
// (raising `zap` for the sound) and clumps of snow slide off the roofs.
class SnowStreetScene final : public LofiScript {
public:
    SnowStreetScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The street lamp's cone of light; fractions of the painting.
    static const Polygon& cone();

    // A snowflake; drawable pixels.
    struct Flake {
        float x = 0, y = 0;
        float r = 0;   // size
        float v = 0;   // fall speed
        float ph = 0;  // sway phase
        float sw = 0;  // sway speed amplitude
        float al = 0;
    };
    // A clump of snow sliding off a roof.
    struct Clump {
        float x = 0, y = 0;
        float vx = 0, vy = 0;
        float t = 0;  // age
        float life = 0;
        float r = 0;
    };
    // The vending machine's stutter.
    struct Vend {
        float next = 0;   // seconds until a stutter may start
        float burst = 0;  // seconds of stutter left
        float tog = 0;    // seconds until the light toggles in a stutter
        bool off = false; // the light is out
    };

    // The roof edges snow slides from; fractions of the painting.
    static const std::vector<Vec2>& roofs();
    // How many flakes fall at a painting W pixels wide.
    static int flakeCount(float W);

    // For tests.
    const Vend& vend() const { return vend_; }
    Vend& vendForTest() { return vend_; }
    const std::vector<Flake>& snow() const { return snow_; }
    std::vector<Flake>& snowForTest() { return snow_; }
    const std::vector<Clump>& clumps() const { return clumps_; }
    float slideTimer() const { return cT_; }

private:
    static Flake makeFlake(bool top, float W, float H, float s);

    std::vector<Twinkle> windows_;
    Vend vend_;
    std::vector<Clump> clumps_;
    float cT_ = 0;
    std::vector<Flake> snow_;
};
