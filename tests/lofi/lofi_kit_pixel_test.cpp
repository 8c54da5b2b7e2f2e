// The pixel-art particle effects: what they draw, where, and how many random numbers each
// step takes (scenes share one stream, so a changed count moves every later effect).

#include "KitTestSupport.h"

#include "lofi/LofiKitPixel.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

constexpr Vec3 grey{0.5f, 0.5f, 0.5f};

using RainPxTest = KitTest;
using DropsPxTest = KitTest;
using SteamPxTest = KitTest;
using RipplesPxTest = KitTest;
using FirefliesPxTest = KitTest;
using CarsPxTest = KitTest;
using SnowPxTest = KitTest;

// ---------------------------------------------------------------- RainPx

TEST_F(RainPxTest, CountZeroDrawsNothingAndLeavesMaskAtZero) {
    RainPx rain;
    Sketch sk;
    DrawCounter draws;
    rain.step(sk, 0.05f, {ARect{10, 20, 100, 80}}, 0, grey, 0.3f, 2);
    EXPECT_TRUE(rain.st.empty());
    EXPECT_TRUE(sk.prims.empty());
    EXPECT_EQ(sk.mask, 0);
    EXPECT_EQ(draws(), 0);
}

TEST_F(RainPxTest, FillsToCountWithFiveDrawsPerDropInsideTheStartRanges) {
    RainPx rain;
    Sketch sk;
    const std::vector<ARect> rects{ARect{40, 30, 60, 50}, ARect{10, 60, 30, 90}};  // box 10,30 - 60,90
    DrawCounter draws;
    rain.step(sk, 0, rects, 12, grey, 0, 3);
    ASSERT_EQ(rain.st.size(), 12u);
    EXPECT_EQ(draws(), 12 * 5);
    for (const RainPx::D& d : rain.st) {
        EXPECT_GE(d.x, 10 - 4);
        EXPECT_LT(d.x, 60 + 22);
        EXPECT_GE(d.y, 30 - 20);
        EXPECT_LT(d.y, 90);
        EXPECT_GE(d.v, 80);
        EXPECT_LT(d.v, 150);
        EXPECT_TRUE(d.l >= 2 && d.l <= 4) << d.l;
        EXPECT_GE(d.al, 0.18f);
        EXPECT_LT(d.al, 0.40f);
    }
    for (const LofiPrim& p : sk.prims)
        EXPECT_EQ(maskOf(p), 3);
    EXPECT_EQ(sk.mask, 0);

    // A smaller count later keeps every drop; the next frame takes no draws.
    DrawCounter again;
    rain.step(sk, 0.05f, rects, 4, grey, 0, 3);
    EXPECT_EQ(rain.st.size(), 12u);
    EXPECT_EQ(again(), 0);
}

TEST_F(RainPxTest, StreakTrailsUpwardsLeaningBySlant) {
    RainPx rain;
    rain.st.push_back(RainPx::D{10.2f, 40, 100, 3, 0.3f});
    Sketch sk;
    rain.step(sk, 0, {ARect{0, 0, 100, 100}}, 0, grey, 0.5f, 0);
    ASSERT_EQ(sk.prims.size(), 3u);
    const float want[3][2] = {{10.5f, 40.5f}, {11.5f, 39.5f}, {11.5f, 38.5f}};  // x 10.2, 10.7, 11.2
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(sk.prims[k].geo.x, want[k][0]) << k;
        EXPECT_FLOAT_EQ(sk.prims[k].geo.y, want[k][1]) << k;
        EXPECT_FLOAT_EQ(sk.prims[k].geo.z, 0.5f);
        EXPECT_FLOAT_EQ(sk.prims[k].color.w, 0.3f);
    }
}

