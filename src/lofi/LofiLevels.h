#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The painting's texels (B, G, R, A bytes, `stride` a row) as packed words, one row after
// another; an empty painting leaves both sizes 0.
inline void lofiCopyPainting(std::vector<std::uint32_t>& plate, int& plateWidth, int& plateHeight,
                             const std::uint8_t* texels, int width, int height, std::size_t stride)
{
    plateWidth = std::max(0, width);
    plateHeight = std::max(0, height);
    plate.resize(std::size_t(plateWidth) * std::size_t(plateHeight));
    for (int y = 0; y < plateHeight; ++y)
        std::memcpy(plate.data() + std::size_t(y) * std::size_t(plateWidth), texels + std::size_t(y) * stride,
                    std::size_t(plateWidth) * 4);
    if (plate.empty())
        plateWidth = plateHeight = 0;
}
