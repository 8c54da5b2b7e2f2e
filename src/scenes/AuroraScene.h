#pragma once

#include "lofi/Lofi.h"

// The script of the aurora cabin. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class AuroraScene final : public LofiScript {
public:
    AuroraScene() = default;

    // The window; art pixels.
    static const std::vector<std::pair<float, float>>& window();
    // Things standing before the window; art pixels.
    static const std::vector<ARect>& front();
    // The telescope before the window; art pixels.
    static const std::vector<std::pair<float, float>>& scope();
};