TEST_F(RainPxTest, DropLeavingTheRegionComesBackJustAboveItsTop) {
    RainPx rain;
    rain.st.push_back(RainPx::D{50, 103.9f, 100, 2, 0.3f});  // box bottom 100: gone past 104
    Sketch sk;
    DrawCounter draws;
    rain.step(sk, 0.01f, {ARect{20, 30, 80, 100}}, 1, grey, 0.2f, 0);
    EXPECT_EQ(draws(), 5);
    ASSERT_EQ(rain.st.size(), 1u);
    EXPECT_GE(rain.st[0].y, 30 - 16);
    EXPECT_LT(rain.st[0].y, 30);
    // Drawn at its new place this frame.
    EXPECT_LT(sk.prims.front().geo.y, 31);
}

TEST_F(RainPxTest, NoRectanglesMeansNoRegion) {
    RainPx rain;
    rain.st.push_back(RainPx::D{50, 60, 100, 2, 0.3f});
    Sketch sk;
    DrawCounter draws;
    rain.step(sk, 0.05f, {}, 20, grey, 0.2f, 1);
    EXPECT_EQ(rain.st.size(), 1u);
    EXPECT_FLOAT_EQ(rain.st[0].y, 60);
    EXPECT_TRUE(sk.prims.empty());
    EXPECT_EQ(sk.mask, 0);
    EXPECT_EQ(draws(), 0);
}

// ---------------------------------------------------------------- DropsPx

TEST_F(DropsPxTest, SpawnCatchesUpWithFiveDrawsPerDrop) {
    DropsPx drops;
    Sketch sk;
    const std::vector<ARect> panes{ARect{10, 10, 20, 30}, ARect{50, 10, 60, 30}};
    DrawCounter draws;
    drops.step(sk, 0.35f, panes, 0.1f, 0.5f, 1);  // -0.35 -> -0.25, -0.15, -0.05, 0.05
    ASSERT_EQ(drops.p.size(), 4u);
    EXPECT_EQ(draws(), 4 * 5);
    for (const DropsPx::D& d : drops.p) {
        const bool inA = d.x >= 10 && d.x < 20;
        const bool inB = d.x >= 50 && d.x < 60;
        EXPECT_TRUE(inA || inB) << d.x;
        EXPECT_GE(d.y, 10);
        EXPECT_LT(d.y, 30);
        EXPECT_GE(d.life, 2);
        EXPECT_LT(d.life, 5);
        EXPECT_FLOAT_EQ(d.t, 0.35f);  // aged in the frame it was made
    }
    EXPECT_EQ(sk.mask, 0);
}

TEST_F(DropsPxTest, RunnerStartsAfterPointEightSecondsAndKeepsEightTrailPoints) {
    DropsPx drops;
    drops.t = 1000;  // no new drops
    DropsPx::D d;
    d.x = 15;
    d.y = 12;
    d.run = true;
    d.life = 2;
    drops.p.push_back(d);
    Sketch sk;
    std::size_t longest = 0;
    for (int frame = 1; frame <= 19; ++frame) {
        DrawCounter draws;
        drops.step(sk, 0.1f, {ARect{10, 10, 20, 30}}, 1, 0.5f, 0);
        ASSERT_EQ(drops.p.size(), 1u) << frame;
        const DropsPx::D& now = drops.p[0];
        const bool running = now.t > 0.8f;
        EXPECT_EQ(draws(), running ? 1 : 0) << "frame " << frame << " age " << now.t;
        EXPECT_EQ(now.trail.empty(), !running) << frame;
        longest = std::max(longest, now.trail.size());
    }
    EXPECT_EQ(longest, 8u);
    drops.step(sk, 0.1f, {ARect{10, 10, 20, 30}}, 1, 0.5f, 0);  // age 2: gone
    EXPECT_TRUE(drops.p.empty());
}

