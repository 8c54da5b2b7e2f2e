#pragma once

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

// The painting of a swaying scene drawn on the processor: the sway moves it up and down by
// fractions of a pixel every frame, and a software rasteriser pays dearly for filtering all of
// it again each time. Filtering is done in two steps as the rasteriser does it (weights in
// 256ths, across first, each blend rounded down): the columns once for a target and the
// painting's width, then each frame only the blend of two of those rows for every target
// row, which is where the sway lands.
class LofiSwayPainting {
public:
    // Whether the columns are those of a target of this size with the painting placed at x,
    // this wide.
    bool fits(QSize target, float x, float width, int plateHeight) const;
    // The columns filtered from a painting of B, G, R, A bytes, `stride` bytes a row.
    void prepare(const std::uint8_t* plate, int plateWidth, int plateHeight, std::size_t stride, QSize target,
                 float x, float width);
    // The whole target with the painting's top at y, this high, opaque black where it does not
    // reach: B, G, R, A, one 32-bit word a pixel, top row first.
    void draw(float y, float height, std::vector<std::uint32_t>& out) const;

private:
    QSize target_;
    float x_ = 0, width_ = 0;
    int plateHeight_ = 0;
    // For each painting row and target column, its four channels filtered across (8 bits, as
    // the rasteriser keeps them between the two steps).
    std::vector<std::uint8_t> rows_;
};
