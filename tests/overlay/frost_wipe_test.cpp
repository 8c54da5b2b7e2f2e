// The frost renderer's wipe mask: stamps per stroke, the brush, refreezing and clearing.
// No GPU: the mask lives on the processor until the first frame.
#include "overlay/FrostRenderer.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

ManualClock clock0;

// A 400 x 300 point screen at scale 1: a mask of 200 x 150 cells.
FrostRenderer screen(int w = 400, int h = 300, double scale = 1) { return FrostRenderer(w, h, scale, 7, clock0); }

int wipedCells(const FrostRenderer& r)
{
    return int(std::count_if(r.wipeMask().begin(), r.wipeMask().end(), [](auto v) { return v > 0; }));
}

// The brush value of a cell at `dist` cells from the stamp's centre, radius R cells.
int brushValue(double dist, double R)
{
    if (dist >= R)
        return 0;
    const double k = dist <= 0.55 * R ? 1.0 : 1.0 - (dist - 0.55 * R) / (R - 0.55 * R);
    return int(std::clamp((3 - 2 * k) * k * k * 255, 0.0, 255.0));
}

} // namespace

TEST(FrostWipeMask, SizeIsOneCellPerTwoByTwoPoints)
{
    struct Case {
        int w, h;
        double scale;
        int cellsW, cellsH;
    };
    for (const Case& c : std::vector<Case> {
             { 1920, 1080, 1, 960, 540 },
             { 3840, 2160, 2, 960, 540 },
             { 2880, 1800, 2, 720, 450 },
             { 1, 1, 1, 1, 1 },
             { 0, -5, 1, 1, 1 },        // sizes below 1 count as 1
             { 101, 51, 1, 50, 25 },    // truncated
             { 800, 600, 0, 400, 300 }, // a scale that is not positive counts as 1
         }) {
        FrostRenderer r(c.w, c.h, c.scale, 0, clock0);
        EXPECT_EQ(r.wipeW(), c.cellsW) << c.w << "x" << c.h << " @" << c.scale;
        EXPECT_EQ(r.wipeH(), c.cellsH) << c.w << "x" << c.h << " @" << c.scale;
        EXPECT_EQ(r.wipeMask().size(), std::size_t(c.cellsW) * std::size_t(c.cellsH));
        EXPECT_FALSE(r.hasWipes());
        EXPECT_TRUE(r.wipeDirty());   // uploaded by the first frame
        EXPECT_GE(r.widthPx(), 1);
        EXPECT_GE(r.heightPx(), 1);
    }
}

TEST(FrostWipeMask, StampsPerStroke)
{
    struct Case {
        QPointF from, to;
        int stamps;
    };
    for (const Case& c : std::vector<Case> {
             { { 50, 50 }, { 50, 50 }, 2 },     // the two points coincide: twice at that point
             { { 50, 50 }, { 53, 50 }, 2 },     // 3 points long: n = 1
             { { 50, 50 }, { 53.9, 50 }, 2 },   // n = int(1.95) = 1
             { { 50, 50 }, { 54, 50 }, 3 },     // n = 2
             { { 50, 50 }, { 60, 50 }, 6 },     // 10 points long
             { { 0, 0 }, { 30, 40 }, 26 },      // 50 points long, diagonal
             { { 10, 10 }, { 10, 211 }, 101 },  // 201 points: n = int(100.5)
         }) {
        EXPECT_EQ(FrostRenderer::stampCount(c.from, c.to), c.stamps) << c.from.x() << "," << c.from.y() << " -> "
                                                                      << c.to.x() << "," << c.to.y();
    }
}