TEST_F(DropsPxTest, TrailFadesFromInvisibleOldestToNewest) {
    DropsPx drops;
    drops.t = 1000;
    DropsPx::D d;
    d.x = 15.2f;
    d.y = 12.2f;
    d.t = 1;
    d.life = 4;
    d.trail = {Vec2{15, 10}, Vec2{15, 11}, Vec2{15, 12}};
    drops.p.push_back(d);
    Sketch sk;
    drops.step(sk, 0, {ARect{10, 10, 20, 30}}, 1, 0, 2);
    // The oldest point has alpha 0 and is left out: two trail pixels and the head.
    ASSERT_EQ(sk.prims.size(), 3u);
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, 0.06f);
    EXPECT_FLOAT_EQ(sk.prims[1].color.w, 0.12f);
    EXPECT_FLOAT_EQ(sk.prims[2].color.w, 0.65f);
    EXPECT_FLOAT_EQ(sk.prims[2].geo.x, 15.5f);
    for (const LofiPrim& p : sk.prims)
        EXPECT_EQ(maskOf(p), 2);
}

struct BadSpawn {
    const char* name;
    std::vector<ARect> panes;
    float every;
};

class DropsPxBadSpawn : public KitTest, public ::testing::WithParamInterface<BadSpawn> {};

