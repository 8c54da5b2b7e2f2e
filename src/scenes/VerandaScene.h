#pragma once

#include "lofi/Lofi.h"

// The script of the autumn veranda. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class VerandaScene final : public LofiScript {
public:
    VerandaScene() = default;

    // The pond; fractions of the painting.
    static const Polygon& pond();
    // The wind bell's paper tail; fractions of the painting.
    static const Polygon& tail();
};
