#include "SceneTestSupport.h"

#include "scenes/VerandaScene.h"

#include <algorithm>

using namespace scenetest;

namespace {

const LofiOn leavesOnly = onOf({"leaves"});

} // namespace

TEST_F(SceneTest, VerandaKeepsSixteenMapleLeaves)
{
    VerandaScene scene;
    Runner r{scene};
    r.run(1, leavesOnly);
    EXPECT_EQ(scene.leaves().size(), 16u);
    EXPECT_EQ(count(r.n, LofiPrim::sprite), 16);
    int replaced = 0;
    for (int frame = 0; frame < 90 * 24; ++frame) {
        r.run(1, leavesOnly);
        ASSERT_EQ(scene.leaves().size(), 16u);
        replaced += 16 - count(r.n, LofiPrim::sprite);
    }
    // Leaves land within seconds and are replaced at once.
    EXPECT_GT(replaced, 16);
    for (const LofiPrim& p : r.n.prims) {
        const int cell = static_cast<int>(p.par.x);
        EXPECT_NE(std::find(VerandaScene::maples.begin(), VerandaScene::maples.end(), cell), VerandaScene::maples.end());
        // Inside the fall zone, right of where leaves blow away.
        EXPECT_GE(p.geo.x, 0.36f * 1440);
        EXPECT_LE(p.geo.y, 0.86f * 810);
    }
}

TEST_F(SceneTest, VerandaLeafFadesInAndOutAboveTheFloor)
{
    VerandaScene scene;
    Runner r{scene};
    r.run(1, leavesOnly);
    struct Case {
        float yFraction;
        float age;
        float alpha;
    };
    // 0.95 x min(1, 1.5 age, distance to the floor over 0.05 H).
    for (Case c : {Case{0.5f, 1, 0.95f}, Case{0.83f, 1, 0.57f}, Case{0.83f, 0.2f, 0.285f}, Case{0.5f, 0.4f, 0.57f},
                   Case{0.86f, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.yFraction) + " " + std::to_string(c.age));
        auto& l = scene.leavesForTest()[0];
        l.x = 0.6f * 1440;
        l.y = c.yFraction * 810;
        l.age = c.age;
        r.run(1, leavesOnly, 0);  // nothing moves
        if (c.alpha == 0) {
            EXPECT_EQ(count(r.n, LofiPrim::sprite), 15);
            continue;
        }
        ASSERT_EQ(count(r.n, LofiPrim::sprite), 16);
        EXPECT_NEAR(r.n.prims[0].color.w, c.alpha, 1e-5);
    }
}

TEST_F(SceneTest, VerandaLeafThatLandsIsReplacedHighUpAndUndrawn)
{
    VerandaScene scene;
    Runner r{scene};
    r.run(1, leavesOnly);
    auto& l = scene.leavesForTest()[3];
    l.y = 0.9f * 810;
    r.run(1, leavesOnly);
    EXPECT_EQ(count(r.n, LofiPrim::sprite), 15);
    const auto& fresh = scene.leaves()[3];
    EXPECT_EQ(fresh.age, 0);
    EXPECT_GE(fresh.y, 0.08f * 810);
    EXPECT_LE(fresh.y, 0.32f * 810);
    // Blown out at the left edge of the scene: the same.
    scene.leavesForTest()[5].x = 0.3f * 1440;
    r.run(1, leavesOnly);
    EXPECT_EQ(count(r.n, LofiPrim::sprite), 15);
    EXPECT_EQ(scene.leaves()[5].age, 0);
}

TEST_F(SceneTest, VerandaStripHeightsFollowThePaintingHeight)
{
    struct Case {
        float H;
        float st;
    };
    for (Case c : {Case{800, 2}, Case{1000, 3}, Case{1400, 4}}) {
        SCOPED_TRACE(c.H);
        VerandaScene scene;
        Runner r{scene, c.H * 16 / 9, c.H};
        r.run(1, onOf({"pond", "chime"}));
        int pond = 0, chime = 0;
        for (const LofiPrim& p : r.n.prims) {
            if (kindOf(p) != LofiPrim::strip)
                continue;
            EXPECT_FLOAT_EQ(p.geo.w, c.st / 2);
            (maskOf(p) == 1 ? pond : chime)++;
            // The pond's rows show 60% of the shifted painting, the bell's all of it.
            EXPECT_FLOAT_EQ(p.color.w, maskOf(p) == 1 ? 0.6f : 1.0f);
        }
        const float yTop = std::round(0.6301f * c.H), yBot = std::round(0.7553f * c.H);
        EXPECT_EQ(pond, static_cast<int>(std::ceil((yBot - yTop) / c.st)));
        EXPECT_GT(chime, 0);
        EXPECT_EQ(r.n.alpha, 1);
    }
}

