#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPixel.h"

#include <array>
#include <vector>

// A warm room looking out through five panes onto a Christmas market in the snow: snow and
// chimney smoke beyond the glass, the stalls' lights, a glittering tree with its star, a
// garland along the top, a candle, a laptop's glow and steaming cocoa. Art pixels; raises no
// flag.
class MarketScene final : public LofiScript {
public:
    MarketScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The window panes; art pixels.
    static const std::vector<ARect>& panes();
    // Things standing before the window; art pixels.
    static const std::vector<ARect>& front();
    // The bulb places on the tree; art pixels.
    static const std::vector<std::pair<float, float>>& tree();
    // The stall lights; art pixels.
    static const std::vector<std::pair<float, float>>& stalls();
    // The garland bulbs; art pixels.
    static const std::vector<std::pair<float, float>>& garland();

    // State, open to the tests.
    SnowPx snow;
    XmasLights lights;
    const std::vector<float> gph;  // garland phases
    const std::vector<float> sph;  // stall-light phases
    std::array<SteamPx, 2> smoke;
    SteamPx steam;
};
