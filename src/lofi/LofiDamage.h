#pragma once

#include "lofi/Lofi.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

// Where a kept lofi frame must be drawn again: the target cut into square tiles, each marked
// when a primitive of this frame or of the last one may touch it. Tiles keep the number of
// rectangles (draws and window updates) small however many primitives there are.
class LofiDamage {
public:
    static constexpr int tile = 32;

    // An empty grid over a target of this size; everything unmarked.
    void reset(QSize target);
    QSize target() const { return target_; }

    // Marks the tiles the rectangle (target pixels) touches; outside parts are ignored.
    void mark(const QRectF& pixels);
    void markAll();
    bool any() const;
    bool marked(int column, int row) const { return cells_[std::size_t(row) * columns_ + std::size_t(column)] != 0; }
    void unmark(int column, int row) { cells_[std::size_t(row) * columns_ + std::size_t(column)] = 0; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // The marked tiles as few rectangles, clipped to the target: runs of tiles along each
    // row, and runs of the same span in consecutive rows joined.
    std::vector<QRect> rects() const;

    // This grid with another of the same target size added.
    void unite(const LofiDamage& other);

    // The pixels a primitive may cover: its quad (half size plus the margin the lofi vertex
    // function adds: `aa` except for glows, half a ring's width for rings), rotated, placed
    // by origin + point × scale, and `pad` pixels more.
    static QRectF bounds(const LofiPrim& prim, Float2 origin, Float2 scale, float aa, float pad = 1);
    // The same for a primitive of a pixel-art layer stretched by `scale`: the whole art
    // pixels it may cover, and one pixel more.
    static QRectF artBounds(const LofiPrim& prim, Float2 origin, Float2 scale, float aa);

private:
    QSize target_;
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint8_t> cells_;
};
