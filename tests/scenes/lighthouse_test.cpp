// The lighthouse room's script: the beam's timing, the glints on the sea, the ship's masthead
// light, the stove's flag and the random numbers each block takes.

#include "SceneRunSupport.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/LighthouseScene.h"

#include <cmath>

namespace {
const LofiOn allOn = onOf({"sea", "beam", "stars", "ship", "lamp", "stove", "radio", "steam"});

using LighthouseTest = SceneTest;

TEST_F(LighthouseTest, InitDrawsTwoPerStarThenTwoPerPorthole)
{
    DrawCounter draws;
    LighthouseScene s;
    EXPECT_EQ(draws(), 16 * 2 + 4 * 2);
    ASSERT_EQ(s.stars.size(), 16u);
    EXPECT_EQ(s.stars[0].x, LofiData::lighthouseStars()[0].x);
    ASSERT_EQ(s.portholes.size(), 4u);
    const float xs[] = {197, 203, 207, 211};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.portholes[i].x, xs[i]);
        EXPECT_EQ(s.portholes[i].y, 74);
        EXPECT_GE(s.portholes[i].sp, 0.3f);
        EXPECT_LT(s.portholes[i].sp, 0.8f);
    }
}

TEST_F(LighthouseTest, BeamSweepsOnceEverySixteenSecondsAndIsDarkAfterItsFirstThirtyPercent)
{
    struct Case {
        float t;
        bool drawn;
        float x;  // the beam's centre
        float s;  // its strength
    };
    const Case cases[] = {
        {0, false, 70, 0},  // alpha 0 at its start: nothing emitted
        {1.2f, true, 127.5f, std::sin(kPi / 4)},
        {2.4f, true, 185, 1},
        {4.9f, false, 0, 0},
        {10, false, 0, 0},
        {15.99f, false, 0, 0},
        {16 + 2.4f, true, 185, 1},
        {3584 + 2.4f, true, 185, 1},  // 3600 is a multiple of 16
    };
    for (const Case& c : cases) {
        LighthouseScene s;
        SceneRun run;
        run.t = c.t;
        run.frame(s, onOf({"beam"}));
        if (!c.drawn) {
            EXPECT_TRUE(run.a.prims.empty()) << c.t;
            continue;
        }
        ASSERT_EQ(run.a.prims.size(), 3u) << c.t;
        const LofiPrim& sky = run.a.prims[0];
        const LofiPrim& water = run.a.prims[1];
        const LofiPrim& room = run.a.prims[2];
        EXPECT_NEAR(sky.geo.x, c.x, 0.01f) << c.t;  // single precision near t = 3600
        EXPECT_EQ(sky.geo.y, 62);
        EXPECT_EQ(sky.geo.z, 70);
        EXPECT_EQ(maskOf(sky), 1);
        EXPECT_NEAR(sky.color.w, 0.12f * c.s, 1e-4) << c.t;
        EXPECT_NEAR(water.geo.x, c.x, 0.01f);
        EXPECT_EQ(water.geo.y, 92);
        EXPECT_EQ(maskOf(water), 2);
        EXPECT_NEAR(water.color.w, 0.1f * c.s, 1e-4);
        EXPECT_TRUE(sameRect(room, 184, 100, 200, 200));
        EXPECT_EQ(maskOf(room), 0);
        EXPECT_NEAR(room.color.w, 0.025f * c.s, 1e-4);
        EXPECT_EQ(run.a.mask, 0);
    }
}

TEST_F(LighthouseTest, MastheadLightShowsForTheFirstFifteenHundredthsOfEachBlink)
{
    const std::pair<float, bool> cases[] = {{0, true}, {0.18f, true}, {0.19f, false}, {1.0f, false},
                                            {1.25f, true}, {1.4f, true}, {1.45f, false}};
    for (const auto& [t, lit] : cases) {
        LighthouseScene s;
        SceneRun run;
        run.t = t;
        run.frame(s, onOf({"ship"}));
        // Four portholes, then the light and its glow.
        ASSERT_EQ(run.a.prims.size(), lit ? 6u : 4u) << t;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_GE(run.a.prims[i].color.w, 0.35f - 1e-6);
            EXPECT_LE(run.a.prims[i].color.w, 0.65f + 1e-6);
            EXPECT_EQ(run.a.prims[i].geo.y, 74.5f);
        }
        if (lit) {
            EXPECT_TRUE(sameRect(run.a.prims[4], 216.5f, 71.5f, 0.5f, 0.5f));
            EXPECT_FLOAT_EQ(run.a.prims[4].color.w, 0.95f);
            EXPECT_TRUE(sameRect(run.a.prims[5], 216.5f, 71.5f, 4, 4));
        }
    }
}

TEST_F(LighthouseTest, StoveWritesItsFlagEveryFrameAndLampAndStoveTakeOneDrawEach)
{
    LighthouseScene s;
    SceneRun run;
    s.flags->fireOn = true;
    DrawCounter off;
    run.frames(s, onOf({"beam", "stars", "ship", "radio"}), 24);
    EXPECT_FALSE(s.flags->values().fireOn);
    EXPECT_EQ(off(), 0);

    DrawCounter stove;
    run.frame(s, onOf({"stove"}));
    EXPECT_TRUE(s.flags->values().fireOn);
    EXPECT_EQ(stove(), 1);
    ASSERT_EQ(run.a.prims.size(), 2u);
    EXPECT_TRUE(sameRect(run.a.prims[0], 88, 122, 9, 9));
    EXPECT_TRUE(sameRect(run.a.prims[1], 88, 128, 34, 34));

    DrawCounter both;
    run.frame(s, onOf({"lamp", "stove"}));
    EXPECT_EQ(both(), 2);
    run.frame(s, onOf({"lamp"}));
    EXPECT_FALSE(s.flags->values().fireOn);
    ASSERT_EQ(run.a.prims.size(), 2u);
    EXPECT_NEAR(run.a.prims[1].color.w, 2.6f * run.a.prims[0].color.w, 1e-5);
}

