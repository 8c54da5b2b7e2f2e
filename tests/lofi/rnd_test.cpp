/*
 * Pins the exact values the random stream gives from its fixed start, and how many draws the
 * helpers take. The stream is one static state shared by the whole program, so the fixture rewinds
 * it around each test. Some tests also rewind midway, to check different helpers against the same
 * first values.
 */
#include "lofi/Lofi.h"

#include <gtest/gtest.h>

namespace {

class RndTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Rnd::reset()); }
    void TearDown() override { Rnd::reset(); }
};

// The stream's first values from its fixed start, worked out by hand from the xorshift.
TEST_F(RndTest, FirstDrawsFromTheSeed)
{
    EXPECT_EQ(Rnd::next(), 0xdc1b77ae0bf34dadull);
    EXPECT_EQ(Rnd::next(), 0x64f0eeb9026e6076ull);
    Rnd::reset();
    // unit() is the top 24 bits of the new state over 2^24: 0xdc1b77 is 14424951, which a float
    // holds exactly.
    EXPECT_EQ(Rnd::unit(), 14424951.0f / 16777216.0f);
    EXPECT_EQ(Rnd::unit(), 6615278.0f / 16777216.0f);
    EXPECT_EQ(Rnd::unit(), 8062926.0f / 16777216.0f);
    EXPECT_EQ(Rnd::unit(), 3170053.0f / 16777216.0f);
}

TEST_F(RndTest, RangeChanceAndPickUseOneDrawEach)
{
    const float u = 14424951.0f / 16777216.0f;
    EXPECT_EQ(Rnd::range(2, 6), 2 + u * 4);
    EXPECT_EQ(Rnd::state(), 0xdc1b77ae0bf34dadull);

    Rnd::reset();
    EXPECT_TRUE(Rnd::chance(0.86f));  // u = 0.8598
    EXPECT_FALSE(Rnd::chance(0.39f));  // u = 0.3943

    Rnd::reset();
    EXPECT_EQ(Rnd::pick(10), 8);  // 10 x 0.8598
    EXPECT_EQ(Rnd::pick(1), 0);
    const auto before = Rnd::state();
    EXPECT_EQ(Rnd::pick(0), 0);  // refused without a draw
    EXPECT_EQ(Rnd::state(), before);
}

TEST_F(RndTest, PickStaysInRangeAndUnitBelowOne)
{
    for (int i = 0; i < 5000; ++i) {
        const int k = Rnd::pick(3);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
        const float u = Rnd::unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST_F(RndTest, ResetRefusesZero)
{
    // Moves the state off its start, so that a refused reset which rewound anyway would show.
    Rnd::next();
    const auto before = Rnd::state();
    EXPECT_FALSE(Rnd::reset(0));
    EXPECT_EQ(Rnd::state(), before);
    EXPECT_TRUE(Rnd::reset(1));
    EXPECT_EQ(Rnd::state(), 1u);
    EXPECT_NE(Rnd::next(), 0u);
}

} // namespace
