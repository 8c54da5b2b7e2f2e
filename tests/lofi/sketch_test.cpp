/*
 * Checks how drawing calls on a Sketch become packed LofiPrim entries, or nothing at all. The
 * sketch's current alpha and mask go into each entry as it is added, so the tests set them before
 * drawing. An entry holds centre and half sizes in geo, direction, shape number and mask in rot,
 * the shape's own parameters in par and the final opacity in color.w.
 */
#include "lofi/Lofi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const Vec3 white{1, 1, 1};
constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::nanf("");

// The emission rule: opacity scaled by the sketch's alpha, capped at 1, nothing at
// 0.001 or less, the current mask carried.
struct EmissionCase {
    float sketchAlpha;
    float a;
    bool added;
    float stored;
};

class EmissionRule : public testing::TestWithParam<EmissionCase> {};

TEST_P(EmissionRule, ScalesCapsAndDrops)
{
    const EmissionCase c = GetParam();
    Sketch sk;
    sk.alpha = c.sketchAlpha;
    sk.mask = 3;
    sk.rect(1, 2, 5, 6, white, c.a);
    ASSERT_EQ(sk.prims.size(), c.added ? 1u : 0u);
    if (c.added) {
        EXPECT_FLOAT_EQ(sk.prims[0].color.w, c.stored);
        EXPECT_EQ(sk.prims[0].rot.w, 3.0f);
        EXPECT_EQ(sk.prims[0].rot.z, 0.0f);
    }
}

// Each row runs as its own test. In the capped row 2 x 0.8 = 1.6 is stored as 1; in the scaled one
// 0.5 x 0.002 = 0.001 is not above the limit, so nothing is added.
INSTANTIATE_TEST_SUITE_P(Table, EmissionRule,
                         testing::Values(EmissionCase{1, 0.5f, true, 0.5f},      //
                                         EmissionCase{0.5f, 0.5f, true, 0.25f},  //
                                         EmissionCase{1, 0.001f, false, 0},      // at the threshold
                                         EmissionCase{0.5f, 0.002f, false, 0},   // scaled onto it
                                         EmissionCase{1, 0.0011f, true, 0.0011f},
                                         EmissionCase{2, 0.8f, true, 1},  // capped
                                         EmissionCase{1, 7, true, 1},
                                         EmissionCase{0, 1, false, 0},
                                         EmissionCase{1, -0.5f, false, 0}));

// Nothing that is not a finite number reaches the GPU, wherever it hides.
TEST(Sketch, NonFiniteValuesAreNeverAdded)
{
    Sketch sk;
    sk.px(nan, 3, white, 1);
    sk.glow(inf, 3, 2, white, 1);
    sk.glow(3, 3, inf, white, 1);
    sk.rect(0, 0, inf, 4, white, 1);
    sk.ellipse(3, 3, 2, 2, {nan, 0, 0}, 1);
    sk.line({0, 0}, {nan, 1}, 1, white, 1);
    sk.strip(1, 1, 1, 1, inf, 0, 1);
    sk.rect(0, 0, 4, 4, white, nan);
    // An infinite opacity is dropped, not capped to 1 as a finite 7 is.
    sk.rect(0, 0, 4, 4, white, inf);
    sk.alpha = nan;
    sk.rect(0, 0, 4, 4, white, 1);
    EXPECT_TRUE(sk.prims.empty());
}

TEST(Sketch, RectNeedsWidthAndHeight)
{
    Sketch sk;
    sk.rect(5, 0, 5, 4, white, 1);
    // Corners in reverse order are dropped, not swapped.
    sk.rect(6, 0, 5, 4, white, 1);
    sk.rect(0, 4, 5, 4, white, 1);
    sk.rect(0, 5, 5, 4, white, 1);
    EXPECT_TRUE(sk.prims.empty());
    // Corners (2, 4) and (8, 5) become the centre (5, 4.5) with half sizes 3 and 0.5; the
    // direction (1, 0) means no turn.
    sk.rect(2, 4, 8, 5, white, 1);
    ASSERT_EQ(sk.prims.size(), 1u);
    const LofiPrim& p = sk.prims[0];
    EXPECT_EQ(p.geo.x, 5);
    EXPECT_EQ(p.geo.y, 4.5f);
    EXPECT_EQ(p.geo.z, 3);
    EXPECT_EQ(p.geo.w, 0.5f);
    EXPECT_EQ(p.rot.x, 1);
    EXPECT_EQ(p.rot.y, 0);
}

// A pixel snaps to round(v) + 0.5 with halves rounded away from zero.
TEST(Sketch, PixelRoundsHalvesAwayFromZero)
{
    // -2.5 rounds to -3 and gives -2.5, while -0.49 rounds to 0 and gives 0.5.
    const struct {
        float v, centre;
    } cases[] = {{2.5f, 3.5f}, {-2.5f, -2.5f}, {2.49f, 2.5f}, {-0.5f, -0.5f}, {0.5f, 1.5f}, {-0.49f, 0.5f}, {7, 7.5f}};
    for (const auto& c : cases) {
        Sketch sk;
        sk.px(c.v, c.v, white, 1);
        ASSERT_EQ(sk.prims.size(), 1u);
        EXPECT_EQ(sk.prims[0].geo.x, c.centre) << c.v;
        EXPECT_EQ(sk.prims[0].geo.y, c.centre) << c.v;
        EXPECT_EQ(sk.prims[0].geo.z, 0.5f);
        EXPECT_EQ(sk.prims[0].geo.w, 0.5f);
    }
}

