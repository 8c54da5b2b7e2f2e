// The ramen bar's script: its making, the lanterns' one draw each, the lights that never go
// out, the signs' flag and the reflections of the street.
#include "scenes/RamenScene.h"

#include "PixelSceneTestSupport.h"
#include "lofi/LofiData.h"

using namespace scenetest;

namespace {

using Ramen = KitTest;

// The total pins two draws for each of the 4 signs and one for each of the 3 lanterns and 10
// bulbs, 21 in all. An extra or missing draw would shift every later number of the stream.
TEST_F(Ramen, MakingDrawsSignsLanternsAndBulbsInOrder)
{
    const DrawCounter draws;
    RamenScene s;
    EXPECT_EQ(draws(), 4 * 2 + 3 + 10);
    EXPECT_EQ(s.flags->values(), LofiFlags::Values{});

    // Rewinding the stream replays what the constructor drew first. The values match only while
    // the signs are made before the lanterns and bulbs, and each sign takes next before ph.
    Rnd::reset();
    const float firstNext = Rnd::range(2, 9);
    const float firstPh = Rnd::range(0, 6);
    EXPECT_FLOAT_EQ(s.signs[0].next, firstNext);
    EXPECT_FLOAT_EQ(s.signs[0].ph, firstPh);
    ASSERT_EQ(s.signs.size(), 4u);
    EXPECT_EQ(s.signs[2].x0, 265);
    EXPECT_EQ(s.signs[2].y1, 100);

    ASSERT_EQ(s.lanterns.size(), 3u);
    EXPECT_FLOAT_EQ(s.lanterns[0].x, 36.8f);
    EXPECT_FLOAT_EQ(s.lanterns[0].r, 18);
    EXPECT_FLOAT_EQ(s.lanterns[2].y, 44.8f);
    EXPECT_FLOAT_EQ(s.lanterns[2].r, 11);

    ASSERT_EQ(s.bulbs.size(), LofiData::ramenBulbs().size());
    ASSERT_EQ(s.bulbs.size(), 10u);
    // Fractions of the picture, not rounded.
    EXPECT_FLOAT_EQ(s.bulbs[0].x, 320 * 0.1746f);
    // 180 * 0.0753 is 13.554; snapping to the art grid would give 14 and fail here.
    EXPECT_FLOAT_EQ(s.bulbs[0].y, 180 * 0.0753f);
    for (const Twinkle& b : s.bulbs) {
        EXPECT_GE(b.ph, 0);
        EXPECT_LE(b.ph, 6);
        EXPECT_EQ(b.sp, 0);
    }
}

TEST_F(Ramen, EachLanternTakesOneDrawAFrameAndFlickersWithinItsRange)
{
    RamenScene s;
    Frames f;
    const LofiOn on = onOf({"lanterns"});
    for (int i = 0; i < 100; ++i) {
        // Counting starts afresh in each frame, so a frame with two draws cannot make up for one
        // with four.
        const DrawCounter draws;
        f.step(s, on);
        ASSERT_EQ(draws(), 3);
        ASSERT_EQ(f.a.prims.size(), 3u);  // never below zero: 0.12 - 0.05 - 0.01 > 0
        // With no glow dropped for being too faint, the k-th glow belongs to the k-th lantern. The
        // first has r 18, so its glow reaches 1.6 * 18 = 28.8.
        for (std::size_t k = 0; k < 3; ++k) {
            const LofiPrim& g = f.a.prims[k];
            EXPECT_EQ(kindOf(g), LofiPrim::glow);
            EXPECT_FLOAT_EQ(g.geo.x, s.lanterns[k].x);
            EXPECT_FLOAT_EQ(g.geo.z, 1.6f * s.lanterns[k].r);
            EXPECT_GE(g.color.w, 0.06f - 1e-6f);
            EXPECT_LE(g.color.w, 0.18f + 1e-6f);
        }
    }
    EXPECT_TRUE(f.n.prims.empty());
}

TEST_F(Ramen, LightsNeverGoOutAndDrawNothingRandom)
{
    RamenScene s;
    Frames f;
    float least = 1, most = 0;
    // Counting begins after the scene is made, which leaves out the constructor's own draws.
    const DrawCounter draws;
    for (int i = 0; i < 24 * 10; ++i) {
        f.step(s, onOf({"lights"}));
        ASSERT_EQ(f.a.prims.size(), 10u);
        for (const LofiPrim& g : f.a.prims) {
            EXPECT_FLOAT_EQ(g.geo.z, 5);
            least = std::min(least, g.color.w);
            most = std::max(most, g.color.w);
        }
    }
    EXPECT_EQ(draws(), 0);
    // The outer bounds hold the twinkle to 0.1 to 0.35; the inner ones make it come near both
    // ends, so a constant brightness would fail.
    EXPECT_GE(least, 0.1f - 1e-6f);
    EXPECT_LT(least, 0.11f);
    EXPECT_GT(most, 0.3f);
    EXPECT_LE(most, 0.35f + 1e-6f);
}

TEST_F(Ramen, NeonOffKeepsZapDownAndTheSignsStill)
{
    RamenScene s;
    // Values set by hand show whether the signs are stepped: burst must still be exactly 0.5 after
    // 24 frames without neon.
    for (Sign& g : s.signs) {
        g.burst = 0.5f;
        g.off = true;
    }
    // Raised beforehand, the flag can be down afterwards only if the scene itself lowers it.
    s.flags->zap = true;
    Frames f;
    f.run(s, onOf({"steam", "pots", "lanterns", "lights", "rain", "puddles"}), 24);
    EXPECT_FALSE(s.flags->zap);
    for (const Sign& g : s.signs)
        EXPECT_EQ(g.burst, 0.5f);
    // No dark veil over a sign and no sign glow: every glow is a lantern or a bulb.
    for (const LofiPrim& p : f.n.prims)
        EXPECT_FALSE(kindOf(p) == LofiPrim::rect && p.color.x == rgb(14, 12, 32).x && p.geo.z > 1);
    // 3 lanterns and 10 bulbs; a single sign glow would make it 14.
    EXPECT_EQ(f.a.prims.size(), 13u);

    f.step(s, onOf({"neon"}));
    EXPECT_TRUE(s.flags->zap);
}

TEST_F(Ramen, StreetAndRainDrawUnderTheirMasks)
{
    RamenScene s;
    Frames f;
    for (int i = 0; i < 48; ++i) {
        f.step(s, onOf({"puddles"}));
        for (const LofiPrim& p : f.n.prims)
            EXPECT_EQ(maskOf(p), 2);
        for (const LofiPrim& p : f.n.prims)
            if (kindOf(p) == LofiPrim::strip) {
                // Strips are placed by their centre, so 100.5 to 157.5 means pixel rows 100 to
                // 157.
                EXPECT_GE(p.geo.y, 100.5f);
                EXPECT_LE(p.geo.y, 157.5f);
            }
    }
    // Without a strip the row checks above would pass on nothing. This looks at the last frame's
    // sketch.
    EXPECT_GT(count(f.n, LofiPrim::strip), 0);
    f.run(s, onOf({"rain"}), 24);
    EXPECT_EQ(s.rain.st.size(), 80u);
    for (const LofiPrim& p : f.n.prims)
        EXPECT_EQ(maskOf(p), 1);
}

TEST_F(Ramen, SteamRisesFromTheBowlAndThePots)
{
    RamenScene s;
    Frames f;
    f.run(s, onOf({"steam"}), 24);
    EXPECT_FALSE(s.bowl.p.empty());
    EXPECT_TRUE(s.pot1.p.empty());
    // The steam and the pots are separate effects: pot1 stays empty until its own is switched on,
    // although the bowl has been steaming.
    f.run(s, onOf({"pots"}), 24);
    EXPECT_FALSE(s.pot1.p.empty());
    EXPECT_FALSE(s.pot2.p.empty());
    for (const auto& p : s.pot1.p)
        EXPECT_NEAR(p.x, 82.6f, 5.001f);
    for (const auto& p : s.bowl.p)
        EXPECT_NEAR(p.x, 106, 11.001f);
}

} // namespace
