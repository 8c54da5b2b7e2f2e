#pragma once

#include "lofi/Lofi.h"

// The script of the lakeside camper. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class CamperScene final : public LofiScript {
public:
    CamperScene() = default;

    // The lake; fractions of the painting.
    static const Polygon& lake();
};
