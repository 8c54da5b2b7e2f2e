// The painted scenes' effects: rain lines, steam puffs, dust motes, flocks and drops on the
// glass, with the random draws each step takes.

#include "KitTestSupport.h"

#include "lofi/LofiKitPainted.h"

#include <cmath>

namespace {

constexpr Vec3 grey{0.5f, 0.5f, 0.5f};
constexpr float W = 1440;
constexpr float H = 900;

using RainSmTest = KitTest;
using SteamSmTest = KitTest;
using MotesTest = KitTest;
using FlocksTest = KitTest;
using DropsSmTest = KitTest;

// ---------------------------------------------------------------- RainSm

void rainStep(RainSm& rain, Sketch& sk, float dt, int count, int mask = 2) {
    rain.step(sk, dt, W, H, ARect{0.2f, 0.1f, 0.8f, 0.6f}, count, 1, 1, 1, 0.1f, grey, mask);
}

TEST_F(RainSmTest, CountZeroWithNoDropsDrawsNothing) {
    RainSm rain;
    Sketch sk;
    DrawCounter draws;
    rainStep(rain, sk, 0.05f, 0);
    EXPECT_TRUE(sk.prims.empty());
    EXPECT_EQ(sk.mask, 0);
    EXPECT_EQ(draws(), 0);
}

TEST_F(RainSmTest, FillsTheRegionAtOnceWithThreeDrawsPerDrop) {
    RainSm rain;
    Sketch sk;
    DrawCounter draws;
    rainStep(rain, sk, 0, 30);
    ASSERT_EQ(rain.st.size(), 30u);
    EXPECT_EQ(draws(), 90);
    for (const RainSm::D& d : rain.st) {
        EXPECT_GE(d.x, (0.2f - 0.05f) * W);
        EXPECT_LT(d.x, 0.8f * W);
        EXPECT_GE(d.y, 0.1f * H);
        EXPECT_LT(d.y, 0.6f * H);
        // One depth draw sets speed, length, opacity and width together.
        const float u = (d.al - 0.12f) / 0.24f;
        EXPECT_NEAR(d.vy, 650 + 700 * u, 0.01f);
        EXPECT_NEAR(d.len, 8 + 22 * u, 0.001f);
        EXPECT_NEAR(d.w, 0.7f + u, 0.0001f);
    }
    ASSERT_EQ(sk.prims.size(), 30u);
    for (const LofiPrim& p : sk.prims) {
        EXPECT_EQ(kindOf(p), 3);
        EXPECT_EQ(maskOf(p), 2);
    }
    EXPECT_EQ(sk.mask, 0);
}

TEST_F(RainSmTest, DropIsALineFromTailToHead) {
    RainSm rain;
    rain.st.push_back(RainSm::D{500, 300, 800, 20, 0.3f, 1.5f});
    Sketch sk;
    rainStep(rain, sk, 0, 0);
    ASSERT_EQ(sk.prims.size(), 1u);
    const LofiPrim& p = sk.prims[0];
    // Tail (500 - 0.1 x 20, 280), head (500, 300).
    const float L = std::sqrt(2.0f * 2.0f + 20.0f * 20.0f);
    EXPECT_FLOAT_EQ(p.geo.x, 499);
    EXPECT_FLOAT_EQ(p.geo.y, 290);
    EXPECT_FLOAT_EQ(p.geo.z, L / 2 + 0.75f);
    EXPECT_FLOAT_EQ(p.geo.w, 0.75f);
    EXPECT_FLOAT_EQ(p.rot.x, 2 / L);
    EXPECT_FLOAT_EQ(p.rot.y, 20 / L);
    EXPECT_FLOAT_EQ(p.par.x, 0.75f);
    EXPECT_FLOAT_EQ(p.par.y, L / 2);
    EXPECT_FLOAT_EQ(p.color.w, 0.3f);
}

TEST_F(RainSmTest, DropPastTheBottomReturnsAboveTheRegionInTheSameStep) {
    RainSm rain;
    // Bottom at 0.6 x 900 = 540: the streak's top passes it this frame.
    rain.st.push_back(RainSm::D{500, 555, 1000, 20, 0.3f, 1});
    Sketch sk;
    DrawCounter draws;
    rainStep(rain, sk, 0.01f, 1);
    EXPECT_EQ(draws(), 3);
    ASSERT_EQ(rain.st.size(), 1u);
    EXPECT_LE(rain.st[0].y, 0.1f * H);
    EXPECT_GE(rain.st[0].y, 0.1f * H - 60);
    ASSERT_EQ(sk.prims.size(), 1u);
    EXPECT_LT(sk.prims[0].geo.y, 0.6f * H);
}

TEST_F(RainSmTest, ListLongerThanCountStillFallsAndRespawns) {
    RainSm rain;
    Sketch sk;
    rainStep(rain, sk, 0, 10);
    int respawns = 0;
    for (int frame = 0; frame < 60; ++frame) {
        DrawCounter draws;
        sk.reset();
        rainStep(rain, sk, 0.05f, 3);
        EXPECT_EQ(draws() % 3, 0);
        respawns += draws() / 3;
        EXPECT_EQ(sk.prims.size(), 10u);
    }
    EXPECT_EQ(rain.st.size(), 10u);
    EXPECT_GT(respawns, 10);
}

// ---------------------------------------------------------------- SteamSm

TEST_F(SteamSmTest, ZeroStepSpawnsNothingAndPuffsStandStill) {
    SteamSm steam;
    Sketch sk;
    DrawCounter draws;
    steam.step(sk, 0, W, H, 0.5f, 0.5f);
    EXPECT_TRUE(steam.p.empty());
    EXPECT_EQ(steam.t, 0);
    EXPECT_EQ(draws(), 0);

    steam.p.push_back(SteamSm::P{700, 450, 1, 2});
    steam.step(sk, 0, W, H, 0.5f, 0.5f);
    EXPECT_EQ(steam.p[0].t, 1);
}

TEST_F(SteamSmTest, OnePuffEveryQuarterSecondWithTwoDraws) {
    SteamSm steam;
    Sketch sk;
    DrawCounter draws;
    steam.step(sk, 0.6f, W, H, 0.5f, 0.4f);  // -0.6 -> -0.32, -0.04, 0.24
    ASSERT_EQ(steam.p.size(), 3u);
    EXPECT_EQ(draws(), 6);
    EXPECT_NEAR(steam.t, 0.24f, 1e-5f);
    for (const SteamSm::P& q : steam.p) {
        EXPECT_GE(q.x, 720 - 4);
        EXPECT_LT(q.x, 720 + 4);
        EXPECT_FLOAT_EQ(q.y, 0.4f * H);
        EXPECT_GE(q.ph, 0);
        EXPECT_LT(q.ph, 6);
    }
}

struct PuffCase {
    float age;
    bool drawn;
    float radius;  // at W = 1440
};

class SteamSmPuff : public KitTest, public ::testing::WithParamInterface<PuffCase> {};

TEST_P(SteamSmPuff, FadesInAndOutAndGrows) {
    SteamSm steam;
    steam.t = 10;
    steam.p.push_back(SteamSm::P{700, 450, GetParam().age, 0});
    Sketch sk;
    steam.step(sk, 0, W, H, 0.5f, 0.5f);
    ASSERT_EQ(sk.prims.size(), GetParam().drawn ? 1u : 0u);
    if (!GetParam().drawn)
        return;
    const LofiPrim& p = sk.prims[0];
    const float k = GetParam().age / 3.2f;
    EXPECT_EQ(kindOf(p), 4);
    EXPECT_FLOAT_EQ(p.par.x, -1);
    EXPECT_FLOAT_EQ(p.geo.z, GetParam().radius);
    EXPECT_FLOAT_EQ(p.geo.y, 450 - 70 * k);
    EXPECT_NEAR(p.color.w, 0.1f * std::sin(3.14159265f * std::min(1.0f, 1.6f * k)) * (1 - k), 1e-6f);
    EXPECT_EQ(p.color.x, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SteamSmPuff,
                         ::testing::Values(PuffCase{0, false, 5},        // alpha 0 at birth
                                           PuffCase{0.8f, true, 9},      // k 0.25
                                           PuffCase{1.6f, true, 13},     // k 0.5
                                           PuffCase{2.0f, false, 15},    // k 0.625: alpha 0
                                           PuffCase{3.0f, false, 20}));

TEST_F(SteamSmTest, PuffGoesAtThreePointTwoSeconds) {
    SteamSm steam;
    steam.t = 10;
    steam.p.push_back(SteamSm::P{700, 450, 3.15f, 0});
    steam.p.push_back(SteamSm::P{700, 450, 1, 0});
    Sketch sk;
    steam.step(sk, 0.05f, W, H, 0.5f, 0.5f);
    ASSERT_EQ(steam.p.size(), 1u);
    EXPECT_FLOAT_EQ(steam.p[0].t, 1.05f);
}

// ---------------------------------------------------------------- Motes

TEST_F(MotesTest, MadeAtTheFirstStepWithSixDrawsEach) {
    Motes motes;
    Sketch sk;
    DrawCounter draws;
    motes.step(sk, 0, W, H, 0, 12, 0.45f, grey);
    ASSERT_EQ(motes.st.size(), 12u);
    EXPECT_EQ(draws(), 72);
    for (const Motes::M& m : motes.st) {
        EXPECT_GE(m.y, 0.45f);
        EXPECT_LT(m.y, 1);
        EXPECT_LT(m.vy, -0.004f);  // always rising
        EXPECT_GE(m.s, 0.6f);
        EXPECT_LT(m.s, 1.8f);
    }
    DrawCounter next;
    motes.step(sk, 0.05f, W, H, 0.05f, 40, 0.45f, grey);
    EXPECT_EQ(motes.st.size(), 12u);
    EXPECT_EQ(next(), 0);
}

TEST_F(MotesTest, RadiusFollowsSizeAtFullWidth) {
    Motes motes;
    motes.st.push_back(Motes::M{0.5f, 0.7f, 0, 0, 1.8f, 0});
    motes.st.push_back(Motes::M{0.2f, 0.7f, 0, 0, 0.6f, 0});
    Sketch sk;
    motes.step(sk, 0, W, H, 0, 2, 0.45f, grey);
    ASSERT_EQ(sk.prims.size(), 2u);
    EXPECT_EQ(kindOf(sk.prims[0]), 2);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 1.8f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 720);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 0.6f);
    EXPECT_FLOAT_EQ(sk.prims[0].color.w, 0.25f);
    EXPECT_FLOAT_EQ(sk.prims[0].par.x, 0);
}

