#pragma once

#include "lofi/Lofi.h"

// The script of the record shop. Its effects arrive with the scene; the shapes below are
// shared with the catalogue's masks and the painting.
class RecordsScene final : public LofiScript {
public:
    RecordsScene() = default;

    // The door's glass, the transom and the window; art pixels.
    static const std::vector<ARect>& glass();
    // Things before the glass; art pixels.
    static const std::vector<ARect>& front();
    // The record on the turntable (centre x, centre y, semi-axes); art pixels.
    static const LofiMask::Quad& record();
    // The bulbs along the sagging string, left to right; art pixels.
    static const std::vector<std::pair<float, float>>& bulbXY();
};
