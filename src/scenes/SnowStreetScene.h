#pragma once

#include "lofi/Lofi.h"

// The script of the snowy alley. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class SnowStreetScene final : public LofiScript {
public:
    SnowStreetScene() = default;

    // The street lamp's cone of light; fractions of the painting.
    static const Polygon& cone();
};
