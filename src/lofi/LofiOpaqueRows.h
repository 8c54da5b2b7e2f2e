#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiBlendedRows.h"
#include "lofi/LofiPlate.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Opaque rows of a painted scene's painting shown shifted sideways (curtains swaying), drawn on
// the processor. A software rasteriser draws them by its fast path, filtering the painting for
// every pixel of every row, each row's margins drawn again by the next; here each pixel is
// written once, by the row the rasteriser leaves on it, with that path's arithmetic: texel
// coordinates cut down to 256ths of a texel, the two texels across blended first, then the two
// rows, each blend rounded down. Main thread only.
class LofiOpaqueRows {
public:
    using Place = LofiBlendedRows::Place;

    // A row this draws: a strip, unrotated, without a mask, opaque.
    static bool drawable(const LofiPrim& p);
    // Such a row this draws as the rasteriser does at this place (the painting set).
    bool drawable(const LofiPrim& p, const Place& place) const;

    // The painting's texels, shared (none: null).
    void setPainting(std::shared_ptr<const LofiPlate> painting);
    bool hasPainting() const { return plateWidth_ > 0; }

    // Writes the rows, the later over the earlier, into `pixels`: the target's pixels inside
    // `band` (B, G, R, A words, band.width() a row, top row first). Pixels no row covers, and
    // those outside the band, are left as they are.
    void draw(const LofiPrim* rows, std::size_t count, const Place& place, const QRect& band,
              std::uint32_t* pixels);

private:
    // Pixels x0...x0 + n - 1 of target row y as the row (its pixels `quad`) shows them by the
    // rasteriser's fast path.
    void fastRun(const LofiPrim& p, const Place& place, const QRect& quad, int y, int x0, int n,
                 std::uint32_t* out);

    std::shared_ptr<const LofiPlate> painting_;   // shared with the renderer's other users
    int plateWidth_ = 0, plateHeight_ = 0;
    std::span<const std::uint32_t> plate_;   // its texels, plateWidth_ a row
    // For each pixel row of the band, the row that covers each pixel last (-1: none).
    std::vector<int> owner_;
    std::vector<int> across_;   // a run's coordinates across, 16.16
};
