// The night bus's script: its making (the cars' timer drawn last), the straps' spans and
// swing, the ceiling light's and the signs' flags, the stop button and the cars.
#include "scenes/BusScene.h"

#include "PixelSceneTestSupport.h"

using namespace scenetest;

namespace {

using Bus = KitTest;

TEST_F(Bus, MakingTakesSeventeenDrawsTheCarsLast)
{
    const DrawCounter draws;
    BusScene s;
    EXPECT_EQ(draws(), 17);
    EXPECT_EQ(s.flags->values(), LofiFlags::Values{});
    Rnd::reset();
    const float firstNext = 2 + 7 * Rnd::unit();
    for (int i = 1; i < 14; ++i)
        Rnd::unit();
    const float tubeNext = 6 + 8 * Rnd::unit();
    const float bell = 14 + 16 * Rnd::unit();
    const float cars = 2 + 4 * Rnd::unit();
    EXPECT_FLOAT_EQ(s.signs[0].next, firstNext);
    EXPECT_FLOAT_EQ(s.tube.next, tubeNext);
    EXPECT_FLOAT_EQ(s.bell, bell);
    EXPECT_FLOAT_EQ(s.cars.next, cars);
    EXPECT_EQ(s.lit, 0);
    ASSERT_EQ(s.signs.size(), 7u);
    EXPECT_EQ(s.signs[6].x0, 84);
    EXPECT_EQ(s.signs[6].y1, 100);
    EXPECT_EQ(BusScene::boxes().size(), 8u);
    EXPECT_EQ(BusScene::boxes()[3], BusScene::far()[0]);
}

TEST_F(Bus, StrapSpansAreCutAtThePole)
{
    struct Case {
        ARect strap;
        float x0, x1;  // x1 <= x0: nothing
    } cases[] = {
        {BusScene::straps()[0], 301, 321}, {BusScene::straps()[1], 284, 301}, {BusScene::straps()[2], 264, 276},
        {BusScene::straps()[3], 258, 271}, {BusScene::straps()[4], 253, 264},
        {{284, 0, 290, 10}, 284, 292},  // starts behind the pole: cut on the left
        {{284, 0, 276, 10}, 0, 0},      // behind the pole on both sides: nothing
        {{270, 0, 274, 10}, 268, 276},  // reaches the pole: cut on the right
        {{286, 0, 290, 10}, 284, 292},  // clear of the pole
    };
    for (const Case& c : cases) {
        const auto [x0, x1] = BusScene::strapSpan(c.strap);
        if (c.x1 <= c.x0) {
            EXPECT_LE(x1, x0) << c.strap.x0;
        } else {
            EXPECT_EQ(x0, c.x0) << c.strap.x0;
            EXPECT_EQ(x1, c.x1) << c.strap.x0;
        }
    }
}

TEST_F(Bus, StrapsSwingRowByRowFromAStillTop)
{
    BusScene s;
    Frames f;
    int strips = 0;
    for (int i = 0; i < 24 * 6; ++i) {
        const DrawCounter draws;
        f.step(s, onOf({"straps"}));
        EXPECT_EQ(draws(), 0);
        EXPECT_TRUE(f.a.prims.empty());
        for (const LofiPrim& p : f.n.prims) {
            ++strips;
            ASSERT_EQ(kindOf(p), LofiPrim::strip);
            EXPECT_EQ(maskOf(p), 0);
            const float d = p.par.x;
            EXPECT_NE(d, 0);
            EXPECT_LE(std::abs(d), 2);  // at most the swing's 1.95 at the bottom
            const float left = p.geo.x - d - p.geo.z;
            const float right = p.geo.x - d + p.geo.z;
            // One of the five spans; never a strap's top row.
            bool known = false;
            for (const ARect& st : BusScene::straps()) {
                const auto [x0, x1] = BusScene::strapSpan(st);
                if (left == x0 && right == x1) {
                    known = true;
                    EXPECT_GT(p.geo.y, st.y0 + 0.5f);
                    EXPECT_LT(p.geo.y, st.y1);
                }
            }
            EXPECT_TRUE(known) << left << "-" << right;
            EXPECT_LE(right, 321);
        }
    }
    EXPECT_GT(strips, 100);
}

TEST_F(Bus, CeilingLightFlagsAndDarkensOnlyWhileOn)
{
    BusScene s;
    s.tube.next = 0.01f;
    s.flags->flick = true;
    Frames f;
    // Off: no flag, no darkening, no light strip, the timer waits.
    for (int i = 0; i < 24; ++i) {
        f.step(s, onOf({"stop"}));
        EXPECT_FALSE(s.flags->flick);
        EXPECT_EQ(count(f.n, LofiPrim::rect, 2), 0);
        EXPECT_EQ(count(f.a, LofiPrim::glow), 1);  // the stop button only
    }
    EXPECT_EQ(s.tube.next, 0.01f);

    // On: a burst starts at once, the bus goes dark under mask 2.
    f.step(s, onOf({"light"}));
    EXPECT_TRUE(s.flags->flick);
    EXPECT_TRUE(s.tube.off);
    ASSERT_EQ(f.n.prims.size(), 1u);
    EXPECT_EQ(maskOf(f.n.prims[0]), 2);
    EXPECT_FLOAT_EQ(f.n.prims[0].geo.z, 160);
    EXPECT_TRUE(f.a.prims.empty());
    while (s.tube.burst > 0)
        f.step(s, onOf({"light"}));
    // Lit again: five glows down the strip, the flag down the frame after.
    f.step(s, onOf({"light"}));
    EXPECT_FALSE(s.flags->flick);
    ASSERT_EQ(f.a.prims.size(), 5u);
    EXPECT_FLOAT_EQ(f.a.prims[4].geo.x, 132 + 19 * 4);
    EXPECT_FLOAT_EQ(f.a.prims[4].geo.y, 4 + 16 * 4);
    EXPECT_TRUE(f.n.prims.empty());
}

TEST_F(Bus, StopButtonIsBrightFromThePressForFiveSeconds)
{
    BusScene s;
    s.bell = 0.01f;
    Frames f;
    DrawCounter draws;
    f.step(s, onOf({"stop"}));
    EXPECT_EQ(draws(), 1);
    EXPECT_FLOAT_EQ(s.lit, 5 - frameDt);
    EXPECT_GE(s.bell, 25);
    EXPECT_LE(s.bell, 50);
    ASSERT_EQ(f.a.prims.size(), 2u);
    EXPECT_FLOAT_EQ(f.a.prims[1].color.w, 0.5f);  // bright in that very frame
    EXPECT_FLOAT_EQ(f.a.prims[1].geo.x, 281);
    EXPECT_FLOAT_EQ(f.a.prims[1].geo.z, 1);
    int bright = 1;
    while (f.a.prims.size() == 2 && f.a.prims[1].color.w == 0.5f && bright < 200) {
        f.step(s, onOf({"stop"}));
        ++bright;
    }
    EXPECT_NEAR(bright, 5 * 24 + 1, 1);
    EXPECT_EQ(s.lit, 0);
    EXPECT_FLOAT_EQ(f.a.prims.back().color.w, 0.125f);
    EXPECT_EQ(draws(), 1);
}

TEST_F(Bus, CarsComeFromOutsideTheGlassAndShineThroughIt)
{
    BusScene s;
    s.cars.next = 0.01f;
    Frames f;
    f.step(s, onOf({"cars"}));
    ASSERT_EQ(s.cars.cars.size(), 1u);
    const float x = s.cars.cars[0].x;
    // 14 px outside [0, 168], moved by one frame.
    EXPECT_TRUE(std::abs(x - (0 - 14)) < 4 || std::abs(x - (168 + 14)) < 4) << x;
    ASSERT_FALSE(f.a.prims.empty());
    for (const LofiPrim& p : f.a.prims)
        EXPECT_EQ(maskOf(p), 1);
    EXPECT_TRUE(f.n.prims.empty());
    EXPECT_EQ(BusScene::road(0), 121);
    EXPECT_FLOAT_EQ(BusScene::road(83), 108);
    EXPECT_EQ(BusScene::road(140), 100);
    EXPECT_EQ(BusScene::road(400), 100);
}

TEST_F(Bus, NeonOffKeepsZapDown)
{
    BusScene s;
    for (Sign& g : s.signs)
        g.burst = 1;
    s.flags->zap = true;
    Frames f;
    f.run(s, onOf({"rain", "drops", "puddles", "cars", "straps", "light", "stop"}), 24);
    EXPECT_FALSE(s.flags->zap);
    EXPECT_EQ(s.signs[0].burst, 1);
    f.step(s, onOf({"neon"}));
    EXPECT_TRUE(s.flags->zap);
}

} // namespace
