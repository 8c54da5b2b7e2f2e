#pragma once

#include "lofi/Lofi.h"

// The script of the Christmas market. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class MarketScene final : public LofiScript {
public:
    MarketScene() = default;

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
};
