// The Christmas Eve kitchen's script: its draws, the oven's flag, flicker and sparks, and the
// snow kept to the window.

#include "SceneRunSupport.h"

#include "scenes/KitchenScene.h"
#include "scenes/LofiCatalog.h"

#include <cmath>
#include <set>

namespace {

const LofiOn allOn = onOf({"snow", "tree", "garland", "oven", "kettle", "steam"});

using KitchenTest = SceneTest;

TEST_F(KitchenTest, InitDrawsSnowThenTreeThenGarlandPhases)
{
    DrawCounter draws;
    KitchenScene s;
    EXPECT_EQ(draws(), 80 * 6 + 48 * 3 + 28);
    EXPECT_EQ(s.snow.f.size(), 80u);
    EXPECT_EQ(s.lights.b.size(), 48u);
    EXPECT_EQ(s.gph.size(), 28u);
    EXPECT_EQ(s.lights.b.back().x, 39.4f);
    EXPECT_FALSE(s.flags->values().fireOn);
}

TEST_F(KitchenTest, OvenTakesThreeSixOrNineDrawsWithItsSparksInTheOvenWindow)
{
    KitchenScene s;
    SceneRun run;
    std::set<int> seen;
    for (int i = 0; i < 24 * 20; ++i) {
        DrawCounter draws;
        run.frame(s, onOf({"oven"}));
        const int n = draws();
        seen.insert(n);
        ASSERT_TRUE(n == 3 || n == 6 || n == 9) << n;
        EXPECT_TRUE(s.flags->values().fireOn);
        // Two glows, then one spark per four draws beyond the two chances and the flicker.
        ASSERT_EQ(run.a.prims.size(), 2u + (n - 3) / 3);
        EXPECT_TRUE(sameRect(run.a.prims[0], 109, 122, 24, 24));
        EXPECT_TRUE(sameRect(run.a.prims[1], 109, 150, 30, 30));
        for (std::size_t k = 2; k < run.a.prims.size(); ++k) {
            const LofiPrim& p = run.a.prims[k];
            EXPECT_EQ(kindOf(p), LofiPrim::rect);
            EXPECT_GE(p.geo.x, 102.5f);
            EXPECT_LE(p.geo.x, 116.5f);
            EXPECT_GE(p.geo.y, 118.5f);
            EXPECT_LE(p.geo.y, 127.5f);
            EXPECT_EQ(p.geo.x, std::floor(p.geo.x) + 0.5f);
            EXPECT_GE(p.color.w, 0.3f);
            EXPECT_LT(p.color.w, 0.7f);
            EXPECT_EQ(maskOf(p), 0);
        }
    }
    EXPECT_EQ(seen, (std::set<int>{3, 6, 9}));
}

TEST_F(KitchenTest, OvenOffClearsTheFlagEveryFrameAndDrawsNothing)
{
    KitchenScene s;
    SceneRun run;
    run.frame(s, allOn);
    EXPECT_TRUE(s.flags->values().fireOn);
    DrawCounter draws;
    run.frames(s, onOf({"tree", "garland"}), 24);
    EXPECT_FALSE(s.flags->values().fireOn);
    EXPECT_EQ(draws(), 0);
    s.flags->fireOn = true;  // whoever set it, the next frame says what the oven does
    run.frame(s, onOf({}));
    EXPECT_FALSE(s.flags->values().fireOn);
    EXPECT_TRUE(run.a.prims.empty());
    EXPECT_TRUE(run.n.prims.empty());
}

TEST_F(KitchenTest, SnowIsConfinedToThePanesBehindTheJug)
{
    KitchenScene s;
    SceneRun run;
    for (int i = 0; i < 24 * 10; ++i) {
        run.frame(s, onOf({"snow"}));
        ASSERT_EQ(run.n.prims.size(), 80u);
        for (const LofiPrim& p : run.n.prims) {
            EXPECT_EQ(maskOf(p), 1);
            EXPECT_GE(p.geo.x, 150 - 5);
            EXPECT_LE(p.geo.x, 296 + 5);
        }
        EXPECT_EQ(run.n.mask, 0);
    }
    const LofiMaskTexels tex = bakeMaskTexels(LofiSpec::named(QStringLiteral("kitchen"))->masks, true);
    struct Probe {
        int x, y;
        bool open;
    };
    const Probe probes[] = {{170, 60, true},  {220, 60, true},  {275, 60, true}, {186, 60, false},
                            {259, 60, false}, {224, 100, false}, {200, 102, true}, {170, 102, false},
                            {170, 20, false}, {100, 60, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(maskAt(tex, 1, p.x, p.y) > 127, p.open) << p.x << "," << p.y;
}

TEST_F(KitchenTest, KettleAndTeaSteamRiseFromTheirPlaces)
{
    KitchenScene s;
    SceneRun run;
    DrawCounter draws;
    run.frames(s, onOf({"kettle", "steam"}), 24 * 2);
    // Two draws per puff: a puff every 0.2 s and every 0.28 s.
    EXPECT_EQ(draws(), 2 * static_cast<int>(s.kettle.p.size() + s.steam.p.size()));
    ASSERT_FALSE(s.kettle.p.empty());
    ASSERT_FALSE(s.steam.p.empty());
    for (const SteamPx::P& p : s.kettle.p) {
        EXPECT_NEAR(p.x, 83, 0.5f + 1e-4);
        EXPECT_EQ(p.y, 87);
    }
    for (const SteamPx::P& p : s.steam.p) {
        EXPECT_EQ(p.x, 254.5f);
        EXPECT_EQ(p.y, 131);
    }
}

TEST_F(KitchenTest, TreeStarAndGarlandAreUnmaskedLights)
{
    KitchenScene s;
    SceneRun run;
    run.frame(s, onOf({"tree", "garland"}));
    ASSERT_GE(run.a.prims.size(), 2u * 28 + 1);
    // The garland's 28 bulbs first (glow and 2 x 2 bulb each), the tree after, its star last.
    EXPECT_TRUE(sameRect(run.a.prims.back(), 21, 79, 8, 8));
    for (const LofiPrim& p : run.a.prims)
        EXPECT_EQ(maskOf(p), 0);
    EXPECT_TRUE(sameRect(run.a.prims[0], 141.1f, 21.7f, 5, 5));
}

} // namespace
