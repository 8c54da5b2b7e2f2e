#pragma once

#include "lofi/Lofi.h"

// The script of the rainy greenhouse. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class GreenhouseScene final : public LofiScript {
public:
    GreenhouseScene() = default;

    // The panes that collect drops; art pixels.
    static const std::vector<ARect>& panes();
    // Things in the foreground, cut out of the garden; art pixels.
    static const std::vector<ARect>& front();
};
