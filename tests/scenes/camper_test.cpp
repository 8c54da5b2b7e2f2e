// The lakeside camper's script: its draws, the shooting star's life and fade, the glints on
// the water, the moths' orbits and the gating of its effects.

#include "SceneRunSupport.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/CamperScene.h"

#include <cmath>

namespace {
const LofiOn allOn = onOf({"fireflies", "water", "stars", "shooting", "lantern", "moths"});

using CamperTest = SceneTest;

TEST_F(CamperTest, InitDrawsStarsThenTheShootingTimerThenTheMoths)
{
    DrawCounter draws;
    CamperScene s;
    EXPECT_EQ(draws(), 36 * 2 + 1 + 2 * 4);
    ASSERT_EQ(s.stars.size(), 36u);
    EXPECT_FLOAT_EQ(s.stars[0].x, 320 * LofiData::camperStars()[0].x);
    EXPECT_FLOAT_EQ(s.stars[0].y, 180 * LofiData::camperStars()[0].y);
    for (const Twinkle& st : s.stars) {
        EXPECT_GE(st.ph, 0);
        EXPECT_LT(st.ph, 6);
        EXPECT_GE(st.sp, 0.6f);
        EXPECT_LT(st.sp, 1.8f);
    }
    EXPECT_GE(s.ssT, 4);
    EXPECT_LT(s.ssT, 9);
    for (const CamperScene::Moth& m : s.moths) {
        EXPECT_GE(m.radius, 4);
        EXPECT_LT(m.radius, 8);
        EXPECT_GE(m.speed, 3);
        EXPECT_LT(m.speed, 6);
    }
    EXPECT_FALSE(s.flags->values().fireOn);
}

TEST_F(CamperTest, EveryEffectOffDrawsNothingAndTakesNoRandomNumbers)
{
    CamperScene s;
    SceneRun run;
    DrawCounter draws;
    run.frames(s, onOf({}), 48);
    EXPECT_TRUE(run.n.prims.empty());
    EXPECT_TRUE(run.a.prims.empty());
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(s.glints.empty());
    EXPECT_FALSE(s.ss.has_value());
}

TEST_F(CamperTest, ShootingStarIsDrawnAtBirthWithAFadingTailAndLivesItsLife)
{
    CamperScene s;
    s.ssT = 0.01f;
    SceneRun run;
    const LofiOn on = onOf({"shooting"});
    DrawCounter draws;
    run.frame(s, on);
    EXPECT_EQ(draws(), 6);  // x, y, vx, vy, life, then the next countdown
    ASSERT_TRUE(s.ss.has_value());
    const CamperScene::Shoot star = *s.ss;
    EXPECT_GE(star.life, 0.6f);
    EXPECT_LT(star.life, 0.9f);
    EXPECT_GE(s.ssT, 16);
    EXPECT_LT(s.ssT, 36);
    EXPECT_FLOAT_EQ(star.t, frameDt);

    // Ten pixels, head first, the oldest at a tenth of the head's alpha.
    ASSERT_EQ(run.a.prims.size(), 10u);
    const float fade = std::sin(kPi * frameDt / star.life);
    EXPECT_NEAR(run.a.prims[0].color.w, fade, 1e-5);
    EXPECT_NEAR(run.a.prims[9].color.w, 0.1f * fade, 1e-5);
    EXPECT_EQ(run.a.prims[0].geo.x, roundAway(star.x + star.vx * frameDt) + 0.5f);

    int alive = 1;
    while (s.ss && alive < 100) {
        run.frame(s, on);
        ++alive;
    }
    EXPECT_FALSE(s.ss.has_value());
    EXPECT_EQ(alive, static_cast<int>(std::ceil(star.life / frameDt - 1e-4f)));
    // The countdown still runs: no second star until it has run out.
    run.frames(s, on, 24);
    EXPECT_FALSE(s.ss.has_value());
}

TEST_F(CamperTest, CountdownRunningOutInFlightStartsTheNextStarRightAfter)
{
    CamperScene s;
    s.ssT = 0.01f;
    SceneRun run;
    const LofiOn on = onOf({"shooting"});
    run.frame(s, on);
    ASSERT_TRUE(s.ss.has_value());
    s.ssT = -5;  // ran out while the star flies
    const CamperScene::Shoot first = *s.ss;
    int frames = 0;
    while (s.ss && frames++ < 100)
        run.frame(s, on);
    ASSERT_FALSE(s.ss.has_value());
    // The frame after the first star ended brings a new one.
    run.frame(s, on);
    ASSERT_TRUE(s.ss.has_value());
    EXPECT_NE(s.ss->x, first.x);
    EXPECT_FLOAT_EQ(s.ss->t, frameDt);
}

TEST_F(CamperTest, GlintsSitInTheirBandAgeBeforeDrawingAndPeakHalfwayThroughLife)
{
    CamperScene s;
    SceneRun run;
    const LofiOn on = onOf({"water"});
    run.frame(s, on);
    // 1/24 s took the timer below 0 once: one glint, already a frame old.
    ASSERT_EQ(s.glints.size(), 1u);
    EXPECT_FLOAT_EQ(s.glints[0].t, frameDt);
    for (int i = 0; i < 96; ++i) {
        run.frame(s, on);
        for (const CamperScene::Glint& g : s.glints) {
            EXPECT_GE(g.x, 128);
            EXPECT_LT(g.x, 186);
            EXPECT_GE(g.y, 95);
            EXPECT_LE(g.y, 112);
            EXPECT_EQ(g.y, std::round(g.y));
            EXPECT_TRUE(g.len == 1 || g.len == 2 || g.len == 3) << g.len;
            EXPECT_LT(g.t, g.life);
        }
    }
    // Glints, then the moon's glow last.
    const LofiPrim& moon = run.a.prims.back();
    EXPECT_EQ(kindOf(moon), LofiPrim::glow);
    EXPECT_TRUE(sameRect(moon, 106, 25, 28, 28));

    // A glint one frame short of half its life is drawn at full strength next frame.
    s.glints.assign(1, CamperScene::Glint{140.4f, 100, 0.5f - frameDt, 1.0f, 2});
    s.gT = 10;
    run.frame(s, on);
    ASSERT_EQ(run.a.prims.size(), 2u);
    const LofiPrim& g = run.a.prims[0];
    EXPECT_TRUE(sameRect(g, 141, 100.5f, 1, 0.5f));
    EXPECT_NEAR(g.color.w, 0.7f, 1e-5);
    EXPECT_EQ(maskOf(g), 0);
}

TEST_F(CamperTest, LakeRowsShiftByAtMostOnePixelThroughTheLakeMask)
{
    CamperScene s;
    SceneRun run;
    int strips = 0;
    for (int i = 0; i < 48; ++i) {
        run.frame(s, onOf({"water"}));
        for (const LofiPrim& p : ofKind(run.n, LofiPrim::strip)) {
            ++strips;
            const float row = p.geo.y - 0.5f;
            EXPECT_GE(row, 92);
            EXPECT_LE(row, 147);
            EXPECT_TRUE(p.par.x == 1 || p.par.x == -1) << p.par.x;
            EXPECT_EQ(p.geo.x, 160 + p.par.x);
            EXPECT_EQ(maskOf(p), 1);
        }
        EXPECT_EQ(run.n.mask, 0);
    }
    EXPECT_GT(strips, 0);
}

TEST_F(CamperTest, MothsKeepTheirOrbitAndReverseOnlyWhenTheirSineDips)
{
    struct Case {
        float phase;
        float sign;  // of the angle's change over the first second
    };
    // sin(0.7 t + phase) for t in [0, 1]: about 1 (forward), about -1 (back, faster).
    for (const Case c : {Case{kPi / 2 - 0.35f, 1}, Case{-kPi / 2 - 0.35f, -1.3f}}) {
        CamperScene s;
        for (CamperScene::Moth& m : s.moths)
            m.phase = c.phase;
        const float before = s.moths[0].angle;
        const float speed = s.moths[0].speed;
        SceneRun run;
        run.frames(s, onOf({"moths"}), 24);
        EXPECT_NEAR(s.moths[0].angle - before, c.sign * speed * 24 * frameDt, 1e-3);
        EXPECT_EQ(run.n.prims.size(), 2u);
    }

    CamperScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 120; ++i) {
        run.frame(s, onOf({"moths"}));
        for (const CamperScene::Moth& m : s.moths) {
            EXPECT_GE(m.radius, 3);
            EXPECT_LE(m.radius, 9);
        }
        for (const LofiPrim& p : run.n.prims) {
            EXPECT_LE(std::abs(p.geo.x - 128.5f), 10);
            EXPECT_LE(std::abs(p.geo.y - 122.5f), 8);
        }
    }
}

