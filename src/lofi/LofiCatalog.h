#pragma once

#include "lofi/Lofi.h"

#include <vector>

// The lofi scenes in their fixed order, made once on first use.
class LofiCatalog {
public:
    static const std::vector<LofiSpec>& all();
};
