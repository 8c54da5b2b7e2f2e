#pragma once

#include "lofi/Lofi.h"

#include <vector>

// The lofi scenes in their fixed order, made once on first use. It lives beside the
// scene scripts because every entry makes one of them and reads their shapes for its masks.
class LofiCatalog {
public:
    static const std::vector<LofiSpec>& all();
    // The sound every scene offers after its own: it is in no entry's sounds.
    static const LofiSound& vinyl();
    // The scene's own sounds followed by the vinyl sound, in menu order.
    static std::vector<LofiSound> soundsWithVinyl(const LofiSpec& spec);
};
