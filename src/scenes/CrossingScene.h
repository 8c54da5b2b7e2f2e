#pragma once

#include "lofi/Lofi.h"

// The script of the summer crossing. Its effects arrive with the scene; until then it draws
// nothing over the painting.
class CrossingScene final : public LofiScript {
public:
    CrossingScene() = default;
};
