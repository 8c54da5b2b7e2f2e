#pragma once

#include "lofi/Lofi.h"

// The script of the snowy attic. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class AtticScene final : public LofiScript {
public:
    AtticScene() = default;

    // The skylight; art pixels.
    static const std::vector<std::pair<float, float>>& sky();
};
