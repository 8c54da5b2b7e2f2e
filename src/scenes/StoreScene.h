#pragma once

#include "lofi/Lofi.h"

// The script of the all-night store. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class StoreScene final : public LofiScript {
public:
    StoreScene() = default;

    // The shop window; art pixels.
    static const std::vector<std::pair<float, float>>& glass();
    // Shelves and stands before the window; art pixels.
    static const std::vector<ARect>& front();
};