// A period that could never bring the timer back, or no pane to pick from, is not run: the
// timer holds, nothing is drawn from the stream, and the drops already there go on.
TEST_P(DropsPxBadSpawn, SpawnsNothingAndKeepsTheRest) {
    DropsPx drops;
    DropsPx::D d;
    d.x = 15;
    d.y = 12;
    d.life = 3;
    d.t = 1;
    drops.p.push_back(d);
    Sketch sk;
    DrawCounter draws;
    drops.step(sk, 0.05f, GetParam().panes, GetParam().every, 0.5f, 0);
    EXPECT_EQ(draws(), 0);
    EXPECT_EQ(drops.t, 0);
    ASSERT_EQ(drops.p.size(), 1u);
    EXPECT_FLOAT_EQ(drops.p[0].t, 1.05f);
    EXPECT_EQ(sk.prims.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropsPxBadSpawn,
                         ::testing::Values(BadSpawn{"zero", {ARect{10, 10, 20, 30}}, 0},
                                           BadSpawn{"negative", {ARect{10, 10, 20, 30}}, -1},
                                           BadSpawn{"nan", {ARect{10, 10, 20, 30}}, std::nanf("")},
                                           BadSpawn{"noPanes", {}, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropsPxTest, PeriodTooSmallToMoveTheTimerStops) {
    DropsPx drops;
    Sketch sk;
    drops.step(sk, 0.05f, {ARect{10, 10, 20, 30}}, 1e-12f, 0.5f, 0);
    EXPECT_TRUE(drops.p.empty());
}

// ---------------------------------------------------------------- SteamPx

TEST_F(SteamPxTest, PuffsRiseWobbleAndFade) {
    SteamPx steam(100, 50, 0.5f, 2, 4, 1.5f, grey, 0.4f);
    Sketch sk;
    DrawCounter draws;
    steam.step(sk, 1.2f);  // -1.2 -> -0.7, -0.2, 0.3: three puffs
    ASSERT_EQ(steam.p.size(), 3u);
    EXPECT_EQ(draws(), 3 * 2);
    for (const SteamPx::P& q : steam.p) {
        EXPECT_GE(q.x, 100 - 1.5f);
        EXPECT_LT(q.x, 100 + 1.5f);
        EXPECT_EQ(q.y, 50);
        EXPECT_GE(q.ph, 0);
        EXPECT_LT(q.ph, 6);
    }
    ASSERT_EQ(sk.prims.size(), 3u);
    const SteamPx::P& q = steam.p[0];
    const float k = 1.2f / 2;
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, std::round(q.x + 3 * std::sin(2.1f * 1.2f + q.ph) * k) + 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.y, std::round(50 - 4 * 1.2f) + 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, (1 - k) * 0.4f);
}

TEST_F(SteamPxTest, LeavesTheMaskAloneAndDropsPuffsAtTheirLife) {
    SteamPx steam(10, 10, 0.3f, 1, 4, 0, grey, 0.4f);
    steam.p.push_back(SteamPx::P{10, 10, 0.99f, 0});
    steam.t = 100;
    Sketch sk;
    sk.mask = 4;
    steam.step(sk, 0.01f);
    EXPECT_TRUE(steam.p.empty());
    EXPECT_EQ(sk.mask, 4);
}

TEST_F(SteamPxTest, NonPositivePeriodMakesNoPuffs) {
    SteamPx steam(10, 10, 0, 1, 4, 0, grey, 0.4f);
    Sketch sk;
    DrawCounter draws;
    steam.step(sk, 0.05f);
    EXPECT_TRUE(steam.p.empty());
    EXPECT_EQ(draws(), 0);
}

// ---------------------------------------------------------------- RipplesPx

TEST_F(RipplesPxTest, FourDrawsPerRippleOnWholePixels) {
    RipplesPx rip;
    Sketch sk;
    DrawCounter draws;
    rip.step(sk, 0.3f, ARect{10, 50, 40, 60}, 1, 0.1f, grey);
    const int n = static_cast<int>(rip.p.size());  // none old enough to go yet
    EXPECT_GE(n, 2);  // intervals 0.05 ... 0.15 over 0.3 s
    EXPECT_LE(n, 6);
    EXPECT_EQ(draws(), 4 * n);
    EXPECT_GE(rip.t, 0);
    EXPECT_LT(rip.t, 0.15f);
    for (const RipplesPx::P& q : rip.p) {
        EXPECT_EQ(q.x, std::round(q.x));
        EXPECT_EQ(q.y, std::round(q.y));
        EXPECT_GE(q.x, 10);
        EXPECT_LE(q.x, 40);
        EXPECT_GE(q.life, 0.35f);
        EXPECT_LT(q.life, 0.65f);
    }
}

struct RingCase {
    float f;       // age / life
    int prims;     // what the ring adds
    float halfW;   // half width of the upper edge, when there is one
};

class RipplesPxRing : public KitTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RipplesPxRing, SidesOnItsRowAndUpperEdgeAbove) {
    const RingCase c = GetParam();
    RipplesPx rip;
    rip.p.push_back(RipplesPx::P{20, 30, c.f, 1});
    Sketch sk;
    rip.step(sk, 0, ARect{0, 0, 50, 50}, 3, 1, grey);  // dt 0: no spawn, no ageing
    ASSERT_EQ(static_cast<int>(sk.prims.size()), c.prims);
    const float r = std::round(4 * c.f);
    for (const LofiPrim& p : sk.prims) {
        EXPECT_FLOAT_EQ(p.color.w, 0.5f * (1 - c.f));
        EXPECT_EQ(maskOf(p), 3);
    }
    if (r == 0) {
        EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 20.5f);
        EXPECT_FLOAT_EQ(sk.prims[0].geo.y, 30.5f);
    } else {
        EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 20 - r + 0.5f);
        EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 20 + r + 0.5f);
        EXPECT_FLOAT_EQ(sk.prims[1].geo.y, 30.5f);
    }
    if (c.prims == 3) {
        const LofiPrim& top = sk.prims[2];
        EXPECT_FLOAT_EQ(top.geo.x, 20.5f);
        EXPECT_FLOAT_EQ(top.geo.y, 29.5f);
        EXPECT_FLOAT_EQ(top.geo.z, c.halfW);
        EXPECT_FLOAT_EQ(top.geo.w, 0.5f);
    }
    EXPECT_EQ(sk.mask, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RipplesPxRing,
                         ::testing::Values(RingCase{0.1f, 1, 0},     // r 0: one pixel
                                           RingCase{0.3f, 2, 0},     // r 1: sides only
                                           RingCase{0.5f, 3, 1.5f},  // r 2: row of 3 above
                                           RingCase{0.9f, 3, 3.5f}));  // r 4: row of 7 above

// ---------------------------------------------------------------- FirefliesPx

