#pragma once

#include "lofi/Lofi.h"
#include "lofi/LofiPlate.h"

#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A sample point along an axis: the two texels and the second's weight in 256ths.
struct LofiBlendedRowsTap {
    int i0 = 0, i1 = 0;
    int w = 0;
};

// Rows of a painted scene's painting shown shifted and blended over it, translucent or seen
// through a mask (water wavering under a street or a river), composed on the processor. A
// software rasteriser runs its general shader for each of their pixels, reading the painting
// filtered; here the same picture comes from the rasteriser's own arithmetic: texel
// coordinates in 256ths of a texel, each filtering step (across, then down) rounded to the
// nearest of eight bits, the colour scaled by the opacity in floats and rounded to eight bits,
// and blended over in eight bits. Main thread only.
class LofiBlendedRows {
public:
    // Where the painting lies in the target: scene point (0, 0) at origin, the painting
    // scene units wide and high (a target pixel a scene unit), and each row's margin.
    struct Place {
        QSize target;
        float originX = 0, originY = 0;
        float sceneWidth = 0, sceneHeight = 0;
        float margin = 1;
        bool operator==(const Place&) const = default;
    };

    // A row this composes: a strip, unrotated, through a mask or less than opaque (opaque
    // rows without a mask are drawn as rectangles by the rasteriser's fast path).
    static bool composable(const LofiPrim& p);

    // The painting's texels, shared (none: null), and the scene's masks.
    void setPainting(std::shared_ptr<const LofiPlate> painting);
    void setMasks(const LofiMaskTexels& masks);
    bool hasPainting() const { return plateWidth_ > 0; }
    // Lets go of the painting and of what was sampled for a target; the masks stay.
    void release();

    // The target pixels the rows cover (within the target).
    static QRect bounds(const LofiPrim* rows, std::size_t count, const Place& place);

    // Blends the rows, in their order, over `pixels`: the target's pixels inside `band`
    // (B, G, R, A words, band.width() a row, top row first). Nothing outside the band changes.
    void compose(const LofiPrim* rows, std::size_t count, const Place& place, const QRect& band,
                 std::uint32_t* pixels);

private:
    using Tap = LofiBlendedRowsTap;
    static Tap tap(float unit, float scene, int size);
    // tap() of each of `count` target columns from x0 for a row shifted by ox, into `out`.
    static void acrossTaps(int x0, int count, float originX, float ox, float scene, int size, Tap* out);
    // Mask k (1...4) over the target's row y, as its sampler gives it (in eight bits); null
    // without such a mask.
    const std::uint8_t* maskRow(int k, int y, const Place& place);

    std::shared_ptr<const LofiPlate> painting_;   // shared with the renderer's other users
    int plateWidth_ = 0, plateHeight_ = 0;
    std::span<const std::uint32_t> plate_;   // its texels, plateWidth_ a row
    LofiMaskTexels masks_;
    // Each mask sampled at every target pixel, filled a row at a time as rows need it.
    Place maskPlace_;
    std::array<std::vector<std::uint8_t>, 4> maskPlanes_;
    std::array<std::vector<std::uint8_t>, 4> maskRowsDone_;
    // A row's taps across, one for each target column.
    std::vector<Tap> across_;
};