struct ReentryCase {
    const char* name;
    float x, y, y0;
    int draws;
};

class MotesReentry : public KitTest, public ::testing::WithParamInterface<ReentryCase> {};

// The top threshold y0 - 0.05 is a single-precision number: 0.39999998 for y0 = 0.45.
TEST_P(MotesReentry, ComesBackLowOnTheLeft) {
    const ReentryCase c = GetParam();
    Motes motes;
    motes.st.push_back(Motes::M{c.x, c.y, 0, 0, 1, 0});
    Sketch sk;
    DrawCounter draws;
    motes.step(sk, 0, W, H, 0, 1, c.y0, grey);
    EXPECT_EQ(draws(), c.draws);
    if (c.draws == 0) {
        EXPECT_EQ(motes.st[0].x, c.x);
        EXPECT_EQ(motes.st[0].y, c.y);
        return;
    }
    EXPECT_GE(motes.st[0].x, -0.02f);
    EXPECT_LE(motes.st[0].x, 0.9f);
    EXPECT_GE(motes.st[0].y, 0.6f);
    EXPECT_LE(motes.st[0].y, 1.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotesReentry,
    ::testing::Values(ReentryCase{"atThreshold", 0.5f, 0.39999998f, 0.45f, 0},
                      ReentryCase{"aboveThreshold", 0.5f, std::nextafter(0.39999998f, 0.0f), 0.45f, 2},
                      ReentryCase{"atRightEdge", 1.02f, 0.7f, 0.45f, 0},
                      ReentryCase{"pastRightEdge", 1.0201f, 0.7f, 0.45f, 2},
                      ReentryCase{"pastRightEdgeLowTop", 1.05f, 0.9f, 0.8f, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Flocks

void flockStep(Flocks& f, Sketch& sk, float dt, float t = 0) {
    f.step(sk, dt, t, W, H, 1, grey, 0.6f, 0.1f, 0.3f, FloatRange{20, 40});
}

TEST_F(FlocksTest, NewFlockTakesFiveDrawsAndFourPerBird) {
    Flocks flocks;
    Sketch sk;
    DrawCounter draws;
    flockStep(flocks, sk, 0.01f);
    ASSERT_EQ(flocks.flocks.size(), 1u);
    const Flocks::Flock& f = flocks.flocks[0];
    const int n = static_cast<int>(f.birds.size());
    EXPECT_GE(n, 4);
    EXPECT_LE(n, 8);
    EXPECT_EQ(draws(), 5 + 4 * n);
    EXPECT_GE(flocks.fT, 20);
    EXPECT_LT(flocks.fT, 40);
    EXPECT_GE(f.y, 0.1f);
    EXPECT_LT(f.y, 0.3f);
    EXPECT_EQ(sk.prims.size(), static_cast<std::size_t>(4 * n));
    for (const LofiPrim& p : sk.prims) {
        EXPECT_EQ(kindOf(p), 3);
        EXPECT_FLOAT_EQ(p.par.x, 0.7f);
    }
}

TEST_F(FlocksTest, LeaderLeadsAndTheOthersAlternateBelowAndAbove) {
    Flocks flocks;
    Sketch sk;
    for (int i = 0; i < 12; ++i) {
        flocks.fT = 0;
        flockStep(flocks, sk, 0.001f);
    }
    for (const Flocks::Flock& f : flocks.flocks) {
        EXPECT_EQ(f.x > 0.5f ? -1.0f : 1.0f, f.dir);
        EXPECT_EQ(f.birds[0].dx, 0);
        EXPECT_EQ(f.birds[0].dy, 0);
        EXPECT_GT(f.birds[1].dy, 0);  // y grows downwards
        EXPECT_LT(f.birds[2].dy, 0);
        EXPECT_GT(f.birds[3].dy, 0);
        for (std::size_t i = 1; i < f.birds.size(); ++i)
            EXPECT_LT(f.birds[i].dx * f.dir, 0) << "bird " << i << " trails behind";
    }
}

TEST_F(FlocksTest, AtMostOneFlockPerFrame) {
    Flocks flocks;
    flocks.fT = -1000;
    Sketch sk;
    flockStep(flocks, sk, 0.05f);
    EXPECT_EQ(flocks.flocks.size(), 1u);
}

struct LeaveCase {
    float dir;
    float x;
    bool kept;
};

class FlocksLeave : public KitTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(FlocksLeave, RemovedOnceOutOfSight) {
    Flocks flocks;
    flocks.fT = 100;
    Flocks::Flock f;
    f.dir = GetParam().dir;
    f.x = GetParam().x;
    f.v = 0.03f;
    flocks.flocks.push_back(f);
    Sketch sk;
    flockStep(flocks, sk, 0);
    EXPECT_EQ(flocks.flocks.size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlocksLeave,
                         ::testing::Values(LeaveCase{1, 1.2999f, true}, LeaveCase{1, 1.3f, false},
                                           LeaveCase{-1, -0.2999f, true}, LeaveCase{-1, -0.3f, false}));

TEST_F(FlocksTest, BirdIsAnMOfFourLinesAroundItsBody) {
    Flocks flocks;
    flocks.fT = 100;
    Flocks::Flock f;
    f.x = 0.5f;
    f.y = 0.2f;
    f.birds.push_back(Flocks::Bird{0, 0, 0, 1});
    flocks.flocks.push_back(f);
    Sketch sk;
    flockStep(flocks, sk, 0, 0);  // t 0, ph 0: wings level (C = 0), body at (720, 180)
    ASSERT_EQ(sk.prims.size(), 4u);
    // D = 5: the inner ends of the two middle lines meet at the body.
    const float ends[4][4] = {{715, 180, 717.75f, 179.5f},
                              {717.75f, 179.5f, 720, 180},
                              {720, 180, 722.25f, 179.5f},
                              {722.25f, 179.5f, 725, 180}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(sk.prims[i].geo.x, (ends[i][0] + ends[i][2]) / 2) << i;
        EXPECT_FLOAT_EQ(sk.prims[i].geo.y, (ends[i][1] + ends[i][3]) / 2) << i;
        EXPECT_FLOAT_EQ(sk.prims[i].color.w, 0.6f);
    }
}

// ---------------------------------------------------------------- DropsSm

const std::vector<ARect> glass{ARect{0.1f, 0.1f, 0.3f, 0.5f}, ARect{0.6f, 0.1f, 0.9f, 0.5f}};

TEST_F(DropsSmTest, SixDrawsPerNewDropOnOneOfThePanes) {
    DropsSm drops;
    Sketch sk;
    DrawCounter draws;
    drops.step(sk, 0.25f, W, H, 1, glass, 0.1f, 3);  // three drops
    ASSERT_EQ(drops.p.size(), 3u);
    EXPECT_EQ(draws(), 18);
    for (const DropsSm::D& d : drops.p) {
        const bool left = d.x >= 0.1f * W && d.x < 0.3f * W;
        const bool right = d.x >= 0.6f * W && d.x < 0.9f * W;
        EXPECT_TRUE(left || right) << d.x;
        EXPECT_GE(d.r, 0.9f);
        EXPECT_LT(d.r, 2.2f);
    }
    for (const LofiPrim& p : sk.prims)
        EXPECT_EQ(maskOf(p), 3);
    EXPECT_EQ(sk.mask, 0);
}

TEST_F(DropsSmTest, DropThatDoesNotRunNeverMovesOrLeavesATrack) {
    DropsSm drops;
    drops.t = 1000;
    DropsSm::D d;
    d.x = 300;
    d.y = 200;
    d.r = 2;
    d.life = 4;
    drops.p.push_back(d);
    Sketch sk;
    for (int i = 0; i < 60; ++i) {
        DrawCounter draws;
        sk.reset();
        drops.step(sk, 0.05f, W, H, 1, glass, 0.1f, 0);
        EXPECT_EQ(draws(), 0);
        ASSERT_EQ(drops.p.size(), 1u);
        EXPECT_EQ(drops.p[0].y, 200);
        EXPECT_TRUE(drops.p[0].trail.empty());
        for (const LofiPrim& p : sk.prims)
            EXPECT_EQ(kindOf(p), 2);
    }
}

TEST_F(DropsSmTest, FirstRunningFrameDrawsTrackFromWhereItStood) {
    DropsSm drops;
    drops.t = 1000;
    DropsSm::D d;
    d.x = 300;
    d.y = 200;
    d.r = 2;
    d.run = true;
    d.t = 0.79f;
    d.life = 4;
    drops.p.push_back(d);
    Sketch sk;
    DrawCounter draws;
    drops.step(sk, 0.02f, W, H, 1, glass, 0.1f, 0);
    EXPECT_EQ(draws(), 1);
    const float y = drops.p[0].y;
    EXPECT_GT(y, 200 + 12 * 0.02f - 1e-4f);
    EXPECT_LT(y, 200 + 70 * 0.02f);
    ASSERT_EQ(sk.prims.size(), 3u);
    const LofiPrim& track = sk.prims[0];
    EXPECT_EQ(kindOf(track), 3);
    EXPECT_FLOAT_EQ(track.geo.y, (200 + y) / 2);
    EXPECT_FLOAT_EQ(track.par.x, 0.9f);  // half width 0.45 r
    EXPECT_FLOAT_EQ(sk.prims[1].geo.w, 2.3f);  // the drop, 1.15 r tall
    EXPECT_FLOAT_EQ(sk.prims[2].geo.x, 300 - 0.6f);  // the glint
}

TEST_F(DropsSmTest, TrailKeepsTwelvePoints) {
    DropsSm drops;
    drops.t = 1000;
    DropsSm::D d;
    d.x = 300;
    d.y = 200;
    d.r = 2;
    d.run = true;
    d.t = 1;
    d.life = 4.9f;
    drops.p.push_back(d);
    Sketch sk;
    for (int i = 0; i < 30; ++i)
        drops.step(sk, 0.05f, W, H, 1, glass, 0.1f, 0);
    EXPECT_EQ(drops.p[0].trail.size(), 12u);
}

TEST_F(DropsSmTest, NoPanesOrNoPeriodSpawnsNothing) {
    for (const auto& [rects, every] :
         {std::pair{std::vector<ARect>{}, 0.1f}, std::pair{glass, 0.0f}, std::pair{glass, -2.0f}}) {
        DropsSm drops;
        Sketch sk;
        DrawCounter draws;
        drops.step(sk, 0.05f, W, H, 1, rects, every, 1);
        EXPECT_TRUE(drops.p.empty());
        EXPECT_EQ(draws(), 0);
        EXPECT_EQ(sk.mask, 0);
    }
}

}  // namespace
