#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// The ramen bar at night: steam off a bowl and two pots, paper lanterns and string lights,
// rain on the front windows, the wet street outside and four neon signs that now and then
// flicker (zap).
class RamenScene final : public LofiScript {
public:
    RamenScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Sign> signs;
    std::vector<Twinkle> lanterns;  // r: the lantern's size
    std::vector<Twinkle> bulbs;
    RainPx rain;
    RipplesPx ripples;
    SteamPx bowl;
    SteamPx pot1;
    SteamPx pot2;

    // The window panes, the rain's region; art pixels.
    static const std::vector<ARect>& panes();
};
