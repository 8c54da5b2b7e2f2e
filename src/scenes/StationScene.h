#pragma once

#include "lofi/Lofi.h"

// The script of the station waiting room. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class StationScene final : public LofiScript {
public:
    StationScene() = default;

    // The window band: three rows of seven panes, row by row; art pixels.
    static const std::vector<ARect>& panes();
    // Benches and people before the window; art pixels.
    static const std::vector<ARect>& front();
    // The platform posts; art pixels.
    static const std::vector<ARect>& posts();
};