TEST_F(FirefliesPxTest, MadeOnceWithSixDrawsEachThenOnePerFlyPerFrame) {
    FirefliesPx flies;
    Sketch sk;
    const ARect box{100, 100, 200, 150};
    DrawCounter first;
    flies.step(sk, 0, 5, box);
    ASSERT_EQ(flies.st.size(), 5u);
    EXPECT_EQ(first(), 5 * 6 + 5);
    for (const FirefliesPx::F& f : flies.st) {
        EXPECT_GE(f.hd, 0);
        EXPECT_LT(f.hd, 2 * kPi);
        EXPECT_GE(f.sp, 3);
        EXPECT_LT(f.sp, 8);
        EXPECT_EQ(f.fl, 0);
        EXPECT_GE(f.wait, 0);
        EXPECT_LT(f.wait, 4);
        EXPECT_GE(f.len, 0.6f);
        EXPECT_LT(f.len, 1.1f);
    }
    DrawCounter next;
    flies.step(sk, 0, 9, box);  // the count is only read when there are no flies
    EXPECT_EQ(flies.st.size(), 5u);
    EXPECT_EQ(next(), 5);
}

TEST_F(FirefliesPxTest, FlashDrawsGlowThenPixelAndItsEndTakesOneDraw) {
    FirefliesPx flies;
    FirefliesPx::F f;
    f.x = 150.3f;
    f.y = 120.6f;
    f.fl = 0.5f;
    f.len = 1;
    f.wait = 9;
    flies.st.push_back(f);
    Sketch sk;
    flies.step(sk, 0, 1, ARect{100, 100, 200, 150});
    ASSERT_EQ(sk.prims.size(), 2u);
    EXPECT_EQ(kindOf(sk.prims[0]), 1);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 5);  // 2 + 3 at the height of the flash
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, 0.45f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 150.3f);
    EXPECT_EQ(kindOf(sk.prims[1]), 0);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 150.5f);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.y, 121.5f);
    EXPECT_FLOAT_EQ(sk.prims[1].color.w, 1);

    flies.st[0].fl = 0.98f;
    flies.st[0].len = 0.1f;
    Sketch end;
    DrawCounter draws;
    flies.step(end, 0.01f, 1, ARect{100, 100, 200, 150});
    EXPECT_EQ(draws(), 2);  // heading, then the wait
    EXPECT_TRUE(end.prims.empty());
    EXPECT_EQ(flies.st[0].fl, 0);
    EXPECT_GE(flies.st[0].wait, 1);
    EXPECT_LT(flies.st[0].wait, 4.5f);
}

TEST_F(FirefliesPxTest, WaitRunningOutStartsADarkFlash) {
    FirefliesPx flies;
    FirefliesPx::F f;
    f.x = 150;
    f.y = 120;
    f.wait = 0.01f;
    f.len = 1;
    flies.st.push_back(f);
    Sketch sk;
    flies.step(sk, 0.02f, 1, ARect{100, 100, 200, 150});
    EXPECT_FLOAT_EQ(flies.st[0].fl, 0.001f);
    EXPECT_TRUE(sk.prims.empty());
}

struct SteerCase {
    const char* name;
    float x, y;
    float hd;  // heading afterwards
};

