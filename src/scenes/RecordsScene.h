#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <utility>
#include <vector>

// The record shop at night: a record turning at 33 1/3, a string of bulbs across the
// ceiling, rain, drops and a wet street beyond the door and the window with six neon signs
// (zap while one flickers), a desk lamp and a steaming cup.
class RecordsScene final : public LofiScript {
public:
    RecordsScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Twinkle> bulbs;
    std::vector<Sign> signs;
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    SteamPx steam;

    // The door's glass, the transom and the window; art pixels.
    static const std::vector<ARect>& glass();
    // Things before the glass; art pixels.
    static const std::vector<ARect>& front();
    // The record on the turntable (centre x, centre y, semi-axes); art pixels.
    static const LofiMask::Quad& record();
    // The bulbs along the sagging string, left to right; art pixels.
    static const std::vector<std::pair<float, float>>& bulbXY();
};
