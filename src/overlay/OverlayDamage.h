#pragma once

#include "platform/gpu/GpuTypes.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <vector>

// The parts of an overlay frame that may differ from the frame before, on a grid of square
// tiles over the frame's pixels. An overlay frame is redrawn, read back and put into its
// window only there. Main thread only.
class OverlayDamage {
public:
    // Tile side in pixels: small enough that a falling flake marks a few tiles, large enough
    // that a frame is a few hundred rectangles.
    static constexpr int tile = 8;

    OverlayDamage() = default;
    // Nothing marked yet, for a frame of `pixels`.
    explicit OverlayDamage(QSize pixels) { reset(pixels); }

    void reset(QSize pixels);
    void clear();
    QSize pixels() const { return pixels_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Marks the tiles a rectangle of pixels touches (clipped to the frame).
    void add(const QRect& pixels);
    // Marks what a shape drawn within `points` can touch at `scale` pixels per point: its
    // pixels and one more all round for the rasteriser's rounding.
    void addPoints(const QRectF& points, double scale);
    void addAll();
    // Marks what `other` marks (a damage of the same size).
    void add(const OverlayDamage& other);
    // Keeps only what `other` marks too.
    void intersect(const OverlayDamage& other);
    // Drops what `other` marks (a damage of the same size).
    void subtract(const OverlayDamage& other);

    bool isEmpty() const { return marked_ == 0; }
    bool isFull() const { return marked_ == std::size_t(columns_) * std::size_t(rows_); }
    bool marked(int column, int row) const { return cells_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)] != 0; }
    // Marks one tile (within the grid): per pixel or per tile loops call it many thousand
    // times a frame, where add() would clip a rectangle each time.
    void markTile(int column, int row)
    {
        std::uint8_t& cell = cells_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
        marked_ += cell == 0;
        cell = 1;
    }
    std::size_t markedTiles() const { return marked_; }
    // The first marked tile of `row` from `column` on (columns() when there is none): a
    // sparse row is passed over eight tiles at a time.
    int nextMarked(int column, int row) const;

    // Rectangles of pixels, clipped to the frame, that cover every marked tile: runs along
    // each row of tiles (two runs apart by no more than joinGap unmarked tiles make one),
    // each joined with an overlapping rectangle above when marked tiles fill at least three
    // quarters of the two's bounding box. Each rectangle costs a call in every copy of a
    // frame and in the window system: a few more pixels in fewer of them are cheaper.
    // Then, with spare, rectangles near each other are joined into the box round them
    // while that box holds no more than `spare` pixels that neither held (rectangles may
    // then overlap).
    std::vector<GpuRegion> regions(int joinGap = 0, int spare = 0) const;
    // Pixels those rectangles cover (counted once per rectangle).
    std::size_t pixelCount(int joinGap = 0, int spare = 0) const;

private:
    void mark(int c0, int r0, int c1, int r1);
    static void joinNear(std::vector<GpuRegion>& rects, std::size_t spare);

    QSize pixels_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> cells_;
    std::size_t marked_ = 0;
};
