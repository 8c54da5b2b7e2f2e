// The Christmas market's script: its draws, what is kept behind the glass, the tree's star and
// the random numbers its blocks take per frame.

#include "SceneRunSupport.h"

#include "scenes/LofiCatalog.h"
#include "scenes/MarketScene.h"

#include <cmath>

namespace {

const LofiOn allOn = onOf({"snow", "tree", "garland", "stalls", "smoke", "candle", "screen", "steam"});

using MarketTest = SceneTest;

TEST_F(MarketTest, InitDrawsSnowThenTreeThenGarlandAndStallPhases)
{
    DrawCounter draws;
    MarketScene s;
    EXPECT_EQ(draws(), 150 * 6 + 88 * 3 + 35 + 61);
    EXPECT_EQ(s.snow.f.size(), 150u);
    EXPECT_EQ(s.lights.b.size(), 88u);
    EXPECT_EQ(s.gph.size(), 35u);
    EXPECT_EQ(s.sph.size(), 61u);
    EXPECT_EQ(s.lights.b[0].x, 140);
    EXPECT_EQ(s.lights.b[0].y, 69.5f);

    // The phases are the last 96 draws, in order.
    Rnd::reset();
    MarketScene again;
    EXPECT_EQ(again.sph.back(), s.sph.back());
}

TEST_F(MarketTest, SmokeAndSnowAreDrawnThroughThePanesOnlyTheLightsUnmasked)
{
    MarketScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 8; ++i) {
        run.frame(s, allOn);
        ASSERT_FALSE(run.n.prims.empty());
        // Smoke and snow first, then the cocoa's steam, which stands before the glass.
        std::size_t masked = 0;
        while (masked < run.n.prims.size() && maskOf(run.n.prims[masked]) == 1)
            ++masked;
        EXPECT_EQ(masked, run.n.prims.size() - s.steam.p.size());
        for (const LofiPrim& p : run.a.prims)
            EXPECT_EQ(maskOf(p), 0);
        EXPECT_EQ(run.n.mask, 0);
    }

    // The mask itself: the panes minus the things before the window.
    const LofiSpec spec = *LofiSpec::named(QStringLiteral("market"));
    const LofiMaskTexels tex = bakeMaskTexels(spec.masks, true);
    struct Probe {
        int x, y;
        bool open;
    };
    const Probe probes[] = {{50, 50, true},   {160, 100, true}, {270, 120, true}, {95, 60, false},
                            {50, 85, false},  {170, 150, false}, {200, 140, false}, {300, 140, false},
                            {250, 10, false}, {160, 160, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(maskAt(tex, 1, p.x, p.y) > 127, p.open) << p.x << "," << p.y;
}

TEST_F(MarketTest, ChimneySmokeRisesFromBothChimneys)
{
    MarketScene s;
    SceneRun run;
    run.frames(s, onOf({"smoke"}), 24 * 3);
    ASSERT_FALSE(s.smoke[0].p.empty());
    ASSERT_FALSE(s.smoke[1].p.empty());
    for (const SteamPx::P& p : s.smoke[0].p) {
        EXPECT_NEAR(p.x, 70.5f, 0.6f + 1e-4);
        EXPECT_EQ(p.y, 55);
    }
    for (const SteamPx::P& p : s.smoke[1].p)
        EXPECT_NEAR(p.x, 243, 0.6f + 1e-4);
}

TEST_F(MarketTest, TreeStarGlowsEveryFrameWhateverItsBulbsDo)
{
    MarketScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 30; ++i) {
        run.frame(s, onOf({"tree"}));
        ASSERT_FALSE(run.a.prims.empty());
        const LofiPrim& star = run.a.prims.back();
        EXPECT_TRUE(sameRect(star, 160, 53, 9, 9));
        EXPECT_GE(star.color.w, 0.18f - 1e-6);
        EXPECT_LE(star.color.w, 0.34f + 1e-6);
    }
    // With every bulb made dark the star still shows.
    for (XmasLights::B& b : s.lights.b) {
        b.sp = 0;
        b.ph = -1;
    }
    run.frame(s, onOf({"tree"}));
    ASSERT_EQ(run.a.prims.size(), 1u);
    EXPECT_TRUE(sameRect(run.a.prims[0], 160, 53, 9, 9));
}

TEST_F(MarketTest, OnlyTheCandleAndTheParticlesTakeRandomNumbersAfterInit)
{
    MarketScene s;
    SceneRun run;
    DrawCounter lights;
    run.frames(s, onOf({"stalls", "tree", "garland", "screen"}), 48);
    EXPECT_EQ(lights(), 0);
    for (int i = 0; i < 24; ++i) {
        DrawCounter candle;
        run.frame(s, onOf({"candle"}));
        EXPECT_EQ(candle(), 1);
        ASSERT_EQ(run.a.prims.size(), 2u);
        EXPECT_TRUE(sameRect(run.a.prims[0], 279.5f, 154, 16, 16));
        EXPECT_TRUE(sameRect(run.a.prims[1], 279.5f, 152.5f, 0.5f, 0.5f));
        EXPECT_NEAR(run.a.prims[1].color.w / run.a.prims[0].color.w, 2.5f, 1e-4);
    }
}

TEST_F(MarketTest, StallLightsPulseBetweenTheirLimits)
{
    MarketScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 10; ++i) {
        run.frame(s, onOf({"stalls"}));
        ASSERT_EQ(run.a.prims.size(), 61u);
        for (const LofiPrim& p : run.a.prims) {
            EXPECT_EQ(p.geo.z, 3);
            EXPECT_GE(p.color.w, 0.05f - 1e-6);
            EXPECT_LE(p.color.w, 0.17f + 1e-6);
        }
    }
    EXPECT_EQ(run.a.prims[0].geo.x, 15);
    EXPECT_EQ(run.a.prims[60].geo.y, 132.8f);
}

} // namespace
