#include "lofi/Lofi.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const Vec3 white{1, 1, 1};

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
    sk.glow(10, 20, 4, white, c.a);
    ASSERT_EQ(sk.prims.size(), c.added ? 1u : 0u);
    if (c.added) {
        EXPECT_FLOAT_EQ(sk.prims[0].color.w, c.stored);
        EXPECT_EQ(sk.prims[0].rot.w, 3.0f);
        EXPECT_EQ(sk.prims[0].rot.z, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EmissionRule,
                         testing::Values(EmissionCase{1, 0.5f, true, 0.5f},      //
                                         EmissionCase{0.5f, 0.5f, true, 0.25f},  //
                                         EmissionCase{1, 0.001f, false, 0},      // at the threshold
                                         EmissionCase{0.5f, 0.002f, false, 0},   // scaled onto it
                                         EmissionCase{1, 0.0011f, true, 0.0011f},
                                         EmissionCase{2, 0.8f, true, 1},  // capped
                                         EmissionCase{1, 7, true, 1},
                                         EmissionCase{0, 1, false, 0}));

} // namespace
