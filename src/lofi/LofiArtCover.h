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
    // Marks the art pixels the primitive's quad touches (drawn into a layer: no margin).
    void mark(const LofiPrim& prim);
    void mark(const std::vector<LofiPrim>& prims);
    // Adds the other's marks.
    void unite(const LofiArtCover& other);
    bool marked(int x, int y) const { return marks_[std::size_t(y) * width + std::size_t(x)] != 0; }
    bool any() const;

    // The marks as few rectangles of art pixels: runs along each row, and runs of the same
    // span in consecutive rows joined.
    std::vector<QRect> rects() const;
    // Those rectangles over a layer stretched to `place` (x, y, width, height) in a target of
    // `target` pixels, each rounded out to whole pixels and clipped to the target, as
    // unrotated rectangle primitives in target pixels: what the one-pass layer composing draws.
    std::vector<LofiPrim> quads(Float4 place, QSize target) const;

private:
    std::vector<std::uint8_t> marks_;
};
