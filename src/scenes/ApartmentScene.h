#pragma once

#include "lofi/Lofi.h"

// The script of the fireplace flat. Its effects arrive with the scene; until then it draws
// nothing over the painting.
class ApartmentScene final : public LofiScript {
public:
    ApartmentScene() = default;
};
