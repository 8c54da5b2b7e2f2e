#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A painted scene's painting on the processor: its texels as B, G, R, A words, `width` a row,
// top row first. Read back from the GPU once and shared by everything that draws from it there
// (a 2560 x 1440 painting is 15 MB).
struct LofiPlate {
    int width = 0, height = 0;
    std::vector<std::uint32_t> texels;

    // Whether it holds a picture, every texel of it.
    bool whole() const
    {
        return width > 0 && height > 0 && texels.size() == std::size_t(width) * std::size_t(height);
    }
};
