/*
 * Runs an AuroraScene at 320 x 180 with chosen effects on and checks the frame left in the two
 * sketches: flames and flakes in n, curtains, screen, stars and the fire's light in a. A check
 * after a run of many frames sees the last one only, so tests that must see every frame step one
 * at a time. Flame heights are also checked directly, with the random number passed in, and a
 * flake is placed by hand to reach its limits at once.
 */
#include "SceneTestSupport.h"

#include "lofi/LofiData.h"
#include "scenes/AuroraScene.h"

using namespace scenetest;

namespace {

const LofiOn fireOnly = onOf({"fire"});

} // namespace

TEST_F(SceneTest, AuroraFireOnFollowsTheFireEffectFromTheFirstFrame)
{
    AuroraScene scene;
    Runner r{scene, 320, 180};
    r.run(1, onOf({"aurora", "snow", "stars", "kettle", "steam", "screen"}));
    EXPECT_FALSE(scene.flags->fireOn);
    // Flames stand in columns 208 to 229, between y 123 and 136, so nothing in n may be centred
    // there while the fire is off.
    for (const LofiPrim& p : r.n.prims)
        ASSERT_FALSE(p.geo.x > 208 && p.geo.x < 230 && p.geo.y > 122 && p.geo.y < 136) << "a flame while off";
    r.run(1, fireOnly);
    EXPECT_TRUE(scene.flags->fireOn);
    // At full height at once: 22 columns of up to four bands, then the two glows of its light.
    EXPECT_GE(r.n.prims.size(), 22u);
    EXPECT_EQ(r.a.prims.size(), 2u);
    r.run(1, LofiOn{});
    EXPECT_FALSE(scene.flags->fireOn);
}

TEST_F(SceneTest, AuroraFlameColumnsStandOnTheHearthInTheirBands)
{
    // The edge column has no envelope: one pixel in the second band's colour, whatever u is.
    for (float u : {0.0f, 0.3f, 0.75f, 0.9999f})
        EXPECT_EQ(AuroraScene::flameHeight(208, 1.0f, u), 1) << u;
    for (int i = 208; i < 230; ++i)
        for (float t = 0; t < 10; t += 0.37f)
            for (float u : {0.0f, 0.5f, 0.9999f}) {
                const int h = AuroraScene::flameHeight(i, t, u);
                ASSERT_GE(h, 1);
                ASSERT_LE(h, 13);
            }

    AuroraScene scene;
    Runner r{scene, 320, 180};
    const DrawCounter draws;
    r.run(1, fireOnly);
    // One draw per column, then one for the light.
    EXPECT_EQ(draws(), 23);
    // Points into r.n.prims, so it is good only until the next run resets that sketch.
    std::vector<const LofiPrim*> edge;
    for (const LofiPrim& p : r.n.prims) {
        EXPECT_EQ(kindOf(p), LofiPrim::rect);
        EXPECT_FLOAT_EQ(p.geo.z, 0.5f);
        EXPECT_FLOAT_EQ(p.color.w, 0.92f);
        // Centre plus half-height is the lower edge: flames go no lower than 136 and, being at
        // most 13 pixels high, no higher than 123.
        EXPECT_LE(p.geo.y + p.geo.w, 136);
        EXPECT_GE(p.geo.y - p.geo.w, 136 - 13);
        if (p.geo.x == 208.5f)
            edge.push_back(&p);
    }
    // A height of 1 leaves room for a single band, which fills the row from 135 to 136.
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_FLOAT_EQ(edge[0]->geo.y, 135.5f);
    EXPECT_FLOAT_EQ(edge[0]->color.x, 1);
    EXPECT_FLOAT_EQ(edge[0]->color.y, 200.0f / 255);
    EXPECT_FLOAT_EQ(edge[0]->color.z, 71.0f / 255);
}

