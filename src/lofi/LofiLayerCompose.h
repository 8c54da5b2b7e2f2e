#pragma once

#include <QRect>

#include <cstddef>
#include <cstdint>

// The two pixel-art layers composed over the painting on the processor, where a software
// rasteriser would pay for two blended passes over every pixel they may touch: the layer
// composited over the painting, then the screened one, with the arithmetic of its blending
// (eight bits a channel, x * y / 255 rounded as it rounds it), so the picture is the one its
// passes draw.
namespace LofiLayerCompose {

// Rounded x * y / 255 for x, y in 0...255, as the rasteriser's 8-bit blending takes it.
inline int mul(int x, int y)
{
    const int t = x * y;
    return (t + (t >> 8) + 0x80) >> 8;
}

// A painting pixel (B, G, R, A in a 32-bit word) under one texel of each layer (R, G, B, A
// bytes, premultiplied): the over layer composited, then the screened one; opaque.
std::uint32_t pixel(std::uint32_t painting, const std::uint8_t* over, const std::uint8_t* screen);

// Where the layers lie in the target: their rectangle in target pixels (fractions allowed).
struct Place {
    float x = 0, y = 0, width = 0, height = 0;
};

// The layers (`artWidth` x `artHeight` texels, R, G, B, A, rows packed), stretched over
// `place` and sampled nearest at each pixel's centre as the rasteriser samples them, composed
// over the painting (B, G, R, A words, `paintingStride` words a row, the target's pixel (0, 0)
// first) within `rect` (target pixels), into `out` (the same layout, `outStride` words a row,
// the rectangle's top left pixel first).
void compose(const std::uint32_t* painting, std::size_t paintingStride, const std::uint8_t* over,
             const std::uint8_t* screen, int artWidth, int artHeight, Place place, QRect rect, std::uint32_t* out,
             std::size_t outStride);

} // namespace LofiLayerCompose
