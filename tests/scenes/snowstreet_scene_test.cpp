#include "SceneTestSupport.h"

#include "scenes/SnowStreetScene.h"

using namespace scenetest;

namespace {

const LofiOn vendingOnly = onOf({"vending"});

} // namespace

TEST_F(SceneTest, SnowStreetFlakeCountFollowsTheWidth)
{
    struct Case {
        float W;
        std::size_t flakes;
    };
    // Never fewer than at 1440 pixels.
    for (Case c : {Case{1440, 330}, Case{720, 330}, Case{2880, 660}, Case{2160, 495}, Case{0, 330}}) {
        SCOPED_TRACE(c.W);
        SnowStreetScene scene;
        Runner r{scene, c.W, c.W * 9 / 16};
        r.run(1, onOf({"snow"}));
        EXPECT_EQ(scene.snow().size(), c.flakes);
        r.run(24 * 20, onOf({"snow"}));
        EXPECT_EQ(scene.snow().size(), c.flakes);
    }
}

TEST_F(SceneTest, SnowStreetFlakesWrapAtTheLeftAndComeBackAtTheTop)
{
    SnowStreetScene scene;
    Runner r{scene};
    r.run(1, onOf({"snow"}));
    auto& f = scene.snowForTest()[0];
    f.x = -25;
    f.y = 300;
    r.run(1, onOf({"snow"}), 0.001f);
    EXPECT_NEAR(scene.snow()[0].x, -25 + 1440 + 40, 0.1f);

    auto& g = scene.snowForTest()[1];
    g.y = 810 + 11;
    r.run(1, onOf({"snow"}), 0.001f);
    // Just above the picture, anywhere across it (and wrapped at once when it lands far left).
    EXPECT_LE(scene.snow()[1].y, -5 + 0.1f);
    EXPECT_GE(scene.snow()[1].y, -40.1f);
    EXPECT_GE(scene.snow()[1].x, -0.05f * 1440 - 0.1f);
    EXPECT_LE(scene.snow()[1].x, 1.05f * 1440 + 0.1f);
}

TEST_F(SceneTest, SnowStreetFlakesCatchTheLampOnlyInsideTheCone)
{
    for (bool lamp : {true, false}) {
        SCOPED_TRACE(lamp);
        SnowStreetScene scene;
        Runner r{scene};
        const LofiOn on = lamp ? onOf({"snow", "lamp"}) : onOf({"snow"});
        r.run(1, on);
        for (auto& f : scene.snowForTest()) {
            f.x = 2000;  // far outside the cone and the picture
            f.y = 400;
            f.v = 0;
            f.sw = 0;
        }
        auto& inside = scene.snowForTest()[0];
        inside.x = 0.62f * 1440;
        inside.y = 0.45f * 810;
        inside.al = 0.0005f;  // too faint to draw its own blob
        r.run(1, on, 0);
        int lit = 0;
        for (const LofiPrim& p : r.a.prims) {
            if (kindOf(p) != LofiPrim::sprite)
                continue;
            ++lit;
            EXPECT_FLOAT_EQ(p.geo.x, inside.x);
            EXPECT_FLOAT_EQ(p.geo.z, 3.68f * inside.r);
            EXPECT_FLOAT_EQ(p.color.w, 0.8f);
            EXPECT_FLOAT_EQ(p.par.x, -1);
        }
        EXPECT_EQ(lit, lamp ? 1 : 0);
        // Its own blob was left out, the others drawn.
        EXPECT_EQ(count(r.n, LofiPrim::sprite), static_cast<int>(scene.snow().size()) - 1);
    }
}

TEST_F(SceneTest, SnowStreetVendingStutterRaisesZapAndEndsLit)
{
    SnowStreetScene scene;
    Runner r{scene};
    scene.vendForTest().next = 0.01f;
    r.run(1, vendingOnly);
    // The stutter starts and, with no toggle time left, the light goes out at once.
    const float burst = scene.vend().burst + dt24;
    EXPECT_GE(burst, 0.4f);
    EXPECT_LE(burst, 1.0f);
    EXPECT_GE(scene.vend().next, 25);
    EXPECT_TRUE(scene.flags->zap);
    EXPECT_TRUE(scene.vend().off);
    ASSERT_EQ(r.n.prims.size(), 1u);
    EXPECT_FLOAT_EQ(r.n.prims[0].geo.x, (0.305f + 0.03f) * 1440);
    EXPECT_FLOAT_EQ(r.n.prims[0].color.w, 0.35f);
    EXPECT_TRUE(r.a.prims.empty());

    int frames = 1, toggles = 0;
    bool off = true;
    while (scene.vend().burst > 0) {
        r.run(1, vendingOnly);
        ++frames;
        EXPECT_TRUE(scene.flags->zap);  // every frame of the stutter, the last included
        toggles += scene.vend().off != off;
        off = scene.vend().off;
        ASSERT_LT(frames, 30);
    }
    EXPECT_GE(toggles, 2);
    EXPECT_FALSE(scene.vend().off);
    EXPECT_EQ(r.a.prims.size(), 1u);  // lit again
    r.run(1, vendingOnly);
    EXPECT_FALSE(scene.flags->zap);
    EXPECT_FALSE(scene.vend().off);
}