TEST(Sketch, GlowAndEllipseNeedPositiveSizes)
{
    Sketch sk;
    sk.glow(1, 1, 0, white, 1);
    sk.glow(1, 1, -2, white, 1);
    sk.glow(1, 1, 2, white, 0);
    // With alpha and opacity both negative their product is +1, which would pass a check of the
    // product alone.
    sk.alpha = -1;
    sk.glow(1, 1, 2, white, -1);  // a negative opacity never turns into light
    // Back to 1, so that the ellipses below can only be dropped for their sizes.
    sk.alpha = 1;
    sk.ellipse(1, 1, 0, 2, white, 1);
    sk.ellipse(1, 1, 2, -1, white, 1);
    EXPECT_TRUE(sk.prims.empty());

    sk.ellipse(4, 5, 3, 2, white, 0.5f, 1.5f);
    ASSERT_EQ(sk.prims.size(), 1u);
    EXPECT_EQ(sk.prims[0].rot.z, 2);
    EXPECT_EQ(sk.prims[0].geo.z, 3);
    EXPECT_EQ(sk.prims[0].geo.w, 2);
    EXPECT_EQ(sk.prims[0].par.x, 1.5f);
}

TEST(Sketch, LineIsACapsuleAlongItsDirection)
{
    Sketch sk;
    // The step (3, 4) has length 5, giving the direction (0.6, 0.8), the half length 2.5 and the
    // midpoint (2.5, 4).
    sk.line({1, 2}, {4, 6}, 0.5f, white, 1);
    ASSERT_EQ(sk.prims.size(), 1u);
    const LofiPrim& p = sk.prims[0];
    EXPECT_EQ(p.rot.z, 3);
    EXPECT_FLOAT_EQ(p.geo.x, 2.5f);
    EXPECT_FLOAT_EQ(p.geo.y, 4);
    EXPECT_FLOAT_EQ(p.geo.z, 3);  // half length 2.5 + half width
    EXPECT_FLOAT_EQ(p.geo.w, 0.5f);
    EXPECT_FLOAT_EQ(p.rot.x, 0.6f);
    EXPECT_FLOAT_EQ(p.rot.y, 0.8f);
    EXPECT_FLOAT_EQ(p.par.x, 0.5f);
    EXPECT_FLOAT_EQ(p.par.y, 2.5f);
    EXPECT_EQ(p.par.z, 0);
    EXPECT_EQ(p.par.w, 0);
}

TEST(Sketch, LineOfNoLengthIsADot)
{
    Sketch sk;
    sk.line({3, 3}, {3, 3}, 2, white, 1);
    ASSERT_EQ(sk.prims.size(), 1u);
    // A length of zero is stored as a half length of 0.00005, so the capsule reaches barely past
    // its half width of 2 and looks round.
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 0.00005f + 2);
    EXPECT_FLOAT_EQ(sk.prims[0].par.y, 0.00005f);
}

TEST(Sketch, SpritesAndStripsCarryTheirParameters)
{
    Sketch sk;
    sk.sprite(10, 11, 3, 4, 7, {0.2f, 0.3f, 0.4f}, 0.5f);
    sk.strip(10, 11, 3, 0.5f, 1.5f, -2, 0.7f);
    ASSERT_EQ(sk.prims.size(), 2u);
    EXPECT_EQ(sk.prims[0].rot.z, 4);
    EXPECT_EQ(sk.prims[0].par.x, 7);
    EXPECT_EQ(sk.prims[1].rot.z, 5);
    EXPECT_EQ(sk.prims[1].par.x, 1.5f);
    EXPECT_EQ(sk.prims[1].par.y, -2);
    EXPECT_FLOAT_EQ(sk.prims[1].color.w, 0.7f);
}

TEST(Sketch, ResetRestoresAlphaAndMaskAndKeepsStorage)
{
    Sketch sk;
    sk.alpha = 0.25f;
    sk.mask = 2;
    for (int i = 0; i < 100; ++i)
        sk.px(float(i), 0, white, 1);
    // The same capacity after the reset shows that the memory was kept, so refilling the list to
    // this size needs no new allocation.
    const auto capacity = sk.prims.capacity();
    sk.reset();
    EXPECT_TRUE(sk.prims.empty());
    EXPECT_EQ(sk.prims.capacity(), capacity);
    // Nothing is set between the reset and this pixel, so opacity 1 and mask 0 come from the
    // restored defaults, not from the 0.25 and 2 above.
    sk.px(0, 0, white, 1);
    ASSERT_EQ(sk.prims.size(), 1u);
    EXPECT_EQ(sk.prims[0].rot.w, 0);
    EXPECT_EQ(sk.prims[0].color.w, 1);
}

} // namespace
