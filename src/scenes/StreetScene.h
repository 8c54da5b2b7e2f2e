#pragma once

#include "lofi/Lofi.h"

// The script of the rainy alley. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class StreetScene final : public LofiScript {
public:
    StreetScene() = default;

    // The wet road, from the far end of the street to the bottom edge; fractions of the painting.
    static const Polygon& road();
};