TEST(FrostWipeMask, AWipeIsItsStampsAlongTheSegment)
{
    // Strokes inside, across the edge, and long and far off the screen: wipe() must leave
    // exactly what stamping at every one of its n + 1 points leaves.
    const std::vector<std::pair<QPointF, QPointF>> strokes {
        { { 40, 40 }, { 140, 90 } },
        { { -60, 150 }, { 80, 160 } },
        { { 390, -20 }, { 420, 320 } },
        { { -5000, -5000 }, { 5000, 5000 } },
        { { -3000, 100 }, { -2000, 100 } },
    };
    for (const auto& [from, to] : strokes) {
        FrostRenderer wiped = screen();
        FrostRenderer stamped = screen();
        wiped.wipe(from, to);
        const int n = FrostRenderer::stampCount(from, to) - 1;
        for (int i = 0; i <= n; ++i)
            stamped.stamp(from + (to - from) * (double(i) / n));
        EXPECT_EQ(wiped.wipeMask(), stamped.wipeMask()) << from.x() << "," << from.y();
        EXPECT_TRUE(wiped.hasWipes());
        EXPECT_TRUE(wiped.wipeDirty());
    }
}

TEST(FrostWipeMask, BrushProfileFromTheCorner)
{
    FrostRenderer r = screen();
    r.stamp({ 0, 0 });
    // Cells near the corner are wiped fully; the edge fades out 6.5 cells (13 points) away.
    const double R = 6.5;
    for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < 12; ++i) {
            const double dist = std::hypot(i + 0.5, j + 0.5);
            EXPECT_EQ(int(r.wipeCell(i, j)), brushValue(dist, R)) << "cell " << i << "," << j;
        }
    }
    EXPECT_EQ(r.wipeCell(0, 0), 255);
    EXPECT_EQ(r.wipeCell(2, 2), 255);   // 3.54 cells: inside the full-strength core (3.575)
    EXPECT_GT(r.wipeCell(5, 0), 0);
    EXPECT_LT(r.wipeCell(5, 0), 255);
    EXPECT_EQ(r.wipeCell(6, 0), 0);     // 6.5 cells away
    EXPECT_EQ(r.wipeCell(4, 5), 0);
    // The profile falls off monotonically along the top row.
    for (int i = 1; i < 12; ++i)
        EXPECT_LE(r.wipeCell(i, 0), r.wipeCell(i - 1, 0));
}

TEST(FrostWipeMask, StampsCombineByMaximumAndNeverLower)
{
    FrostRenderer r = screen();
    r.stamp({ 100, 100 });
    const std::vector<std::uint8_t> before = r.wipeMask();
    r.stamp({ 109, 103 });
    r.stamp({ 100, 100 });
    const std::vector<std::uint8_t>& after = r.wipeMask();
    for (std::size_t k = 0; k < before.size(); ++k)
        ASSERT_GE(after[k], before[k]) << "cell " << k;
    EXPECT_GT(wipedCells(r), 0);
    // A stamp entirely outside changes nothing.
    FrostRenderer outside = screen();
    outside.stamp({ -40, 100 });
    outside.stamp({ 500, 500 });
    EXPECT_EQ(wipedCells(outside), 0);
}

TEST(FrostWipeMask, RefreezeStepsWithTheCarriedFraction)
{
    // The tick's usual call: dt 0.05 at perSecond 1/45 is 0.283 of a step per call.
    FrostRenderer r = screen();
    r.wipe({ 100, 100 }, { 100, 100 });
    const int centre = r.wipeCell(50, 50);
    ASSERT_EQ(centre, 255);
    const std::vector<int> loweredAfterCall { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0 };
    int expected = centre;
    for (std::size_t call = 0; call < loweredAfterCall.size(); ++call) {
        r.refreeze(0.05f, 1.0f / 45.0f);
        expected -= loweredAfterCall[call];
        EXPECT_EQ(int(r.wipeCell(50, 50)), expected) << "after call " << call + 1;
    }
    EXPECT_NEAR(r.refreezeCarry(), 12 * 0.05 * 255 / 45.0 - 3, 1e-4);
    EXPECT_TRUE(r.hasWipes());
}

