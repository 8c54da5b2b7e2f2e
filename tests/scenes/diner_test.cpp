// The diner's script: its making, the clock's pixels at given times, the coffee-cup sign
// drawn dark or lit, the jukebox's running lights and colours.
#include "scenes/DinerScene.h"

#include "PixelSceneTestSupport.h"
#include "platform/Clock.h"

using namespace scenetest;

namespace {

using Diner = KitTest;

TEST_F(Diner, MakingDrawsTheSignsTimers)
{
    const DrawCounter draws;
    DinerScene s;
    EXPECT_EQ(draws(), 2);
    ASSERT_EQ(s.signs.size(), 1u);
    Rnd::reset();
    EXPECT_FLOAT_EQ(s.signs[0].next, 2 + 7 * Rnd::unit());
    EXPECT_FLOAT_EQ(s.signs[0].ph, 6 * Rnd::unit());
    EXPECT_EQ(s.signs[0].x1, 100);
    EXPECT_EQ(DinerScene::windows().size(), 5u);
    EXPECT_EQ(rectsBox(DinerScene::windows()), (ARect{0, 0, 296, 172}));
}

TEST_F(Diner, ClockPixelsAtGivenTimes)
{
    struct Case {
        double second;
        std::vector<std::pair<float, float>> px;
    } cases[] = {
        // Straight up at 0 s: six pixels from the centre upwards.
        {0, {{241.5f, 65.5f}, {241.5f, 64.5f}, {241.5f, 63.5f}, {241.5f, 62.5f}, {241.5f, 61.5f}, {241.5f, 60.5f}}},
        // 0.1 s: 0.8 of the way to the first second, the tip not yet over into the next
        // column; at 0.125 s the hand rests on the first second and the tip has moved.
        {0.1, {{241.5f, 65.5f}, {241.5f, 64.5f}, {241.5f, 63.5f}, {241.5f, 62.5f}, {241.5f, 61.5f}, {241.5f, 60.5f}}},
        {0.125, {{241.5f, 65.5f}, {241.5f, 64.5f}, {241.5f, 63.5f}, {241.5f, 62.5f}, {241.5f, 61.5f}, {242.5f, 60.5f}}},
        {0.9, {{241.5f, 65.5f}, {241.5f, 64.5f}, {241.5f, 63.5f}, {241.5f, 62.5f}, {241.5f, 61.5f}, {242.5f, 60.5f}}},
        // A quarter (15 s) and three quarters (45 s) round.
        {14.5, {{241.5f, 65.5f}, {242.5f, 65.5f}, {243.5f, 65.5f}, {244.5f, 65.5f}, {245.5f, 65.5f}, {246.5f, 65.5f}}},
        {44.9, {{241.5f, 65.5f}, {240.5f, 65.5f}, {239.5f, 65.5f}, {238.5f, 65.5f}, {237.5f, 65.5f}, {236.5f, 65.5f}}},
    };
    DinerScene s;
    for (const Case& c : cases) {
        ManualClock wall(1'700'000'040.0 + c.second);
        LofiClock::use(&wall);
        Frames f;
        f.step(s, onOf({"clock"}));
        LofiClock::use(nullptr);
        ASSERT_EQ(f.n.prims.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(f.n.prims[i].geo.x, c.px[i].first) << c.second << " " << i;
            EXPECT_FLOAT_EQ(f.n.prims[i].geo.y, c.px[i].second) << c.second << " " << i;
            EXPECT_EQ(maskOf(f.n.prims[i]), 0);
        }
    }
}

TEST_F(Diner, TheCupSignIsEitherDarkOrLitEachFrame)
{
    DinerScene s;
    s.signs[0].next = 0.01f;  // a burst at once
    Frames f;
    int dark = 0, lit = 0;
    for (int i = 0; i < 48; ++i) {
        f.step(s, onOf({"neon"}));
        if (s.signs[0].off) {
            ++dark;
            ASSERT_EQ(f.n.prims.size(), 1u);
            EXPECT_EQ(maskOf(f.n.prims[0]), 2);
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.x, 78);
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.z, 28);
            EXPECT_FLOAT_EQ(f.n.prims[0].geo.w, 38);
            EXPECT_TRUE(f.a.prims.empty());
        } else {
            ++lit;
            EXPECT_TRUE(f.n.prims.empty());
            ASSERT_EQ(f.a.prims.size(), 2u);
            EXPECT_FLOAT_EQ(f.a.prims[0].geo.z, 34);
            EXPECT_FLOAT_EQ(f.a.prims[1].geo.y, 60);
        }
        EXPECT_EQ(f.n.mask, 0);
    }
    EXPECT_GT(dark, 0);
    EXPECT_GT(lit, 0);

    s.flags->zap = true;
    f.step(s, LofiOn{});
    EXPECT_FALSE(s.flags->zap);
    EXPECT_TRUE(f.n.prims.empty() && f.a.prims.empty());
}

TEST_F(Diner, JukeboxLightsRunDownAndWrapAndItsColourCycles)
{
    DinerScene s;
    Frames f;
    float lowest = 200, highest = 0;
    bool wrapped = false;
    float last0 = 0;
    for (int i = 0; i < 24 * 20; ++i) {
        f.step(s, onOf({"jukebox"}));
        ASSERT_EQ(f.a.prims.size(), 7u);
        for (std::size_t k = 1; k < 7; ++k) {
            const LofiPrim& p = f.a.prims[k];
            EXPECT_FLOAT_EQ(p.geo.x, k % 2 ? 233.5f : 251.5f) << k;  // even i on the left
            lowest = std::min(lowest, p.geo.y);
            highest = std::max(highest, p.geo.y);
        }
        if (i > 0 && f.a.prims[1].geo.y < last0 - 5)
            wrapped = true;
        last0 = f.a.prims[1].geo.y;
    }
    EXPECT_GE(lowest, 86.5f);
    EXPECT_LE(highest, 106.5f);
    EXPECT_TRUE(wrapped);

    // The glow's colour at a quarter of the cycle and three quarters differ in hue.
    Sketch n, a;
    s.frame(n, a, 320, 180, 0, frameDt, onOf({"jukebox"}));
    EXPECT_FLOAT_EQ(a.prims[0].color.x, 0.5f);
    EXPECT_NEAR(a.prims[0].color.y, 0.5f + 0.5f * std::sin(2.1f), 1e-6);
    a.reset();
    s.frame(n, a, 320, 180, 2 * 3.14159265f / 0.35f, frameDt, onOf({"jukebox"}));
    EXPECT_NEAR(a.prims[0].color.x, 0.5f, 1e-4);  // back after one cycle
}

} // namespace
