#pragma once

#include "lofi/Lofi.h"

// The script of the night laundromat. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class LaundromatScene final : public LofiScript {
public:
    LaundromatScene() = default;

    // The eight drum windows (centre x, centre y, radius x, radius y); art pixels.
    static const std::vector<LofiMask::Quad>& drumShapes();
    // The shop-window panes; art pixels.
    static const std::vector<ARect>& panes();
};
