// The rainy greenhouse's script: its draws, the mist's wrap, the string lights' limits and
// that nothing runs while every effect is off.

#include "SceneRunSupport.h"

#include "lofi/LofiData.h"
#include "scenes/GreenhouseScene.h"

#include <cmath>

namespace {

const LofiOn allOn = onOf({"rain", "drops", "mist", "lights", "steam", "screen"});

using GreenhouseTest = SceneTest;

TEST_F(GreenhouseTest, InitDrawsOnePerBulbThenFivePerMistPuff)
{
    DrawCounter draws;
    GreenhouseScene s;
    EXPECT_EQ(draws(), 57 + 7 * 5);
    ASSERT_EQ(s.bulbs.size(), 57u);
    EXPECT_EQ(s.bulbs[0].x, LofiData::greenhouseBulbs()[0].x);
    ASSERT_EQ(s.mist.size(), 7u);
    for (const GreenhouseScene::Puff& p : s.mist) {
        EXPECT_GE(p.x, -40);
        EXPECT_LT(p.x, 340);
        EXPECT_GE(p.y, 60);
        EXPECT_LT(p.y, 150);
        EXPECT_GE(p.r, 30);
        EXPECT_LT(p.r, 55);
        EXPECT_GE(p.v, 1.5f);
        EXPECT_LT(p.v, 4);
        EXPECT_GE(p.al, 0.05f);
        EXPECT_LT(p.al, 0.1f);
    }
}

TEST_F(GreenhouseTest, EveryEffectOffEmitsNothingAndTakesNoRandomNumbers)
{
    GreenhouseScene s;
    const std::vector<GreenhouseScene::Puff> mist = s.mist;
    SceneRun run;
    DrawCounter draws;
    run.frames(s, onOf({}), 48);
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(run.n.prims.empty());
    EXPECT_TRUE(run.a.prims.empty());
    EXPECT_EQ(s.mist[0].x, mist[0].x);
    EXPECT_TRUE(s.rain.st.empty());
    EXPECT_TRUE(s.drops.p.empty());
    EXPECT_TRUE(s.steam.p.empty());
}

TEST_F(GreenhouseTest, MistWrapsOnlyOnceItsLeftEdgeIsPast330)
{
    struct Case {
        float leftEdge;  // x - r before the frame; the puff moves 1 px in it
        bool wraps;
    };
    for (const Case c : {Case{328.5f, false}, Case{329.0f, false}, Case{329.5f, true}, Case{400, true}}) {
        GreenhouseScene s;
        GreenhouseScene::Puff& p = s.mist[3];
        p.v = 24;
        p.x = c.leftEdge + p.r;
        const float r = p.r, y = p.y;
        SceneRun run;
        DrawCounter draws;
        run.frame(s, onOf({"mist"}));
        EXPECT_EQ(draws(), c.wraps ? 2 : 0) << c.leftEdge;
        if (c.wraps) {
            // Its right edge comes back 0 to 30 px left of the picture, at a new height.
            EXPECT_LE(p.x + r, 0);
            EXPECT_GT(p.x + r, -30);
            EXPECT_GE(p.y, 60);
            EXPECT_LT(p.y, 150);
        } else {
            EXPECT_FLOAT_EQ(p.x - r, c.leftEdge + 1);
            EXPECT_EQ(p.y, y);
        }
        EXPECT_EQ(p.r, r);
        ASSERT_EQ(run.n.prims.size(), 7u);
        for (const LofiPrim& g : run.n.prims) {
            EXPECT_EQ(kindOf(g), LofiPrim::glow);
            EXPECT_EQ(maskOf(g), 1);
        }
        EXPECT_EQ(run.n.mask, 0);
    }
}

TEST_F(GreenhouseTest, StringLightsStayWithinTheirLimitsOnTheirPixels)
{
    GreenhouseScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 20; ++i) {
        run.frame(s, onOf({"lights"}));
        EXPECT_LE(run.a.prims.size(), 2 * 57u);
        for (const LofiPrim& p : run.a.prims) {
            EXPECT_EQ(maskOf(p), 0);
            if (kindOf(p) == LofiPrim::glow) {
                EXPECT_EQ(p.geo.z, 6);
                EXPECT_LE(p.color.w, 0.38f + 1e-6);
            } else {
                EXPECT_LE(p.color.w, 0.4f + 1e-6);
                EXPECT_EQ(p.geo.z, 0.5f);
            }
        }
    }
    // The bulb at (314, 15.1) glows unsnapped and lights the pixel holding it, (314.5, 15.5).
    run.frame(s, onOf({"lights"}));
    ASSERT_GE(run.a.prims.size(), 2u);
    EXPECT_EQ(run.a.prims[0].geo.x, 314);
    EXPECT_EQ(run.a.prims[0].geo.y, 15.1f);
    EXPECT_EQ(run.a.prims[1].geo.x, 314.5f);
    EXPECT_EQ(run.a.prims[1].geo.y, 15.5f);
}

TEST_F(GreenhouseTest, RainAndDropsFallOnlyThroughTheGlass)
{
    GreenhouseScene s;
    SceneRun run;
    run.frame(s, onOf({"rain"}));
    EXPECT_EQ(s.rain.st.size(), 170u);
    for (int i = 0; i < 48; ++i) {
        run.frame(s, onOf({"rain", "drops"}));
        ASSERT_FALSE(run.n.prims.empty());
        for (const LofiPrim& p : run.n.prims)
            EXPECT_EQ(maskOf(p), 1);
        EXPECT_EQ(run.n.mask, 0);
    }
    EXPECT_FALSE(s.drops.p.empty());
}

TEST_F(GreenhouseTest, TeapotSteamAndLaptopGlowSitOnTheirObjects)
{
    GreenhouseScene s;
    SceneRun run;
    run.frames(s, onOf({"steam", "screen"}), 48);
    ASSERT_EQ(run.a.prims.size(), 1u);
    EXPECT_TRUE(sameRect(run.a.prims[0], 38, 114, 22, 22));
    EXPECT_GE(run.a.prims[0].color.w, 0.035f - 1e-6);
    EXPECT_LE(run.a.prims[0].color.w, 0.065f + 1e-6);
    ASSERT_FALSE(run.n.prims.empty());
    for (const LofiPrim& p : run.n.prims) {
        EXPECT_LE(std::abs(p.geo.x - 71.5f), 4);
        EXPECT_LE(p.geo.y, 111.5f);
        EXPECT_GE(p.geo.y, 111.5f - 7 * 2.4f - 1);
    }
}

TEST_F(GreenhouseTest, LongRunEmitsOnlyFiniteCappedPrimitives)
{
    GreenhouseScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 30; ++i) {
        run.frame(s, allOn);
        for (const Sketch* sk : {&run.n, &run.a})
            for (const LofiPrim& p : sk->prims) {
                EXPECT_TRUE(std::isfinite(p.geo.x) && std::isfinite(p.geo.z) && std::isfinite(p.color.w));
                EXPECT_LE(p.color.w, 1);
            }
    }
    EXPECT_FALSE(s.flags->values().fireOn);
}

} // namespace
