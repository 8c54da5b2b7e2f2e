#pragma once

#include "lofi/Lofi.h"

// The script of the Christmas Eve kitchen. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class KitchenScene final : public LofiScript {
public:
    KitchenScene() = default;

    // The window panes; art pixels.
    static const std::vector<ARect>& panes();
    // The jug on the sill; art pixels.
    static const std::vector<ARect>& front();
    // The bulb places on the tree; art pixels.
    static const std::vector<std::pair<float, float>>& tree();
    // The garland bulbs; art pixels.
    static const std::vector<std::pair<float, float>>& garland();
};
