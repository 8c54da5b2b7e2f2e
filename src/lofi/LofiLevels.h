#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Arithmetic shared by the lofi pictures made on the processor to match the rasteriser's.

// A shader's output (0...1) as the eight bits it is blended in: rounded to the nearest, ties
// to even.
inline int lofiLevel(float v)
{
#if defined(__SSE2__)
    return std::clamp(_mm_cvtss_si32(_mm_set_ss(v * 255.0f)), 0, 255);
#else
    return std::clamp(int(std::lrint(v * 255.0f)), 0, 255);
#endif
}
