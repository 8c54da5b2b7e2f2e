#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitPixel.h"

#include <utility>
#include <vector>

// The all-night store: a rainy street with neon signs, puddles and passing cars through
// the front window, ceiling tubes of which one now and then flickers out (flick), glowing
// drinks fridges, steaming noodles and a flickering laptop. zap while a sign flickers.
class StoreScene final : public LofiScript {
public:
    StoreScene();
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    std::vector<Sign> signs;
    Tube tube;
    int which = 0;  // the tube that goes out in a burst (index into tubes())
    RainPx rain;
    DropsPx drops;
    RipplesPx ripples;
    CarsPx cars;
    SteamPx steam;

    // The ceiling tubes (x, y, size); art pixels.
    static const std::vector<Vec3>& tubes();
    // The front window as one rectangle, the region of the rain and the drops; art pixels.
    static const std::vector<ARect>& window();
    // The shop window; art pixels.
    static const std::vector<std::pair<float, float>>& glass();
    // Shelves and stands before the window; art pixels.
    static const std::vector<ARect>& front();
};
