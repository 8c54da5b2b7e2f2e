// The wall clock's second hand the clock scenes share: where it points at a given time of
// the wall clock, and the pixel-art hand drawn from it.

#include "KitTestSupport.h"

#include "lofi/LofiKitClock.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

constexpr double minuteStart = 1700000000.0 - 20.0;  // a whole minute: 1699999980 = 60 x 28333333

struct HandCase {
    double second;  // within the minute
    float pos;
};

} // namespace

TEST(SecondHand, RestsOnEachSecondAndJumpsInItsFirstEighth)
{
    const HandCase cases[] = {
        {0.0, 0},        // straight up
        {12.0, 12},      //
        {12.05, 12.4f},  // on its way to 13
        {12.125, 13},    // arrived
        {12.6, 13},      // resting
        {12.99, 13},     //
        {15.0, 15},      // pointing right
        {30.0, 30},      // pointing down
        {59.9, 60},      // straight up again before the minute turns
    };
    for (const HandCase& c : cases) {
        const SecondHand h = SecondHand::at(minuteStart + c.second);
        EXPECT_NEAR(h.pos, c.pos, 2e-3f) << c.second;
        EXPECT_NEAR(h.angle, c.pos * 2 * kPi / 60 - kPi / 2, 2e-4f) << c.second;
        EXPECT_NEAR(h.dir.x, std::cos(h.angle), 1e-6f) << c.second;
        EXPECT_NEAR(h.dir.y, std::sin(h.angle), 1e-6f) << c.second;
    }
    // Up, right, down on the screen (y points down).
    EXPECT_NEAR(SecondHand::at(minuteStart).dir.y, -1, 1e-6f);
    EXPECT_NEAR(SecondHand::at(minuteStart + 15).dir.x, 1, 1e-6f);
    EXPECT_NEAR(SecondHand::at(minuteStart + 30).dir.y, 1, 1e-6f);
}

TEST(SecondHand, TheMinuteIsTakenFromAnyDate)
{
    // The same second of another minute, of a date before 1970 and of the epoch itself.
    for (double base : {minuteStart + 60 * 1234.0, -60.0 * 1000, 0.0}) {
        const SecondHand h = SecondHand::at(base + 42.5);
        EXPECT_NEAR(h.pos, 43, 1e-3f) << base;
    }
    const SecondHand before = SecondHand::at(-0.25);  // 59.75 s past the minute
    EXPECT_NEAR(before.pos, 60, 1e-3f);
}

TEST(SecondHand, NowReadsTheScenesClock)
{
    ManualClock clock(minuteStart + 7.0);
    LofiClock::use(&clock);
    EXPECT_NEAR(SecondHand::now().pos, 7, 1e-3f);
    clock.set(minuteStart + 45.01);
    EXPECT_NEAR(SecondHand::now().pos, 45.08f, 2e-3f);
    LofiClock::use(nullptr);
}

TEST(SecondHand, PixelHandStartsOnTheHubAndSnapsEveryPixel)
{
    Sketch sk;
    sk.mask = 2;
    const Vec3 red = rgb(184, 65, 63);
    // At 15 s the hand points right: pixels along the row of the hub.
    SecondHand::at(minuteStart + 15).pixels(sk, {83.8f, 32}, 5, red, 1);
    ASSERT_EQ(sk.prims.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const LofiPrim& p = sk.prims[i];
        EXPECT_EQ(kindOf(p), 0);
        EXPECT_EQ(maskOf(p), 2);
        EXPECT_FLOAT_EQ(p.geo.x, 84.5f + static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(p.geo.y, 32.5f) << i;
        EXPECT_FLOAT_EQ(p.geo.z, 0.5f);
        EXPECT_FLOAT_EQ(p.color.x, red.x);
        EXPECT_FLOAT_EQ(p.color.w, 1);
    }
    // At 0 s, nine pixels straight up from (97.5, 22.5): rows 22 down to 14, all in one column.
    sk.reset();
    SecondHand::at(minuteStart).pixels(sk, {97.5f, 22.5f}, 9, red, 1);
    ASSERT_EQ(sk.prims.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(sk.prims[i].geo.x, 98.5f) << i;  // 97.5 rounds away from zero
        EXPECT_FLOAT_EQ(sk.prims[i].geo.y, 23.5f - static_cast<float>(i)) << i;
    }
    sk.reset();
    SecondHand::at(minuteStart).pixels(sk, {10, 10}, 0, red, 1);
    EXPECT_TRUE(sk.prims.empty());
}
