#pragma once

#include "lofi/Lofi.h"

// The script of the night bus. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class BusScene final : public LofiScript {
public:
    BusScene() = default;

    // Glass seen across the aisle; art pixels.
    static const std::vector<ARect>& far();
    // Window glass, upper part of window 1; art pixels.
    static const std::vector<std::pair<float, float>>& win1hi();
    // Window glass, lower part of window 1; art pixels.
    static const std::vector<std::pair<float, float>>& win1lo();
    // Window glass, upper part of window 2; art pixels.
    static const std::vector<std::pair<float, float>>& win2hi();
    // Window glass, lower part of window 2; art pixels.
    static const std::vector<std::pair<float, float>>& win2lo();
    // Window glass, upper part of window 3; art pixels.
    static const std::vector<std::pair<float, float>>& win3hi();
    // Window glass, lower part of window 3; art pixels.
    static const std::vector<std::pair<float, float>>& win3lo();
    // The hanging straps; art pixels.
    static const std::vector<ARect>& straps();
    // All the bus's glass: the six window halves and the glass across the aisle.
    static LofiMask glass();
};