TEST_F(CamperTest, LanternTakesOneDrawAFrameAndTheOtherLightsNone)
{
    CamperScene s;
    SceneRun run;
    for (int i = 0; i < 48; ++i) {
        DrawCounter draws;
        run.frame(s, onOf({"lantern", "stars", "water"}));
        // The water's glints take four each; count them out.
        int spawned = 0;
        for (const CamperScene::Glint& g : s.glints)
            spawned += g.t == frameDt;
        EXPECT_EQ(draws(), 1 + 4 * spawned);
    }
    run.frame(s, onOf({"lantern"}));
    ASSERT_EQ(run.a.prims.size(), 2u);
    EXPECT_TRUE(sameRect(run.a.prims[0], 128, 125, 22, 22));
    EXPECT_TRUE(sameRect(run.a.prims[1], 128, 126, 6, 6));
    EXPECT_NEAR(run.a.prims[1].color.w, 1.6f * run.a.prims[0].color.w, 1e-5);
    EXPECT_GE(run.a.prims[0].color.w, 0.16f);
    EXPECT_LE(run.a.prims[0].color.w, 0.28f);
}

TEST_F(CamperTest, StarsShowOnlyAboveTheirThresholdAsSnappedPixels)
{
    CamperScene s;
    SceneRun run;
    run.t = 3.7f;
    run.frame(s, onOf({"stars"}));
    std::size_t visible = 0;
    for (const Twinkle& st : s.stars) {
        const float v = std::max(0.0f, std::sin(st.sp * 3.7f + st.ph));
        visible += v * v * v * v > 0.05f;
    }
    ASSERT_EQ(run.a.prims.size(), visible);
    for (const LofiPrim& p : run.a.prims) {
        EXPECT_EQ(p.geo.x, std::floor(p.geo.x) + 0.5f);
        EXPECT_LE(p.color.w, 0.6f);
        EXPECT_GT(p.color.w, 0.6f * 0.05f);
    }
}

TEST_F(CamperTest, SixteenFirefliesWanderOverTheMeadow)
{
    CamperScene s;
    SceneRun run;
    run.frames(s, onOf({"fireflies"}), 24 * 10);
    ASSERT_EQ(s.flies.st.size(), 16u);
    for (const FirefliesPx::F& f : s.flies.st) {
        EXPECT_GT(f.x, 4 - 8);
        EXPECT_LT(f.x, 316 + 8);
        EXPECT_GT(f.y, 84 - 8);
        EXPECT_LT(f.y, 176 + 8);
    }
}

TEST_F(CamperTest, NothingEmittedIsEverNonFiniteOverLongRuns)
{
    CamperScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 60; ++i) {
        run.frame(s, allOn);
        for (const Sketch* sk : {&run.n, &run.a})
            for (const LofiPrim& p : sk->prims) {
                EXPECT_TRUE(std::isfinite(p.geo.x) && std::isfinite(p.geo.y) && std::isfinite(p.color.w));
                EXPECT_LE(p.color.w, 1);
            }
    }
}

} // namespace
