#pragma once

#include "lofi/Lofi.h"

// The script of the sakura river. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class SakuraScene final : public LofiScript {
public:
    SakuraScene() = default;

    // The river's water; fractions of the painting.
    static const Polygon& river();
};
