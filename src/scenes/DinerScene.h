#pragma once

#include "lofi/Lofi.h"

// The script of the late-night diner. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class DinerScene final : public LofiScript {
public:
    DinerScene() = default;

    // Windows across the street; art pixels.
    static const std::vector<ARect>& far();
    // The big window; art pixels.
    static const std::vector<std::pair<float, float>>& glass1();
    // The side window; art pixels.
    static const std::vector<std::pair<float, float>>& glass2();
    // Things before the windows; art pixels.
    static const std::vector<ARect>& front();
};