TEST_F(SceneTest, AuroraCurtainsAndWideGlowAreAlwaysDrawn)
{
    AuroraScene scene;
    Runner r{scene, 320, 180};
    for (int second = 0; second < 30; ++second) {
        r.run(24, onOf({"aurora"}));
        // 155 curtain strips, centred from 12.5 to 166.5, and then one glow make 156.
        ASSERT_EQ(r.a.prims.size(), 156u);
        for (int i = 0; i < 155; ++i) {
            const LofiPrim& p = r.a.prims[static_cast<std::size_t>(i)];
            ASSERT_EQ(maskOf(p), 2);
            ASSERT_FLOAT_EQ(p.geo.x, 12.5f + static_cast<float>(i));
            ASSERT_FLOAT_EQ(p.geo.y, 40);
            ASSERT_FLOAT_EQ(p.geo.w, 40);
            ASSERT_GE(p.color.w, 0.02f - 1e-6f);
            ASSERT_LE(p.color.w, 0.28f + 1e-6f);
        }
        const LofiPrim& glow = r.a.prims.back();
        EXPECT_EQ(kindOf(glow), LofiPrim::glow);
        EXPECT_EQ(maskOf(glow), 1);
        EXPECT_GE(glow.color.w, 0.0055f - 1e-6f);
    }
}

TEST_F(SceneTest, AuroraScreenNeverGoesOut)
{
    AuroraScene scene;
    Runner r{scene, 320, 180};
    for (int frame = 0; frame < 24 * 20; ++frame) {
        // One frame per call, so all 480 frames are checked.
        r.run(1, onOf({"screen"}));
        ASSERT_EQ(r.a.prims.size(), 1u);
        ASSERT_GE(r.a.prims[0].color.w, 0.035f - 1e-6f);
        ASSERT_LE(r.a.prims[0].color.w, 0.065f + 1e-6f);
    }
}

TEST_F(SceneTest, AuroraFlakesStayEightyFiveAndReturnAboveThePicture)
{
    const DrawCounter made;
    AuroraScene scene;
    EXPECT_EQ(made(), 12 * 2 + 85 * 6);
    Runner r{scene, 320, 180};
    auto& f = scene.flakesForTest()[7];
    f.x = 250;  // drifted out of the window: hidden by the mask, still falling
    f.y = 141.99f;
    f.v = 1;
    r.run(1, onOf({"snow"}), 0.001f);
    EXPECT_NEAR(scene.flakes()[7].y, 141.991f, 1e-3);
    // Now past the bottom, as 141.991 was not, so this frame brings the flake back above the
    // picture with x between 8 and 178.
    f.y = 142.5f;
    r.run(1, onOf({"snow"}), 0.001f);
    EXPECT_GE(scene.flakes()[7].y, -8);
    EXPECT_LE(scene.flakes()[7].y, -1 + 0.01f);
    EXPECT_GE(scene.flakes()[7].x, 8 - 0.01f);
    EXPECT_LE(scene.flakes()[7].x, 178);
    r.run(24 * 60, onOf({"snow"}));
    EXPECT_EQ(scene.flakes().size(), 85u);
    EXPECT_EQ(r.n.prims.size(), 85u);
    for (const LofiPrim& p : r.n.prims)
        EXPECT_EQ(maskOf(p), 1);
}

TEST_F(SceneTest, AuroraStarsShareOneCentreAndTwinkle)
{
    AuroraScene scene;
    Runner r{scene, 320, 180};
    int flares = 0;
    for (int frame = 0; frame < 24 * 20; ++frame) {
        r.run(1, onOf({"stars"}));
        // Each flare is a pixel followed by its glow; with an odd count the loop would read past
        // the end at i + 1.
        ASSERT_EQ(r.a.prims.size() % 2, 0u);
        for (std::size_t i = 0; i < r.a.prims.size(); i += 2) {
            const LofiPrim& px = r.a.prims[i];
            const LofiPrim& glow = r.a.prims[i + 1];
            EXPECT_EQ(kindOf(px), LofiPrim::rect);
            EXPECT_EQ(kindOf(glow), LofiPrim::glow);
            EXPECT_FLOAT_EQ(px.geo.x, glow.geo.x);
            EXPECT_FLOAT_EQ(px.geo.y, glow.geo.y);
            // The twinkle's strength cancels out in the ratio, so it is 0.25 / 0.7, about 0.357,
            // however bright the star is.
            EXPECT_NEAR(glow.color.w / px.color.w, 0.25f / 0.7f, 1e-5);
        }
        flares += static_cast<int>(r.a.prims.size() / 2);
    }
    // Dark most of the time: well under half of the star-frames flare.
    EXPECT_GT(flares, 0);
    // 12 stars over 480 frames give 5760 star-frames, so the limit is 2880 flares.
    EXPECT_LT(flares, 12 * 24 * 20 / 2);
}
