#pragma once

#include "lofi/Lofi.h"

// The script of the midnight library. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class LibraryScene final : public LofiScript {
public:
    LibraryScene() = default;

    // The rectangle round both windows; fractions of the painting.
    static const Polygon& box();
    // The sixteen panes, left window first, columns outer; fractions of the painting.
    static const std::vector<LofiMask::Quad>& panes();
    // The left window's arched top; fractions of the painting.
    static const Polygon& arch1();
    // The right window's arched top; fractions of the painting.
    static const Polygon& arch2();
    // The banker's lamps: x, y of the light, radius as a fraction of the width, y of the shade;
    // fractions of the painting.
    static const std::vector<LofiMask::Quad>& lamps();
};
