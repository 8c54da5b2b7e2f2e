#pragma once

#include "lofi/Lofi.h"

// The script of the ramen bar. Its effects arrive with the scene; until then it draws
// nothing over the painting.
class RamenScene final : public LofiScript {
public:
    RamenScene() = default;
};
