#pragma once

#include "lofi/Lofi.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// The art pixels of a 320 x 180 pixel-art layer that primitives may touch, one mark each:
// outside them the layer is clear, so composing it there changes nothing. Finer than the
// kept frame's tiles: a falling snowflake is a few art pixels, not a 32-pixel tile.
class LofiArtCover {
public:
    static constexpr int width = 320;
    static constexpr int height = 180;

    LofiArtCover() : marks_(std::size_t(width) * height, 0) {}

    void clear();
    // Marks the art pixels the primitive's quad touches (drawn into a layer: no margin); of a
    // glow only those near its disc, and of a primitive through a mask, with `masks` (the
    // scene's masks baked for pixel art, 320 x 180), only those its mask lets through: the
    // layer stays clear wherever the mask is.
    // A mark records which layers (bits `layer`, 1 and 2 for the two layers) are touched.
    void mark(const LofiPrim& prim, const LofiMaskTexels* masks = nullptr, std::uint8_t layer = 1);
    void mark(const std::vector<LofiPrim>& prims, const LofiMaskTexels* masks = nullptr, std::uint8_t layer = 1);
    // Adds the other's marks.
    void unite(const LofiArtCover& other);
    // Marks for all layers every art pixel whose neighbours (the eight around it) hold a layer
    // its own mark leaves out: a quad rounded out to whole target pixels reaches into the
    // next art pixel, so what composes one layer alone must find that layer alone there too.
    void joinMixedEdges(std::uint8_t all);
    // Gives both art rows of each pair (0 and 1, 2 and 3, ...) the marks of either, column by
    // column: the quads then meet only between pairs. Where an art row is a number of target
    // rows that is 2 more than a multiple of 4, single rows would meet halfway through the
    // rasteriser's 4 x 4 blocks, and each such block would be shaded once for either quad.
    void pairRows();
    bool marked(int x, int y) const { return marks_[std::size_t(y) * width + std::size_t(x)] != 0; }
    // The layers marked at an art pixel (0: none).
    std::uint8_t layers(int x, int y) const { return marks_[std::size_t(y) * width + std::size_t(x)]; }
    bool any() const;

    // The marks as few rectangles of art pixels: runs along each row, and runs of the same
    // span in consecutive rows joined. With `only`, just the pixels marked for exactly those
    // layers.
    std::vector<QRect> rects(int only = -1) const;
    // Those rectangles over a layer stretched to `place` (x, y, width, height) in a target of
    // `target` pixels, each rounded out to whole pixels and clipped to the target, as
    // unrotated rectangle primitives in target pixels: what the one-pass layer composing draws.
    std::vector<LofiPrim> quads(Float4 place, QSize target, int only = -1) const;

private:
    std::vector<std::uint8_t> marks_;
};