TEST_F(SceneTest, VerandaBellStripRowsAtThousandPixels)
{
    VerandaScene scene;
    Runner r{scene, 1600, 1000};
    r.t = 0.9f;  // a swing well away from rest
    r.run(1, onOf({"chime"}));
    std::vector<LofiPrim> rows;
    for (const LofiPrim& p : r.n.prims)
        if (kindOf(p) == LofiPrim::strip)
            rows.push_back(p);
    // Rows 223, 226, ... 337, three pixels high.
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_FLOAT_EQ(rows.front().geo.y, 223 + 1.5f);
    EXPECT_FLOAT_EQ(rows.back().geo.y, 337 + 1.5f);
    const float s = 1600.0f / 1440;
    const float swing = 0.7f * std::sin(1.7f * 0.9f) + 0.3f * std::sin(2.9f * 0.9f + 1);
    for (const LofiPrim& p : rows) {
        EXPECT_EQ(maskOf(p), 2);
        const float y = p.geo.y - 1.5f;
        const float k = (y - 223) / 117;
        EXPECT_NEAR(p.par.x, swing * k * k * 3.5f * s, 1e-3);
        EXPECT_NEAR(p.geo.x, 0.69f * 1600 + p.par.x + 0.028f * 1600, 1e-3);
    }
    // Still where it hangs, swinging most at its free end.
    EXPECT_NEAR(rows.front().par.x, 0, 1e-6);
    EXPECT_GT(std::fabs(rows.back().par.x), 0.9f * std::fabs(swing) * 3.5f * s);
}

TEST_F(SceneTest, VerandaRingsSpreadAndFadeOnThePond)
{
    VerandaScene scene;
    Runner r{scene};
    // The first ring one second after the pond is on.
    r.run(23, onOf({"pond"}));
    EXPECT_TRUE(scene.rings().empty());
    r.run(3, onOf({"pond"}));
    ASSERT_EQ(scene.rings().size(), 1u);
    EXPECT_TRUE(inPoly(VerandaScene::pond(), scene.rings()[0].x, scene.rings()[0].y));
    const float life = scene.rings()[0].life;
    EXPECT_GE(life, 1.6f);
    EXPECT_LE(life, 2.6f);
    EXPECT_GE(scene.ringTimer(), 0.6f - 3 * dt24);

    // Its outline grows from 2 s to 28 s and fades from 0.35; it is gone once its age reaches its life.
    float lastR = 0;
    bool seen = true;
    while (seen) {
        r.run(1, onOf({"pond"}));
        seen = false;
        for (const LofiPrim& p : r.n.prims) {
            if (kindOf(p) != LofiPrim::ellipse)
                continue;
            if (std::fabs(p.geo.x - scene.rings().front().x * 1440) > 0.01f)
                continue;
            seen = true;
            const float k = scene.rings().front().t / life;
            EXPECT_EQ(maskOf(p), 1);
            EXPECT_FLOAT_EQ(p.geo.z, (2 + 26 * k));
            EXPECT_FLOAT_EQ(p.geo.w, 0.32f * p.geo.z);
            EXPECT_FLOAT_EQ(p.par.x, 1.1f);
            EXPECT_NEAR(p.color.w, 0.35f * (1 - k), 1e-5);
            EXPECT_GT(p.geo.z, lastR);
            lastR = p.geo.z;
        }
        if (!seen || scene.rings().empty())
            break;
    }
    EXPECT_GT(lastR, 20);
    EXPECT_LE(lastR, 28);
}

TEST_F(SceneTest, VerandaSunMotesAndSteamGoWhereTheyBelong)
{
    VerandaScene scene;
    Runner r{scene};
    r.run(48, onOf({"light", "motes", "steam"}));
    ASSERT_FALSE(r.a.prims.empty());
    const LofiPrim& sun = r.a.prims[0];
    EXPECT_EQ(kindOf(sun), LofiPrim::glow);
    EXPECT_FLOAT_EQ(sun.geo.x, 0.8f * 1440);
    EXPECT_FLOAT_EQ(sun.geo.z, 0.32f * 1440);
    // Thirty motes after the sun, in the light sketch; steam puffs rise from the cup.
    EXPECT_EQ(count(r.a, LofiPrim::ellipse), 30);
    ASSERT_GT(count(r.n, LofiPrim::sprite), 0);
    for (const LofiPrim& p : r.n.prims) {
        EXPECT_NEAR(p.geo.x, 0.284f * 1440, 15);
        EXPECT_LE(p.geo.y, 0.8f * 810);
    }
}
