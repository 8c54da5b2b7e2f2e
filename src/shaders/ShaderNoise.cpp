/*
 * Hashes integer lattice points to floats and blends the four around a point, so adjoining cells
 * share corner values and meet without a jump.
 */
#include "shaders/ShaderNoise.h"

#include <cmath>

namespace ShaderNoise {

float hash2i(std::int32_t x, std::int32_t y)
{
    // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined.
    const std::uint32_t h = hashu((std::uint32_t(x) * 1597334677u) ^ hashu(std::uint32_t(y) + 0x9e3779b9u));
    return float(double(h) * 0x1p-32);
}

float vnoise(float x, float y)
{
    // Floor rather than truncation: x = -0.25 lies in cell -1 with fraction 0.75.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = std::int32_t(fx);
    const auto iy = std::int32_t(fy);
    const float ux = x - fx;
    const float uy = y - fy;
    // The weight's slope is zero at both cell edges; a fraction of 0.25 weighs 0.15625.
    const float wx = ux * ux * (3.0f - 2.0f * ux);
    const float wy = uy * uy * (3.0f - 2.0f * uy);
    // The neighbours wrap as the shaders' integers do.
    const auto ix1 = std::int32_t(std::uint32_t(ix) + 1u);
    const auto iy1 = std::int32_t(std::uint32_t(iy) + 1u);
    const float a = hash2i(ix, iy);
    const float b = hash2i(ix1, iy);
    const float c = hash2i(ix, iy1);
    const float d = hash2i(ix1, iy1);
    const float bottom = a + (b - a) * wx;
    const float top = c + (d - c) * wx;
    return bottom + (top - bottom) * wy;
}

} // namespace ShaderNoise
