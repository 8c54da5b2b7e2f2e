#pragma once

#include "lofi/Lofi.h"

// The script of the study room. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class StudyScene final : public LofiScript {
public:
    StudyScene() = default;

    // The window: what is seen outside; fractions of the painting.
    static const Polygon& outside();
};