TEST_F(SceneTest, SnowStreetVendingOffClearsZapAndHoldsTheStutter)
{
    SnowStreetScene scene;
    Runner r{scene};
    scene.vendForTest().next = 0.01f;
    r.run(3, vendingOnly);
    ASSERT_TRUE(scene.flags->zap);
    const auto held = scene.vend();
    const DrawCounter draws;
    r.run(24, onOf({"snow", "lamp"}));
    EXPECT_FALSE(scene.flags->zap);
    EXPECT_EQ(scene.vend().burst, held.burst);
    EXPECT_EQ(scene.vend().tog, held.tog);
    EXPECT_EQ(scene.vend().off, held.off);
    EXPECT_GT(draws(), 0);
    r.run(1, vendingOnly);
    EXPECT_TRUE(scene.flags->zap);
    EXPECT_FLOAT_EQ(scene.vend().burst, held.burst - dt24);
}

TEST_F(SceneTest, SnowStreetEndingStutterKeepsItsToggleTime)
{
    SnowStreetScene scene;
    Runner r{scene};
    auto& v = scene.vendForTest();
    v.next = 30;
    v.burst = 0.02f;
    v.tog = 0.5f;
    v.off = true;
    r.run(1, vendingOnly);
    EXPECT_TRUE(scene.flags->zap);
    EXPECT_FALSE(scene.vend().off);
    EXPECT_FLOAT_EQ(scene.vend().tog, 0.5f - dt24);
}

TEST_F(SceneTest, SnowStreetRoofSlideMakesFourteenClumpsOncePerFrame)
{
    SnowStreetScene scene;
    Runner r{scene};
    // The first slide comes 5 to 10 seconds in.
    int frames = 0;
    while (scene.clumps().empty()) {
        r.run(1, onOf({"roofs"}), 0.05f);
        ASSERT_LE(++frames, 201);
    }
    EXPECT_GE(frames, 100);
    ASSERT_EQ(scene.clumps().size(), 14u);
    EXPECT_GE(scene.slideTimer(), 7 - 0.05f);
    // From one roof edge, falling faster as they go, fading out over their life.
    float roofY = -1;
    for (Vec2 e : SnowStreetScene::roofs())
        if (std::fabs(e.y * 810 - scene.clumps()[0].y) < 3)
            roofY = e.y * 810;
    ASSERT_GT(roofY, 0);
    for (const auto& c : scene.clumps()) {
        EXPECT_NEAR(c.y, roofY, 3);  // one frame's fall below the edge
        EXPECT_GE(c.life, 1);
        EXPECT_LE(c.life, 1.8f);
    }
    EXPECT_EQ(count(r.n, LofiPrim::sprite), 14);

    // A frame far longer than any slide interval still starts only one: 2 draws, then 5 per clump.
    SnowStreetScene other;
    Runner lone{other};
    const DrawCounter draws;
    lone.run(1, onOf({"roofs"}), 40);
    EXPECT_EQ(draws(), 2 + 14 * 5);
}

TEST_F(SceneTest, SnowStreetLanternTakesOneDrawEveryFrame)
{
    for (float W : {1440.0f, 0.0f}) {
        SnowStreetScene scene;
        Runner r{scene, W, 810};
        const DrawCounter draws;
        r.run(24, onOf({"lantern", "windows", "lamp"}));
        EXPECT_EQ(draws(), 24);
    }
    SnowStreetScene scene;
    Runner r{scene};
    r.run(1, onOf({"windows", "lantern", "lamp"}));
    // Ten windows, the lantern, the cone trimmed by its mask, the lamp head.
    ASSERT_EQ(r.a.prims.size(), 13u);
    EXPECT_EQ(maskOf(r.a.prims[11]), 1);
    EXPECT_EQ(kindOf(r.a.prims[11]), LofiPrim::rect);
    EXPECT_FLOAT_EQ(r.a.prims[11].geo.x, (0.55f + 0.075f) * 1440);
    EXPECT_EQ(maskOf(r.a.prims[12]), 0);
    EXPECT_FLOAT_EQ(r.a.prims[10].geo.x, 0.063f * 1440);
}
