#pragma once

#include <cstdint>

// The shaders' hash and value noise on the CPU, for values the room works out once per
// frame (flicker, sparks) that must match what the shaders would compute.
namespace ShaderNoise {

// lowbias32, as the shaders' hashu.
constexpr std::uint32_t hashu(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// The shaders' hash2i of a lattice point, scaled by 2^-32 (0 <= value < 1).
float hash2i(std::int32_t x, std::int32_t y);

// The shaders' vnoise: the four corner hashes blended with smoothstep weights, along x
// first. Arguments whose floor does not fit a 32-bit integer are outside its range.
float vnoise(float x, float y);

} // namespace ShaderNoise