class FirefliesPxSteer : public KitTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(FirefliesPxSteer, TurnsBackAtTheBoxEdgesVerticalWinning) {
    FirefliesPx flies;
    FirefliesPx::F f;
    f.x = GetParam().x;
    f.y = GetParam().y;
    f.hd = 0.7f;
    f.wait = 9;
    f.sp = 5;
    flies.st.push_back(f);
    Sketch sk;
    flies.step(sk, 0, 1, ARect{100, 100, 200, 150});  // dt 0: no move, no turn
    EXPECT_FLOAT_EQ(flies.st[0].hd, GetParam().hd);
    EXPECT_FLOAT_EQ(flies.st[0].x, GetParam().x);  // not moved back
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefliesPxSteer,
                         ::testing::Values(SteerCase{"inside", 150, 120, 0.7f},
                                           SteerCase{"left", 99, 120, 0},
                                           SteerCase{"right", 201, 120, kPi},
                                           SteerCase{"above", 150, 99, 1.2f},
                                           SteerCase{"below", 150, 151, -1.2f},
                                           SteerCase{"bottomLeft", 99, 151, -1.2f},
                                           SteerCase{"topRight", 201, 99, 1.2f},
                                           SteerCase{"onEdge", 100, 150, 0.7f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- CarsPx

float flatRoad(float) { return 120; }

TEST_F(CarsPxTest, FirstCarComesTwoToSixSecondsAfterMakingWithOneDraw) {
    DrawCounter draws;
    CarsPx cars;
    EXPECT_EQ(draws(), 1);
    EXPECT_GE(cars.next, 2);
    EXPECT_LT(cars.next, 6);
    EXPECT_TRUE(cars.cars.empty());
}

TEST_F(CarsPxTest, AtMostOneCarPerFrameWithThreeDrawsAndFivePerCarDrawn) {
    CarsPx cars;
    cars.next = 0.01f;
    Sketch sk;
    DrawCounter draws;
    cars.step(sk, 0.02f, 40, 280, flatRoad, FloatRange{2, 4}, FloatRange{20, 30}, 2);
    ASSERT_EQ(cars.cars.size(), 1u);
    EXPECT_EQ(draws(), 3 + 5);
    EXPECT_GE(cars.next, 2);
    EXPECT_LE(cars.next, 4);
    const CarsPx::Car c = cars.cars[0];
    EXPECT_TRUE((c.dir == 1 && c.x > 26 && c.x < 27) || (c.dir == -1 && c.x < 294 && c.x > 293)) << c.x;
    ASSERT_EQ(sk.prims.size(), 9u);
    for (const LofiPrim& p : sk.prims)
        EXPECT_EQ(maskOf(p), 2);
    EXPECT_EQ(sk.mask, 0);

    // A frame far longer than every interval still brings one car, which has driven out of
    // sight already: the spawn draws only.
    CarsPx again;
    again.next = 0;
    Sketch sk2;
    DrawCounter longFrame;
    again.step(sk2, 100, 40, 280, flatRoad, FloatRange{2, 4}, FloatRange{20, 30}, 0);
    EXPECT_EQ(longFrame(), 3);
    EXPECT_TRUE(again.cars.empty());
    EXPECT_TRUE(sk2.prims.empty());
}

TEST_F(CarsPxTest, CarDrawsBeamHeadlightTailAndFiveReflections) {
    CarsPx cars;
    cars.next = 100;
    cars.cars.push_back(CarsPx::Car{100.4f, 0, 1});
    Sketch sk;
    cars.step(sk, 0, 40, 280, [](float x) { return 100 + 0.1f * x; }, FloatRange{2, 4}, FloatRange{20, 30}, 0);
    ASSERT_EQ(sk.prims.size(), 9u);
    const float y = 100 + 0.1f * 100.4f;
    const float yt = 100 + 0.1f * (100.4f - 9);
    EXPECT_EQ(kindOf(sk.prims[0]), 1);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 9);
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, 0.22f);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 101);  // 2 x 1 block from pixel 100
    EXPECT_FLOAT_EQ(sk.prims[1].geo.y, std::round(y) + 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 1);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.w, 0.5f);
    EXPECT_FLOAT_EQ(sk.prims[2].geo.x, 91.4f);  // tail behind a car going right
    EXPECT_FLOAT_EQ(sk.prims[2].geo.y, yt);
    EXPECT_FLOAT_EQ(sk.prims[2].geo.z, 4);
    EXPECT_FLOAT_EQ(sk.prims[3].geo.x, 91.5f);
    for (int i = 0; i < 5; ++i) {
        const LofiPrim& p = sk.prims[4 + i];
        EXPECT_FLOAT_EQ(p.geo.y, std::round(y + 4 + 2.5f * i) + 0.5f) << i;
        EXPECT_FLOAT_EQ(p.color.w, 0.16f - 0.025f * i) << i;
        EXPECT_GE(p.geo.x, 100);  // x - 1 ... x + 1, rounded
        EXPECT_LE(p.geo.x, 102);
    }
}

