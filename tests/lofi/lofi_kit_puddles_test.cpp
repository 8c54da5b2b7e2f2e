// Puddle reflections of the pixel-art scenes: which rows are redrawn, how far they move, and
// the mask they are drawn under.
#include "lofi/LofiKitPuddles.h"

#include "KitTestSupport.h"

#include <cmath>
#include <map>

namespace {

using Puddles = KitTest;

TEST_F(Puddles, RowsAtTimeZeroShiftAsTheWaveSays)
{
    // The laundromat's wave at t = 0, rows 104 to 151 (values well away from the rounding
    // edges): only these rows move, each by the pixel given.
    const std::map<int, int> moved = {{104, 1},   {108, -1}, {110, 1},  {112, -1}, {116, 1},  {118, -1},
                                      {119, -1},  {121, 1},  {125, -1}, {127, 1},  {129, -1}, {133, 1},
                                      {135, -1},  {136, -1}, {142, -1}, {144, 1},  {150, 1}};
    Sketch n;
    const DrawCounter draws;
    puddleRowsPx(n, 0, 104, 151, {1.4f, 1.1f}, 1);
    EXPECT_EQ(draws(), 0);
    EXPECT_EQ(n.mask, 0);
    ASSERT_EQ(n.prims.size(), moved.size());
    auto it = moved.begin();
    for (const LofiPrim& p : n.prims) {
        const int off = it->second;
        EXPECT_EQ(kindOf(p), LofiPrim::strip);
        EXPECT_EQ(maskOf(p), 1);
        EXPECT_FLOAT_EQ(p.geo.y, it->first + 0.5f);
        EXPECT_FLOAT_EQ(p.geo.x, 160.0f + off);
        EXPECT_FLOAT_EQ(p.geo.z, 160);
        EXPECT_FLOAT_EQ(p.geo.w, 0.5f);
        EXPECT_FLOAT_EQ(p.par.x, float(off));
        EXPECT_FLOAT_EQ(p.par.y, 0);
        EXPECT_FLOAT_EQ(p.color.w, 1);
        ++it;
    }
}

TEST_F(Puddles, ShiftsStayWithinAPixelAndMoveWithTime)
{
    // Over a minute every shift is -1, 0 or 1, every row moves now and then and rests now
    // and then, and the same time gives the same rows.
    const RowWave waves[] = {{1.4f, 1.1f}, {1.3f, 1.1f}, {1.1f, 0.9f}, {1.2f, 0.8f}};
    for (RowWave w : waves) {
        std::map<int, int> movedFrames, stillFrames;
        for (int f = 0; f < 24 * 60; ++f) {
            const float t = f / 24.0f;
            for (int r = 60; r < 180; ++r) {
                const int off = rowShift(w, t, r);
                ASSERT_LE(std::abs(off), 1) << r;
                (off != 0 ? movedFrames : stillFrames)[r]++;
            }
        }
        EXPECT_EQ(movedFrames.size(), 120u);
        EXPECT_EQ(stillFrames.size(), 120u);
        Sketch a, b;
        puddleRowsPx(a, 17.3f, 60, 179, w, 2);
        puddleRowsPx(b, 17.3f, 60, 179, w, 2);
        ASSERT_EQ(a.prims.size(), b.prims.size());
        EXPECT_GT(a.prims.size(), 0u);
        EXPECT_LT(a.prims.size(), 120u);
    }
}

TEST_F(Puddles, NoRowsAndNonFiniteTimesDrawNothing)
{
    Sketch n;
    n.mask = 3;
    puddleRowsPx(n, 5, 150, 149, {1.4f, 1.1f}, 1);
    EXPECT_TRUE(n.prims.empty());
    EXPECT_EQ(n.mask, 0);
    puddleRowsPx(n, std::nanf(""), 100, 150, {1.4f, 1.1f}, 1);
    puddleRowsPx(n, INFINITY, 100, 150, {1.4f, 1.1f}, 1);
    EXPECT_TRUE(n.prims.empty());
}

} // namespace
