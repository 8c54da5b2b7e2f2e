// The laundromat's script: its making, the drums' run and rest cycle and their drawing, the
// tube's and the signs' flags, the clock on the wall clock's time.
#include "scenes/LaundromatScene.h"

#include "PixelSceneTestSupport.h"
#include "platform/Clock.h"
#include "lofi/LofiKitClock.h"
#include "platform/Numbers.h"

#include <cmath>

using namespace scenetest;

namespace {

using Laundromat = KitTest;

TEST_F(Laundromat, MakingDrawsDrumsClothesSignsAndTubeInOrder)
{
    const DrawCounter draws;
    LaundromatScene s;
    // Eight drums of three draws and five four-draw clothes, four signs of two, the tube.
    EXPECT_EQ(draws(), 8 * (3 + 5 * 4) + 4 * 2 + 1);
    EXPECT_EQ(s.flags->values(), LofiFlags::Values{});

    ASSERT_EQ(s.drums.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const LaundromatScene::Drum& d = s.drums[i];
        EXPECT_EQ(d.x, LaundromatScene::drumShapes()[i][0]);
        EXPECT_EQ(d.ry, LaundromatScene::drumShapes()[i][3]);
        EXPECT_TRUE(d.dir == 1 || d.dir == -1);
        EXPECT_GE(d.run, 2);
        EXPECT_LE(d.run, 14);
        EXPECT_EQ(d.spin, 0);
        EXPECT_EQ(d.rest, 0);
        ASSERT_EQ(d.clothes.size(), 5u);
        for (const auto& c : d.clothes) {
            EXPECT_GE(c.r, 0.25f);
            EXPECT_LE(c.r, 0.78f);
            EXPECT_TRUE(c.w == 2 || c.w == 3);
            EXPECT_NE(std::find(LaundromatScene::PAL().begin(), LaundromatScene::PAL().end(), c.c),
                      LaundromatScene::PAL().end());
        }
    }
    // The first drum's angle is the stream's first number.
    Rnd::reset();
    EXPECT_FLOAT_EQ(s.drums[0].ang, 2 * kPi * Rnd::unit());

    ASSERT_EQ(s.signs.size(), 4u);
    EXPECT_EQ(s.signs[3].x0, 286);
    EXPECT_EQ(s.signs[3].col, rgb(255, 190, 110));
    for (const Sign& g : s.signs) {
        EXPECT_GE(g.next, 2);
        EXPECT_LE(g.next, 9);
        EXPECT_GE(g.ph, 0);
        EXPECT_LE(g.ph, 6);
    }
    EXPECT_GE(s.tube.next, 4);
    EXPECT_LE(s.tube.next, 8);
    EXPECT_EQ(LaundromatScene::PAL()[6], rgb(62, 74, 107));
}

TEST_F(Laundromat, ADrumRunsPausesAndTurnsBack)
{
    LaundromatScene s;
    for (auto& d : s.drums) {
        d.run = 100;  // only the first drum reaches its end
        d.dir = 1;
    }
    LaundromatScene::Drum& d = s.drums[0];
    d.run = 0.5f;
    Frames f;
    const LofiOn wash = onOf({"wash"});

    // Turning: the speed eases towards 5.5 rad/s in its direction; no draws.
    DrawCounter draws;
    f.run(s, wash, 11);
    EXPECT_EQ(draws(), 0);
    EXPECT_GT(d.spin, 2);
    EXPECT_LT(d.spin, 5.5f);
    EXPECT_EQ(d.rest, 0);

    // The run ends: a rest and the next run are drawn, the direction turns.
    const float before = d.spin;
    f.run(s, wash, 2);
    EXPECT_EQ(draws(), 2);
    EXPECT_EQ(d.dir, -1);
    EXPECT_GE(d.rest, 1.2f - 2 * frameDt);
    EXPECT_LE(d.rest, 3.0f);
    EXPECT_GE(d.run, 6);
    EXPECT_LE(d.run, 16);

    // Resting: the drum coasts (0.15 per second), the run waits.
    d.rest = 1;
    const float spin = d.spin;
    const float run = d.run;
    f.step(s, wash);
    EXPECT_NEAR(d.spin, spin * std::pow(0.15f, frameDt), 1e-5);
    EXPECT_EQ(d.run, run);
    EXPECT_GT(before, 0);

    // Once the rest is over it speeds up the other way.
    f.run(s, wash, 24 * 3);
    EXPECT_LT(d.spin, -5);
    EXPECT_LT(d.run, run);
    EXPECT_EQ(draws(), 2);
}

TEST_F(Laundromat, EachDrumDrawsBandClothesAndGlintUnderItsMaskEvenAtRest)
{
    LaundromatScene s;
    for (auto& d : s.drums) {
        d.rest = 10;
        d.spin = 0;
    }
    Frames f;
    f.step(s, onOf({"wash"}));
    ASSERT_EQ(f.n.prims.size(), 8u * 7);
    EXPECT_TRUE(f.a.prims.empty());
    EXPECT_EQ(f.n.mask, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        const LaundromatScene::Drum& d = s.drums[i];
        const LofiPrim& band = f.n.prims[i * 7];
        // At rest the band does not slosh: its top is round(y + 0.3 ry).
        EXPECT_NEAR(band.geo.y, std::round(d.y + 0.3f * d.ry) + d.ry / 2, 1e-4);
        EXPECT_NEAR(band.geo.x, d.x, 1e-4);
        EXPECT_NEAR(band.geo.z, d.rx, 1e-4);
        EXPECT_FLOAT_EQ(band.color.w, 0.28f);
        const LofiPrim& glint = f.n.prims[i * 7 + 6];
        EXPECT_FLOAT_EQ(glint.geo.x, std::round(d.x - 0.55f * d.rx) + 0.5f);
        EXPECT_FLOAT_EQ(glint.geo.w, 1.5f);
        for (std::size_t k = 0; k < 7; ++k)
            EXPECT_EQ(maskOf(f.n.prims[i * 7 + k]), 2);
    }
}

TEST_F(Laundromat, ClothesNearTheTopDropInwardsAndDown)
{
    // A resting drum at (100, 50) with radii 10 x 8 and one cloth (r 0.5, width 2) at angle
    // 0; the drum's angle puts the cloth where the table says. At t = 0 the wobble is 0.
    struct Case {
        float theta;
        float cx, cy;  // the cloth's centre
    } cases[] = {
        {kPi / 2, 100, 54},   // bottom: rr 0.5, round(50 + 4 - 1) = 53
        {-kPi / 6, 104, 48},  // up but not at the top (sin -0.5): round(103.33), round(47)
        {-kPi / 2, 100, 49},  // at the top: rr 0.25, one lower: round(50 - 2 - 1 + 1) = 48
        {0, 105, 50},         // right: round(100 + 5 - 1) = 104, round(49)
    };
    for (const Case& c : cases) {
        LaundromatScene s;
        s.drums.resize(1);
        LaundromatScene::Drum& d = s.drums[0];
        d = {};
        d.x = 100;
        d.y = 50;
        d.rx = 10;
        d.ry = 8;
        d.rest = 10;
        d.ang = c.theta;
        d.clothes = {{0, 0.5f, rgb(1, 2, 3), 2}};
        Frames f;
        f.step(s, onOf({"wash"}));
        ASSERT_EQ(f.n.prims.size(), 3u);
        const LofiPrim& cloth = f.n.prims[1];
        EXPECT_FLOAT_EQ(cloth.geo.x, c.cx) << c.theta;
        EXPECT_FLOAT_EQ(cloth.geo.y, c.cy) << c.theta;
        EXPECT_FLOAT_EQ(cloth.geo.z, 1);
        EXPECT_FLOAT_EQ(cloth.geo.w, 1);
        EXPECT_FLOAT_EQ(cloth.color.w, 0.82f);
    }
}

TEST_F(Laundromat, TubeFlickersInBurstsAndAlwaysEndsLit)
{
    LaundromatScene s;
    s.tube.next = 0.01f;
    Frames f;
    const LofiOn tube = onOf({"tube"});

    DrawCounter draws;
    f.step(s, tube);
    // Burst length, next quiet spell, first toggle.
    EXPECT_EQ(draws(), 3);
    EXPECT_TRUE(s.flags->flick);
    EXPECT_TRUE(s.tube.off);
    EXPECT_GE(s.tube.next, 16);
    EXPECT_LE(s.tube.next, 38);
    // Dark: the shop dims under mask 3, no tube glow.
    ASSERT_EQ(f.n.prims.size(), 1u);
    EXPECT_EQ(maskOf(f.n.prims[0]), 3);
    EXPECT_FLOAT_EQ(f.n.prims[0].geo.z, 160);
    EXPECT_TRUE(f.a.prims.empty());
    EXPECT_EQ(f.n.mask, 0);

    // The quiet countdown runs during the burst; a new burst waits for this one's end.
    s.tube.next = 0.001f;
    int burstFrames = 1;
    while (s.tube.burst > 0) {
        f.step(s, tube);
        ++burstFrames;
        EXPECT_TRUE(s.flags->flick);
        ASSERT_LT(burstFrames, 40);
    }
    EXPECT_FALSE(s.tube.off);  // the frame it ends it is lit again
    EXPECT_LT(s.tube.next, 0);
    EXPECT_GE(burstFrames, int(0.5f / frameDt));
    EXPECT_LE(burstFrames, int(1.4f / frameDt) + 1);

    // The next frame starts the waiting burst at once.
    f.step(s, tube);
    EXPECT_TRUE(s.flags->flick);
    EXPECT_GT(s.tube.next, 15);

    // Quiet: no flick, the tube's hum glow in a, nothing dimmed.
    s.tube = {30, 0, 0, false};
    f.step(s, tube);
    EXPECT_FALSE(s.flags->flick);
    EXPECT_TRUE(f.n.prims.empty());
    ASSERT_EQ(f.a.prims.size(), 1u);
    EXPECT_EQ(kindOf(f.a.prims[0]), LofiPrim::glow);
    EXPECT_FLOAT_EQ(f.a.prims[0].geo.x, 118);
    EXPECT_FLOAT_EQ(f.a.prims[0].geo.z, 80);
}

TEST_F(Laundromat, WithTubeOrNeonOffTheirFlagsStayDown)
{
    LaundromatScene s;
    s.tube.next = 0.01f;
    s.tube.burst = 1;
    for (Sign& g : s.signs)
        g.burst = 1;
    s.flags->flick = true;
    s.flags->zap = true;
    const LaundromatScene::TubeTimer tube = s.tube;
    Frames f;
    for (int i = 0; i < 48; ++i) {
        f.step(s, onOf({"wash", "rain", "drops", "puddles", "clock", "steam"}));
        EXPECT_FALSE(s.flags->flick);
        EXPECT_FALSE(s.flags->zap);
        for (const LofiPrim& p : f.n.prims)
            EXPECT_NE(maskOf(p), 3);  // never dimmed
    }
    EXPECT_EQ(s.tube.burst, tube.burst);
    EXPECT_EQ(s.signs[0].burst, 1);

    // Neon on with a sign in its burst: zap.
    f.step(s, onOf({"neon"}));
    EXPECT_TRUE(s.flags->zap);
}

TEST_F(Laundromat, ClockHandFollowsTheWallClock)
{
    struct Case {
        double second;  // past the minute
        float pos;
    } cases[] = {{0, 0}, {0.1, 0.8f}, {0.125, 1}, {12.2, 13}, {12.5, 13}, {12.9, 13}, {59.9, 60}};
    for (const Case& c : cases)
        EXPECT_NEAR(SecondHand::at(1'700'000'040.0 + c.second).pos, c.pos, 1e-3) << c.second;

    struct Pixels {
        double second;
        float x[5], y[5];
    } hands[] = {
        {59.9, {84.5f, 84.5f, 84.5f, 84.5f, 84.5f}, {32.5f, 31.5f, 30.5f, 29.5f, 28.5f}},  // straight up
        {14.5, {84.5f, 85.5f, 86.5f, 87.5f, 88.5f}, {32.5f, 32.5f, 32.5f, 32.5f, 32.5f}},  // right
        {29.5, {84.5f, 84.5f, 84.5f, 84.5f, 84.5f}, {32.5f, 33.5f, 34.5f, 35.5f, 36.5f}},  // down
    };
    LaundromatScene s;
    for (const Pixels& h : hands) {
        ManualClock clock(1'700'000'040.0 + h.second);
        LofiClock::use(&clock);
        Frames f;
        f.step(s, onOf({"clock"}));
        LofiClock::use(nullptr);
        ASSERT_EQ(f.n.prims.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(f.n.prims[k].geo.x, h.x[k]) << h.second << " " << k;
            EXPECT_FLOAT_EQ(f.n.prims[k].geo.y, h.y[k]) << h.second << " " << k;
            EXPECT_EQ(f.n.prims[k].color.x, rgb(184, 65, 63).x);
        }
    }
}

TEST_F(Laundromat, WindowEffectsDrawOnlyThroughTheGlass)
{
    LaundromatScene s;
    Frames f;
    const LofiOn window = onOf({"rain", "drops", "puddles"});
    for (int i = 0; i < 48; ++i) {
        f.step(s, window);
        for (const LofiPrim& p : f.n.prims)
            EXPECT_EQ(maskOf(p), 1);
        EXPECT_EQ(f.n.mask, 0);
    }
    EXPECT_EQ(s.rain.st.size(), 90u);
    EXPECT_GT(count(f.n, LofiPrim::strip, 1), 0);
}

} // namespace
