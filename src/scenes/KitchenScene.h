#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiKitLights.h"
#include "lofi/LofiKitPixel.h"

#include <vector>

// A kitchen on Christmas Eve: snow falling past three panes, a small tree with coloured bulbs
// and a star, a garland along the window, an oven whose glow flickers and throws the odd spark
// (it raises `fireOn`), a steaming kettle and a cup of tea. Art pixels.
class KitchenScene final : public LofiScript {
public:
    KitchenScene();

    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on) override;

    // The window panes; art pixels.
    static const std::vector<ARect>& panes();
    // The jug on the sill; art pixels.
    static const std::vector<ARect>& front();
    // The bulb places on the tree; art pixels.
    static const std::vector<std::pair<float, float>>& tree();
    // The garland bulbs; art pixels.
    static const std::vector<std::pair<float, float>>& garland();

    // State, open to the tests.
    SnowPx snow;
    XmasLights lights;
    const std::vector<float> gph;  // garland phases
    SteamPx kettle;
    SteamPx steam;
};
