#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QStringList>

#include <cstddef>
#include <vector>

// The record of one burning paper for the paper shader (PaperU): vertex buffer 0 and
// fragment buffer 4 of the paper pipeline.
struct PaperGPU {
    Float4 quad;  // centre x, y, half width, half height, px
    Float4 st;    // burn progress, rotation, seed, 1 while flying in
};
static_assert(sizeof(PaperGPU) == 32);

// Files burning in a room view's fire. Dropped files become papers with the burning of
// dropped files; until then the list stays empty and the room's paper steps (landing
// effects, the paper pass) run over nothing.
class PaperBurns final {
public:
    struct Item {
        QStringList trash;  // files to move to the Trash when the paper lands
    };
    struct Draw {
        GpuTexturePtr texture;
        PaperGPU record;
    };

    bool isEmpty() const { return true; }
    // Ages the papers; gives those that landed during this step.
    std::vector<Item> advance(float /*dt*/) { return {}; }
    // The papers to draw this frame, in order.
    std::vector<Draw> gpu(float /*scale*/, float /*time*/) const { return {}; }
};