TEST_F(CarsPxTest, ReflectionJitterIsDrawnEvenWhenNothingShows) {
    CarsPx cars;
    cars.next = 100;
    cars.cars.push_back(CarsPx::Car{100, 0, -1});
    Sketch sk;
    sk.alpha = 0;
    DrawCounter draws;
    cars.step(sk, 0, 40, 280, flatRoad, FloatRange{2, 4}, FloatRange{20, 30}, 0);
    EXPECT_TRUE(sk.prims.empty());
    EXPECT_EQ(draws(), 5);
}

struct LeaveCase {
    float x;
    float dir;
    bool kept;
};

class CarsPxLeave : public KitTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(CarsPxLeave, RemovedThirtyPixelsPastTheEnds) {
    CarsPx cars;
    cars.next = 100;
    cars.cars.push_back(CarsPx::Car{GetParam().x, 0, GetParam().dir});
    Sketch sk;
    cars.step(sk, 0, 40, 280, flatRoad, FloatRange{2, 4}, FloatRange{20, 30}, 0);
    EXPECT_EQ(cars.cars.size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarsPxLeave,
                         ::testing::Values(LeaveCase{310, 1, true}, LeaveCase{310.01f, 1, false},
                                           LeaveCase{10, -1, true}, LeaveCase{9.99f, -1, false}));

// ---------------------------------------------------------------- SnowPx

TEST_F(SnowPxTest, KeepsExactlyItsFlakesWithSixDrawsPerNewOne) {
    const SnowPx::Box box{0, 320, 0, 100};
    DrawCounter made;
    SnowPx snow(box, 40);
    EXPECT_EQ(made(), 40 * 6);
    ASSERT_EQ(snow.f.size(), 40u);
    Sketch sk;
    int respawned = 0;
    for (int frame = 0; frame < 400; ++frame) {
        std::vector<SnowPx::F> before = snow.f;
        DrawCounter draws;
        snow.step(sk, 0.05f, 0.05f * frame, 1);
        int fresh = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const float moved = snow.f[i].y - before[i].y;
            if (moved < 0 || moved > 1)
                ++fresh;
        }
        EXPECT_EQ(draws(), 6 * fresh) << frame;
        respawned += fresh;
        ASSERT_EQ(snow.f.size(), 40u);
        EXPECT_EQ(sk.mask, 0);
        sk.reset();
    }
    EXPECT_GT(respawned, 0);
}

TEST_F(SnowPxTest, NewFlakeStartsJustAboveTheBox) {
    const SnowPx::Box box{10, 20, 50, 60};
    for (int i = 0; i < 200; ++i) {
        const SnowPx::F f = SnowPx::make(box, false);
        EXPECT_GE(f.y, 50 - 8);
        EXPECT_LE(f.y, 50);
        EXPECT_GE(f.v, f.big ? 12 : 5);
        EXPECT_LT(f.v, f.big ? 18 : 11);
    }
}

TEST_F(SnowPxTest, BigFlakeIsATwoByTwoBlock) {
    SnowPx snow(SnowPx::Box{0, 320, 0, 180}, 0);
    snow.f.push_back(SnowPx::F{10.4f, 20.6f, 0, 0, true, 0.8f});
    snow.f.push_back(SnowPx::F{30.4f, 20.6f, 0, 0, false, 0.8f});
    Sketch sk;
    snow.step(sk, 0, 0, 0);
    ASSERT_EQ(sk.prims.size(), 2u);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 11);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.y, 22);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 1);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 30.5f);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 0.5f);
}

}  // namespace
