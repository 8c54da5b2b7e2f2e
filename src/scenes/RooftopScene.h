#pragma once

#include "lofi/Lofi.h"

// The script of the sunset rooftop. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class RooftopScene final : public LofiScript {
public:
    RooftopScene() = default;

    // The lit stretch of sea; fractions of the painting.
    static const Polygon& sea();
};