TEST(FrostWipeMask, RefreezeTable)
{
    struct Case {
        float dt, perSecond;
        int lowered;   // by one call, from a fresh carry
    };
    for (const Case& c : std::vector<Case> {
             { 1, 1, 255 },                // a full wipe returns in one second
             { 0.5f, 1, 127 },              // 127.5: the half waits
             { 0.05f, 0, 0 },               // perSecond 0 does nothing
             { 0.05f, -1, 0 },              // negative: nothing
             { 1, 1.5f / 45, 8 },           // 8.5 steps
             { 0.05f, 1.5f / 45, 0 },       // 0.425 of a step
             { 1000, 1000, 255 },           // far more than a full wipe
         }) {
        FrostRenderer r = screen();
        r.wipe({ 100, 100 }, { 100, 100 });
        r.refreeze(c.dt, c.perSecond);
        EXPECT_EQ(255 - int(r.wipeCell(50, 50)), c.lowered) << c.dt << " " << c.perSecond;
    }
}

TEST(FrostWipeMask, RefreezeToNothingEndsTheWipes)
{
    FrostRenderer r = screen();
    r.wipe({ 20, 20 }, { 300, 200 });
    ASSERT_TRUE(r.hasWipes());
    r.refreeze(0.5f, 1);   // 127 steps: the soft rim goes, the core stays
    EXPECT_TRUE(r.hasWipes());
    EXPECT_TRUE(r.wipeDirty());
    r.refreeze(0.6f, 1);   // 153.5 (with the carried half): every cell reaches 0
    EXPECT_EQ(wipedCells(r), 0);
    EXPECT_FALSE(r.hasWipes());
    // Nothing to refreeze: the carry stays put.
    const float carry = r.refreezeCarry();
    r.refreeze(1, 1);
    EXPECT_EQ(r.refreezeCarry(), carry);
}

TEST(FrostWipeMask, AWipeWhollyOutsideIsForgottenByTheNextRefreezeStep)
{
    FrostRenderer r = screen();
    r.wipe({ -300, -300 }, { -200, -250 });
    EXPECT_EQ(wipedCells(r), 0);
    EXPECT_TRUE(r.hasWipes());
    EXPECT_TRUE(r.wipeDirty());
    r.refreeze(0.05f, 1.0f / 45.0f);   // under one step: nothing lowered, nothing learnt
    EXPECT_TRUE(r.hasWipes());
    r.refreeze(0.2f, 1.0f / 45.0f);
    EXPECT_FALSE(r.hasWipes());
}

TEST(FrostWipeMask, ClearWipesForgetsEverything)
{
    FrostRenderer r = screen();
    r.refreeze(0.1f, 1);   // no wipes: nothing happens, not even the carry
    EXPECT_EQ(r.refreezeCarry(), 0);
    r.wipe({ 10, 10 }, { 390, 290 });
    r.refreeze(0.05f, 0.1f);   // 1.275: one step, 0.275 carried
    const float carry = r.refreezeCarry();
    EXPECT_NEAR(carry, 0.275f, 1e-5);
    r.clearWipes();
    EXPECT_FALSE(r.hasWipes());
    EXPECT_TRUE(r.wipeDirty());
    EXPECT_EQ(wipedCells(r), 0);
    EXPECT_EQ(r.refreezeCarry(), carry);   // the carry keeps its value
    r.refreeze(1, 1);                      // a later refreeze does nothing
    EXPECT_EQ(r.refreezeCarry(), carry);
    r.clearWipes();                        // a second clear is a no-op
    EXPECT_FALSE(r.hasWipes());
}

TEST(FrostWipeMask, NonFinitePointsWipeNothing)
{
    FrostRenderer r = screen();
    r.wipe({ NAN, 10 }, { 100, 100 });
    r.wipe({ 10, 10 }, { INFINITY, 100 });
    r.stamp({ NAN, NAN });
    EXPECT_EQ(wipedCells(r), 0);
    r.refreeze(NAN, 1);
    EXPECT_EQ(r.refreezeCarry(), 0);
}
