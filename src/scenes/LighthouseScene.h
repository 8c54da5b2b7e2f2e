#pragma once

#include "lofi/Lofi.h"

// The script of the lighthouse room. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class LighthouseScene final : public LofiScript {
public:
    LighthouseScene() = default;

    // The four window panes; art pixels.
    static const std::vector<ARect>& panes();
    // The window posts; art pixels.
    static const std::vector<ARect>& posts();
    // Each pane below the horizon; art pixels.
    static const std::vector<ARect>& sea();
};
