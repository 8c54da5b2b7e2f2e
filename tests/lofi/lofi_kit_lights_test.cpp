// Flicker timers, neon drawing, light strings and flame bands.

#include "KitTestSupport.h"

#include "lofi/LofiKitLights.h"
#include "platform/Numbers.h"

#include <cmath>

namespace {

using NeonStepTest = KitTest;
using TubeStepTest = KitTest;
using NeonPxTest = KitTest;
using XmasLightsTest = KitTest;
using FairyLightsTest = KitTest;

Sign sign(float next, float burst = 0, float tog = 0, bool off = false) {
    Sign s;
    s.x0 = 10;
    s.y0 = 20;
    s.x1 = 30;
    s.y1 = 26;
    s.col = rgb(255, 60, 200);
    s.next = next;
    s.burst = burst;
    s.tog = tog;
    s.off = off;
    return s;
}

// ---------------------------------------------------------------- neonStep

TEST_F(NeonStepTest, NoSignsGivesFalseAndDrawsNothing) {
    std::vector<Sign> none;
    int calls = 0;
    DrawCounter draws;
    EXPECT_FALSE(neonStep(none, 0.05f, [&](const Sign&) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(draws(), 0);
}

// The result is true in every frame of a burst: the frame it starts, every frame between
// toggles, and the frame it runs out; false before and after. The burst ends lit.
TEST_F(NeonStepTest, TrueForTheWholeBurst) {
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<Sign> signs{sign(0.12f, 0, 0.05f)};
        const float dt = 0.05f;
        int burstFrames = 0;
        bool seenStart = false;
        bool ended = false;
        for (int frame = 0; frame < 60 && !ended; ++frame) {
            const Sign before = signs[0];
            DrawCounter draws;
            const bool zap = neonStep(signs, dt, [](const Sign&) {});
            const Sign& now = signs[0];
            const bool starts = before.burst <= 0 && before.next - dt < 0;
            const bool inBurst = before.burst > 0 || starts;
            ASSERT_EQ(zap, inBurst) << "trial " << trial << " frame " << frame;
            const int toggles = inBurst && before.tog - dt <= 0 ? 1 : 0;
            EXPECT_EQ(draws(), (starts ? 2 : 0) + toggles) << frame;
            if (starts) {
                seenStart = true;
                EXPECT_GE(now.next, 8);
                EXPECT_LT(now.next, 22);
            }
            if (inBurst)
                ++burstFrames;
            if (seenStart && now.burst <= 0) {
                EXPECT_FALSE(now.off) << "a burst always ends lit";
                ended = true;
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_GE(burstFrames, 7);   // 0.35 s at least
        EXPECT_LE(burstFrames, 22);  // 1.1 s at most
        // The frame after: no burst, no draws, false.
        DrawCounter quiet;
        EXPECT_FALSE(neonStep(signs, dt, [](const Sign&) {}));
        EXPECT_EQ(quiet(), 0);
    }
}

TEST_F(NeonStepTest, TimerRunningOutDuringABurstWaitsForItsEnd) {
    const float dt = 0.0625f;  // exact in binary, so the burst runs out exactly
    std::vector<Sign> signs{sign(0.0625f, 0.25f, 1)};
    DrawCounter draws;
    EXPECT_TRUE(neonStep(signs, dt, [](const Sign&) {}));
    EXPECT_EQ(draws(), 0);  // no second burst, no new schedule
    EXPECT_EQ(signs[0].next, 0);
    EXPECT_EQ(signs[0].burst, 0.1875f);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(neonStep(signs, dt, [](const Sign&) {}));
    EXPECT_EQ(signs[0].burst, 0);
    EXPECT_LT(signs[0].next, 0);
    // The burst is over: the next frame starts the following one at once.
    DrawCounter next;
    EXPECT_TRUE(neonStep(signs, dt, [](const Sign&) {}));
    EXPECT_GE(next(), 2);
    EXPECT_GT(signs[0].burst, 0);
    EXPECT_GE(signs[0].next, 8);
}

TEST_F(NeonStepTest, ShortBurstWithOddTogglesEndsLit) {
    std::vector<Sign> signs{sign(5, 0.35f, 0)};
    int toggles = 0;
    bool off = false;
    while (signs[0].burst > 0) {
        neonStep(signs, 0.05f, [](const Sign&) {});
        if (signs[0].burst > 0 && signs[0].off != off)
            ++toggles;
        off = signs[0].off;
    }
    EXPECT_FALSE(signs[0].off);
    EXPECT_GT(toggles, 0);
}

TEST_F(NeonStepTest, DrawSeesEverySignAfterItsUpdateInOrder) {
    std::vector<Sign> signs{sign(3), sign(0.01f, 0, 1), sign(7)};
    std::vector<Sign> seen;
    neonStep(signs, 0.05f, [&](const Sign& s) { seen.push_back(s); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0].next, 2.95f);
    EXPECT_GT(seen[1].burst, 0);
    EXPECT_EQ(seen[1].next, signs[1].next);
    EXPECT_FLOAT_EQ(seen[2].next, 6.95f);
}

// ---------------------------------------------------------------- Tube::step

TEST_F(TubeStepTest, TrueFromTheFrameItStartsToTheFrameItEnds) {
    Tube tube;
    tube.next = 0.02f;
    tube.tog = 0.5f;
    DrawCounter draws;
    EXPECT_TRUE(tube.step(0.05f, FloatRange{10, 20}));
    EXPECT_EQ(draws(), 2);
    EXPECT_GE(tube.next, 10);
    EXPECT_LT(tube.next, 20);
    EXPECT_GT(tube.burst, 0.5f - 0.05f - 1e-6f);
    int frames = 1;
    while (tube.burst > 0) {
        EXPECT_TRUE(tube.step(0.05f, FloatRange{10, 20}));
        ++frames;
    }
    EXPECT_FALSE(tube.off);
    EXPECT_GE(frames, 10);  // 0.5 ... 1.3 s
    EXPECT_LE(frames, 27);
    DrawCounter quiet;
    EXPECT_FALSE(tube.step(0.05f, FloatRange{10, 20}));
    EXPECT_EQ(quiet(), 0);
}

TEST_F(TubeStepTest, TogglesWithinTheBurst) {
    Tube tube;
    tube.next = 100;
    tube.burst = 1;
    tube.tog = 0.01f;
    DrawCounter draws;
    EXPECT_TRUE(tube.step(0.05f, FloatRange{10, 20}));
    EXPECT_TRUE(tube.off);
    EXPECT_GE(tube.tog, 0.04f);
    EXPECT_LT(tube.tog, 0.13f);
    EXPECT_EQ(draws(), 1);
}

// ---------------------------------------------------------------- neonPx

TEST_F(NeonPxTest, DarkSignVeilsThePaintingLitSignGlows) {
    Sketch n, a;
    const NeonPx draw = neonPx(n, a, 1.0f);
    Sign s = sign(5);
    s.ph = 0.4f;
    s.off = true;
    draw(s);
    ASSERT_EQ(n.prims.size(), 1u);
    EXPECT_TRUE(a.prims.empty());
    EXPECT_FLOAT_EQ(n.prims[0].geo.x, 20);
    EXPECT_FLOAT_EQ(n.prims[0].geo.z, 10);
    EXPECT_FLOAT_EQ(n.prims[0].color.w, 0.62f);
    EXPECT_FLOAT_EQ(n.prims[0].color.x, 14 / 255.0f);

    s.off = false;
    draw(s);
    ASSERT_EQ(a.prims.size(), 1u);
    EXPECT_EQ(kindOf(a.prims[0]), 1);
    EXPECT_FLOAT_EQ(a.prims[0].geo.x, 20);
    EXPECT_FLOAT_EQ(a.prims[0].geo.y, 23);
    EXPECT_FLOAT_EQ(a.prims[0].geo.z, 5 + 0.75f * 20);
    EXPECT_FLOAT_EQ(a.prims[0].color.w, 0.13f + 0.06f * std::sin(2.6f + 0.4f));
    EXPECT_FLOAT_EQ(a.prims[0].color.y, 60 / 255.0f);
}

TEST_F(NeonPxTest, DarkEmptySignAddsNothing) {
    Sketch n, a;
    Sign s = sign(5);
    s.x1 = s.x0;
    s.off = true;
    neonPx(n, a, 0)(s);
    EXPECT_TRUE(n.prims.empty());
    EXPECT_TRUE(a.prims.empty());
}

TEST_F(NeonPxTest, DrivesNeonStepAsItsDrawing) {
    Sketch n, a;
    std::vector<Sign> signs{sign(3), sign(4, 0, 0, true)};
    neonStep(signs, 0.05f, neonPx(n, a, 0));
    EXPECT_EQ(a.prims.size(), 1u);
    EXPECT_EQ(n.prims.size(), 1u);
}

// ---------------------------------------------------------------- XmasLights

TEST_F(XmasLightsTest, ThreeDrawsPerBulb) {
    DrawCounter draws;
    const XmasLights lights({Vec2{10, 10}, Vec2{12, 10}, Vec2{14, 11}, Vec2{16, 12}});
    EXPECT_EQ(draws(), 12);
    ASSERT_EQ(lights.b.size(), 4u);
    for (const XmasLights::B& b : lights.b) {
        EXPECT_GE(b.ph, 0);
        EXPECT_LT(b.ph, 2 * kPi);
        EXPECT_GE(b.sp, 0.6f);
        EXPECT_LT(b.sp, 1.8f);
        EXPECT_NE(std::find(XmasLights::colours.begin(), XmasLights::colours.end(), b.c),
                  XmasLights::colours.end());
    }
}

struct BulbCase {
    float v;  // brightness sin^2 at t = 0
    int prims;
};

class XmasLightsBulb : public KitTest, public ::testing::WithParamInterface<BulbCase> {};

TEST_P(XmasLightsBulb, DarkBelowFourPercent) {
    XmasLights lights({});
    const float v = GetParam().v;
    lights.b.push_back(XmasLights::B{20.3f, 30.7f, std::asin(std::sqrt(v)), 0, rgb(255, 70, 60)});
    Sketch sk;
    lights.step(sk, 0);
    ASSERT_EQ(static_cast<int>(sk.prims.size()), GetParam().prims);
    if (GetParam().prims == 0)
        return;
    EXPECT_EQ(kindOf(sk.prims[0]), 0);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.x, 20.5f);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.y, 31.5f);
    EXPECT_NEAR(sk.prims[0].color.w, 0.75f * v, 1e-5f);
    EXPECT_EQ(kindOf(sk.prims[1]), 1);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 3);
    EXPECT_NEAR(sk.prims[1].color.w, 0.22f * v, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmasLightsBulb,
                         ::testing::Values(BulbCase{0.039f, 0}, BulbCase{0.041f, 2}, BulbCase{1, 2}));

// ---------------------------------------------------------------- fairyLights

TEST_F(FairyLightsTest, GlowThenTwoByTwoBulb) {
    Sketch sk;
    sk.mask = 2;
    fairyLights(sk, {Vec2{40.5f, 20.2f}}, {0.3f}, 1.5f);
    ASSERT_EQ(sk.prims.size(), 2u);
    const float b = 0.5f + 0.35f * std::sin(1.4f * 1.5f - 0.08f * 40.5f) + 0.15f * std::sin(0.3f + 2.9f * 1.5f);
    EXPECT_EQ(kindOf(sk.prims[0]), 1);
    EXPECT_FLOAT_EQ(sk.prims[0].geo.z, 5);
    EXPECT_NEAR(sk.prims[0].color.w, 0.28f * b * b + 0.06f, 1e-6f);
    EXPECT_FLOAT_EQ(sk.prims[1].geo.x, 41);  // top-left pixel round(40) = 40
    EXPECT_FLOAT_EQ(sk.prims[1].geo.y, 21);  // round(19.7) = 20
    EXPECT_FLOAT_EQ(sk.prims[1].geo.z, 1);
    EXPECT_NEAR(sk.prims[1].color.w, 0.4f * b, 1e-6f);
    EXPECT_EQ(maskOf(sk.prims[1]), 2);
    EXPECT_EQ(sk.mask, 2);
}

TEST_F(FairyLightsTest, DrawsOnlyBulbsThatHaveAPhase) {
    const std::vector<Vec2> pts{Vec2{10, 10}, Vec2{20, 10}, Vec2{30, 10}};
    Sketch extra;
    fairyLights(extra, pts, {0, 1, 2, 3, 4}, 0);
    EXPECT_EQ(extra.prims.size(), 6u);
    Sketch fewer;
    fairyLights(fewer, pts, {0}, 0);
    EXPECT_EQ(fewer.prims.size(), 2u);
}

// ---------------------------------------------------------------- flame bands

struct FlameCase {
    float h;
    std::array<int, 4> tops;
};

class FlameBands : public ::testing::TestWithParam<FlameCase> {};

TEST_P(FlameBands, EachBandStartsWhereTheLastEnded) {
    const auto bands = flameBands(GetParam().h);
    int from = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(bands[k].from, from) << k;
        EXPECT_EQ(bands[k].to, GetParam().tops[k]) << k;
        EXPECT_EQ(bands[k].col, flameSeg[k].col);
        EXPECT_EQ(bands[k].empty(), bands[k].to <= from);
        from = bands[k].to;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlameBands,
                         ::testing::Values(FlameCase{10, {2, 5, 8, 10}}, FlameCase{1, {0, 1, 1, 1}},
                                           FlameCase{0, {0, 0, 0, 0}}, FlameCase{25, {6, 13, 20, 25}}));


// ---------------------------------------------------------------- flame columns and firelight

using FlameColumnsTest = KitTest;

// A stove of the aurora's shape: 22 columns from 208 on row 136, 12 tall, 2u - 1 of jitter.
constexpr FlameColumns stove{208, 22, 136, 12, 0.8f, 2, 0.92f};

TEST_F(FlameColumnsTest, TheLeftEdgeColumnIsOnePixelWhateverTheDraw) {
    for (float u : {0.0f, 0.5f, 0.75f, 0.99999994f})
        for (float t : {0.0f, 1.3f, 3599.0f})
            EXPECT_EQ(stove.height(208, t, u), 1) << u << " " << t;
    // Nothing outside the middle's reach: 12 x 1 x 1 plus half the jitter, rounded.
    for (int i = 208; i < 230; ++i)
        for (float t = 0; t < 10; t += 0.1f)
            ASSERT_LE(stove.height(i, t, 0.99999994f), 13);
    EXPECT_EQ(stove.height(215, NAN, 0.5f), 1);
}

TEST_F(FlameColumnsTest, OneDrawPerColumnAndBandsStackedOnTheBase) {
    Sketch n;
    const std::uint64_t start = Rnd::state();
    stove.draw(n, 4.2f);
    EXPECT_EQ(drawsBetween(start, Rnd::state()), 22);
    ASSERT_TRUE(Rnd::reset(start));
    std::size_t k = 0;
    for (int i = 208; i < 230; ++i) {
        const int h = stove.height(i, 4.2f, Rnd::unit());
        float bottom = 136;
        for (const FlameBand& b : flameBands(static_cast<float>(h))) {
            if (b.empty())
                continue;
            ASSERT_LT(k, n.prims.size());
            const LofiPrim& p = n.prims[k++];
            EXPECT_FLOAT_EQ(p.geo.x, i + 0.5f);
            EXPECT_FLOAT_EQ(p.geo.y + p.geo.w, bottom);
            EXPECT_FLOAT_EQ(p.geo.y - p.geo.w, 136.0f - static_cast<float>(b.to));
            EXPECT_FLOAT_EQ(p.color.w, 0.92f);
            EXPECT_EQ((Vec3{p.color.x, p.color.y, p.color.z}), b.col);
            bottom = 136.0f - static_cast<float>(b.to);
        }
        EXPECT_FLOAT_EQ(bottom, 136.0f - h) << i;
    }
    EXPECT_EQ(k, n.prims.size());
}

TEST_F(FlameColumnsTest, FirelightTakesOneDrawAndLeavesOutAGlowWithNoLight) {
    // The wide glow's base is far below the flicker's reach, so only the core shows.
    const Firelight light{{50, 118}, 150, -1, {50, 124}, 40, 0.25f};
    for (float t : {0.0f, 0.7f, 2.9f}) {
        Sketch a;
        const DrawCounter draws;
        light.draw(a, t);
        EXPECT_EQ(draws(), 1);
        ASSERT_EQ(a.prims.size(), 1u);
        EXPECT_FLOAT_EQ(a.prims[0].geo.z, 40);
        EXPECT_EQ(kindOf(a.prims[0]), LofiPrim::glow);
        // w is within 0.02 + 0.03 + 0.015 of 0.
        EXPECT_NEAR(a.prims[0].color.w, 0.25f, 2 * 0.065f + 1e-6f);
    }
}

}  // namespace
