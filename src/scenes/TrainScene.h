#pragma once

#include "lofi/Lofi.h"

// The script of the night train. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class TrainScene final : public LofiScript {
public:
    TrainScene() = default;

    // The lower and the upper pane; the lights and poles are culled at the first one's left edge; art pixels.
    static const std::vector<ARect>& panes();
};
