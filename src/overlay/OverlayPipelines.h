#pragma once

#include "platform/gpu/Gpu.h"

class GPU;

// Pipelines of the overlay's cheap paths, next to the general ones of GPU:
// - the particle look of one family of kinds each (snowDrawFlakes, ...Caps, ...Leaves,
//   ...Fireflies in src/shaders/snow.glsl): a software rasteriser runs every branch of the
//   general snowDraw for every pixel, these only their own kinds, with the same result;
// - frostIceRects, frostMistRects: the frost layer of one style drawn over rectangles only
//   (the parts of the screen the cold can reach), with the same result as frostDraw there.
// Each draws its rectangles or particles in one draw call. Made from the overlay's own
// sections of the shader text (shared, noise, snow, frost), once per GPU, on first use.
struct OverlayPipelines {
    GpuPipelinePtr flakes;      // kind 0
    GpuPipelinePtr caps;        // kinds 1 and 2
    GpuPipelinePtr leaves;      // kind 5
    GpuPipelinePtr fireflies;   // kind 6
    GpuPipelinePtr frostIceRects;
    GpuPipelinePtr frostMistRects;

    // The pipelines for this context; null when they cannot be made (logged once), and the
    // callers then draw everything the general way.
    static const OverlayPipelines* of(const GPU& gpu);
};
