/*
 * Drives an AtticScene at 320 x 180 through Runner and checks its random draws, its flakes and
 * what it emits: snow in sketch n, bulbs and their glows in sketch a. The fixture resets the
 * random stream before each test, so a test can reset it again and replay the draws of the scene's
 * making one by one. Flakes are also moved by hand between frames, to reach the limits of their
 * boxes at once.
 */
#include "SceneTestSupport.h"

#include "lofi/LofiData.h"
#include "scenes/AtticScene.h"

using namespace scenetest;

TEST_F(SceneTest, AtticMakingTakesItsDrawsInOrder)
{
    // The counter has to start before the scene is made, since the making takes the draws: 33 + 16
    // + 546 = 595.
    const DrawCounter draws;
    AtticScene scene;
    // One per bulb, two per star, six per flake.
    EXPECT_EQ(draws(), 33 + 8 * 2 + 91 * 6);
    ASSERT_EQ(scene.bulbs().size(), 33u);
    EXPECT_FLOAT_EQ(scene.bulbs()[0].x, 320 * LofiData::atticBulbs()[0].x);
    EXPECT_FLOAT_EQ(scene.bulbs()[0].y, 180 * LofiData::atticBulbs()[0].y);
    // The first bulb's phase is the stream's first number; the stars follow the bulbs.
    Rnd::reset();
    EXPECT_FLOAT_EQ(scene.bulbs()[0].ph, Rnd::range(0, 6));
    // The check above used up the first bulb's number, so 32 more are skipped to reach the first
    // star.
    for (int i = 1; i < 33; ++i)
        Rnd::unit();
    EXPECT_FLOAT_EQ(scene.stars()[0].ph, Rnd::range(0, 6));
    EXPECT_FLOAT_EQ(scene.stars()[0].sp, Rnd::range(0.8f, 2.0f));
    int sky = 0, side = 0;
    for (const auto& f : scene.flakes())
        (f.b == 0 ? sky : side)++;
    EXPECT_EQ(sky, 75);
    EXPECT_EQ(side, 16);
}

TEST_F(SceneTest, AtticFlakesStayNinetyOneAndReturnAboveTheirOwnWindow)
{
    AtticScene scene;
    Runner r{scene, 320, 180};
    struct Box {
        float x0, x1, y0, y1;
    };
    const Box boxes[] = {{40, 205, -6, 84}, {292, 324, 60, 108}};
    for (std::size_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        // Blown sideways out of its box, it still falls until below the box's bottom.
        auto& f = scene.flakesForTest()[b == 0 ? 0 : 80];
        // Stops the test if the picked flake belongs to the other window, as the limits below
        // would not apply to it.
        ASSERT_EQ(f.b, b);
        f.f.x = boxes[b].x1 + 30;
        f.f.y = boxes[b].y1 - 0.001f;
        f.f.v = 0.5f;
        r.run(1, onOf({"snow"}), 0.001f);
        EXPECT_NEAR(f.f.y, boxes[b].y1 - 0.0005f, 0.001f);
        f.f.y = boxes[b].y1 + 0.01f;
        r.run(1, onOf({"snow"}), 0.001f);
        EXPECT_GE(f.f.y, boxes[b].y0 - 6);
        EXPECT_LE(f.f.y, boxes[b].y0 + 0.01f);
        EXPECT_GE(f.f.x, boxes[b].x0);
        EXPECT_LE(f.f.x, boxes[b].x1 + 0.01f);
        EXPECT_EQ(f.b, b);
    }
    r.run(24 * 60, onOf({"snow"}));
    EXPECT_EQ(scene.flakes().size(), 91u);
    // Every flake drawn each frame, behind the glass: a pixel or a 2 x 2 block.
    EXPECT_EQ(r.n.prims.size(), 91u);
    for (const LofiPrim& p : r.n.prims) {
        EXPECT_EQ(maskOf(p), 1);
        EXPECT_TRUE(p.geo.z == 0.5f || p.geo.z == 1.0f);
        // The left edge must be a whole pixel: a single pixel centred at 50.5 starts at 50, and so
        // does a block centred at 51.
        EXPECT_EQ(p.geo.x - p.geo.z, std::round(p.geo.x - p.geo.z));
    }
}

TEST_F(SceneTest, AtticSnowOffHoldsTheFlakes)
{
    AtticScene scene;
    Runner r{scene, 320, 180};
    r.run(10, onOf({"snow"}));
    // A copy, not a reference, so the later frames cannot change what is compared.
    const auto before = scene.flakes();
    r.run(48, onOf({"stars", "lights", "screen"}));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(scene.flakes()[i].f.x, before[i].f.x);
        EXPECT_EQ(scene.flakes()[i].f.y, before[i].f.y);
    }
    EXPECT_TRUE(r.n.prims.empty());
}

TEST_F(SceneTest, AtticLampTakesOneDrawEveryFrame)
{
    AtticScene scene;
    Runner r{scene, 320, 180};
    const DrawCounter draws;
    r.run(24, onOf({"lamp", "screen", "lights", "stars"}));
    EXPECT_EQ(draws(), 24);
}

TEST_F(SceneTest, AtticFairyLightsGlowAlongTheString)
{
    AtticScene scene;
    Runner r{scene, 320, 180};
    r.run(1, onOf({"lights"}));
    // A glow and a 2 x 2 bulb for each of the 33 lights, in the light sketch.
    ASSERT_EQ(r.a.prims.size(), 66u);
    for (std::size_t i = 0; i < 33; ++i) {
        const Twinkle& b = scene.bulbs()[i];
        const LofiPrim& glow = r.a.prims[2 * i];
        const LofiPrim& bulb = r.a.prims[2 * i + 1];
        // The first frame is at t = 0, so only place and ph count. e stays within 0 to 1; at e =
        // 0.5 the glow is 0.3 * 0.25 + 0.08 = 0.155 and the bulb 0.225.
        const float e = 0.5f + 0.35f * std::sin(-0.09f * b.x) + 0.15f * std::sin(b.ph);
        EXPECT_EQ(kindOf(glow), LofiPrim::glow);
        EXPECT_FLOAT_EQ(glow.geo.z, 6);
        EXPECT_NEAR(glow.color.w, 0.3f * e * e + 0.08f, 1e-5);
        EXPECT_FLOAT_EQ(bulb.geo.x, std::round(b.x - 0.5f) + 1);
        EXPECT_FLOAT_EQ(bulb.geo.z, 1);
        EXPECT_NEAR(bulb.color.w, 0.45f * e, 1e-5);
    }
}