TEST_F(LighthouseTest, GlintsFollowTheMoonPathOrTheWholeSeaAndAreDrawnUnderTheSeaMask)
{
    LighthouseScene s;
    SceneRun run;
    run.frame(s, onOf({"sea"}));
    EXPECT_EQ(s.glints.size(), 2u);  // 1/24 s is more than one 0.03 s interval
    int onPath = 0, elsewhere = 0;
    for (int i = 0; i < 24 * 5; ++i) {
        run.frame(s, onOf({"sea"}));
        for (const LighthouseScene::Glint& g : s.glints) {
            EXPECT_LT(g.t, g.life);
            EXPECT_GE(g.life, 0.3f);
            EXPECT_LT(g.life, 1.0f);
            EXPECT_EQ(g.y, std::round(g.y));
            EXPECT_EQ(g.len, std::floor(g.len));
            if (g.al == 0.7f) {
                ++onPath;
                EXPECT_GE(g.x, 232);
                EXPECT_LT(g.x, 266);
                EXPECT_GE(g.y, 78);
                EXPECT_LE(g.y, 116);
                EXPECT_GE(g.len, 1);
                EXPECT_LE(g.len, 4);
            } else {
                ++elsewhere;
                EXPECT_EQ(g.al, 0.3f);
                EXPECT_GE(g.x, 100);
                EXPECT_LT(g.x, 266);
                EXPECT_GE(g.y, 80);
                EXPECT_LE(g.y, 126);
                EXPECT_LE(g.len, 2);
            }
        }
        for (const LofiPrim& p : ofKind(run.a, LofiPrim::rect))
            EXPECT_EQ(maskOf(p), 2);
        EXPECT_EQ(run.a.mask, 0);
        EXPECT_EQ(run.n.mask, 0);
    }
    EXPECT_GT(onPath, 2 * elsewhere);
    EXPECT_GT(elsewhere, 0);
    // The halo is last and unmasked.
    EXPECT_TRUE(sameRect(run.a.prims.back(), 246, 33, 18, 18));
    EXPECT_EQ(maskOf(run.a.prims.back()), 0);

    // Invisible at birth, brightest halfway.
    s.glints.assign(1, LighthouseScene::Glint{250.6f, 90, 0.4f - frameDt, 0.8f, 3, 0.7f});
    s.gT = 10;
    run.frame(s, onOf({"sea"}));
    const LofiPrim& g = run.a.prims[0];
    EXPECT_TRUE(sameRect(g, 252.5f, 90.5f, 1.5f, 0.5f));
    EXPECT_NEAR(g.color.w, 0.7f, 1e-5);

    // Switched off, the glints neither spawn nor age.
    const std::size_t count = s.glints.size();
    const float age = s.glints[0].t;
    run.frames(s, onOf({"stars"}), 24);
    EXPECT_EQ(s.glints.size(), count);
    EXPECT_EQ(s.glints[0].t, age);
}

TEST_F(LighthouseTest, SwellRowsStayOnTheSeaAndCalmRowsAddNothing)
{
    LighthouseScene s;
    SceneRun run;
    for (int i = 0; i < 48; ++i) {
        run.frame(s, onOf({"sea"}));
        const std::vector<LofiPrim> strips = ofKind(run.n, LofiPrim::strip);
        EXPECT_LE(strips.size(), 51u);
        for (const LofiPrim& p : strips) {
            EXPECT_GE(p.geo.y, 77.5f);
            EXPECT_LE(p.geo.y, 127.5f);
            EXPECT_NE(p.par.x, 0);
            EXPECT_EQ(maskOf(p), 2);
        }
    }
}

TEST_F(LighthouseTest, StarsBelowTheirThresholdAreLeftOutAndTheRestGetAHalo)
{
    LighthouseScene s;
    SceneRun run;
    run.t = 5.3f;
    run.frame(s, onOf({"stars"}));
    std::size_t shown = 0;
    for (const Twinkle& st : s.stars) {
        const float v = std::max(0.0f, std::sin(st.sp * 5.3f + st.ph));
        shown += v * v * v > 0.05f;
    }
    ASSERT_EQ(run.a.prims.size(), 2 * shown);
    for (std::size_t i = 0; i + 1 < run.a.prims.size(); i += 2) {
        EXPECT_EQ(kindOf(run.a.prims[i]), LofiPrim::rect);
        EXPECT_EQ(kindOf(run.a.prims[i + 1]), LofiPrim::glow);
        EXPECT_EQ(run.a.prims[i + 1].geo.z, 3);
        EXPECT_NEAR(run.a.prims[i + 1].color.w / run.a.prims[i].color.w, 0.22f / 0.6f, 1e-4);
    }
}

TEST_F(LighthouseTest, LongRunEmitsOnlyFiniteCappedPrimitives)
{
    LighthouseScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 40; ++i) {
        run.frame(s, allOn);
        for (const Sketch* sk : {&run.n, &run.a})
            for (const LofiPrim& p : sk->prims) {
                EXPECT_TRUE(std::isfinite(p.geo.x) && std::isfinite(p.geo.z) && std::isfinite(p.color.w));
                EXPECT_LE(p.color.w, 1);
            }
    }
    EXPECT_TRUE(s.flags->values().fireOn);
}

} // namespace
