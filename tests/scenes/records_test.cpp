// The record shop's script: its making, the record's sheen and label, the lamp's and the
// lights' draws, the signs' flag and the glass the street effects are seen through.
#include "scenes/RecordsScene.h"

#include "PixelSceneTestSupport.h"

using namespace scenetest;

namespace {

using Records = KitTest;

// One draw for each of the 43 bulbs, then two for each of the 6 signs. The bulbs come first here,
// so the first number after a reset must be bulb 0's phase.
TEST_F(Records, MakingDrawsBulbsThenSigns)
{
    const DrawCounter draws;
    RecordsScene s;
    EXPECT_EQ(draws(), 43 + 12);
    EXPECT_EQ(s.flags->values(), LofiFlags::Values{});
    ASSERT_EQ(s.bulbs.size(), 43u);
    EXPECT_FLOAT_EQ(s.bulbs[42].x, 255.8f);
    EXPECT_FLOAT_EQ(s.bulbs[42].y, 0.8f);
    Rnd::reset();
    EXPECT_FLOAT_EQ(s.bulbs[0].ph, 6 * Rnd::unit());
    ASSERT_EQ(s.signs.size(), 6u);
    EXPECT_EQ(s.signs[5].x0, 163);
    EXPECT_EQ(s.signs[5].col, rgb(255, 160, 70));
    for (const Sign& g : s.signs) {
        EXPECT_GE(g.next, 2);
        EXPECT_LE(g.next, 9);
        EXPECT_FALSE(g.off);
    }
}

TEST_F(Records, AtTimeZeroTheSheenPointsSidewaysAndTheLabelMarkRight)
{
    RecordsScene s;
    Frames f;
    f.step(s, onOf({"record"}));
    ASSERT_EQ(f.a.prims.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const LofiPrim& p = f.a.prims[static_cast<std::size_t>(i)];
        // Eight dots an arm, from 0.42 to 0.91 of the radius 19. i % 8 gives both arms the same
        // distances: dots 0 and 8 lie 7.98 px either side of 112. Rounding picks the pixel and the
        // added 0.5 its centre, so 119.98 becomes 120.5.
        const float k = 0.42f + 0.07f * float(i % 8);
        const float side = i < 8 ? 1.0f : -1.0f;  // right arm first, then left
        EXPECT_EQ(maskOf(p), 2);
        EXPECT_FLOAT_EQ(p.geo.x, std::round(112 + side * k * 19) + 0.5f) << i;
        EXPECT_FLOAT_EQ(p.geo.y, 111.5f) << i;
        EXPECT_FLOAT_EQ(p.geo.z, 0.5f);
        EXPECT_FLOAT_EQ(p.color.w, 0.22f);
    }
    EXPECT_FLOAT_EQ(f.a.prims[0].geo.x, 120.5f);   // 112 + 7.98
    EXPECT_FLOAT_EQ(f.a.prims[7].geo.x, 129.5f);   // 112 + 17.29
    EXPECT_FLOAT_EQ(f.a.prims[8].geo.x, 104.5f);   // 112 - 7.98
    // The sheen is drawn under mask 2, which must be put back, or whatever is drawn next into this
    // sketch would be clipped too.
    EXPECT_EQ(f.a.mask, 0);
    // The label's mark, unmasked, 3 px right of the centre.
    ASSERT_EQ(f.n.prims.size(), 1u);
    EXPECT_EQ(maskOf(f.n.prims[0]), 0);
    EXPECT_FLOAT_EQ(f.n.prims[0].geo.x, 115.5f);
    EXPECT_FLOAT_EQ(f.n.prims[0].geo.y, 111.5f);
    EXPECT_FLOAT_EQ(f.n.prims[0].color.w, 0.9f);
}

TEST_F(Records, TheRecordTurnsAt33AThirdAndRepeatsAcrossTheHour)
{
    RecordsScene s;
    // Calls frame directly to choose any time, with new sketches so that the first prim in n is
    // the mark. One scene serves all calls, so the angle has to follow from t and not from the
    // number of frames drawn.
    auto mark = [&](float t) {
        Sketch n, a;
        s.frame(n, a, 320, 180, t, frameDt, onOf({"record"}));
        return std::pair{n.prims.at(0).geo.x, n.prims.at(0).geo.y};
    };
    // A quarter turn after 0.45 s puts the mark below the centre, half a turn on its left.
    EXPECT_EQ(mark(0.25f / 0.555f), std::pair(112.5f, 112.5f));
    // 0.555 turns a second is 33.3 a minute, so half a turn takes about 0.9 s. The mark goes from
    // 3 px right of column 112 to 3 px left, back on the row it had at time zero.
    EXPECT_EQ(mark(0.5f / 0.555f), std::pair(109.5f, 111.5f));
    // One turn later it is back.
    EXPECT_EQ(mark(0.2f), mark(0.2f + 1 / 0.555f));
}

TEST_F(Records, LampDrawsOnceAFrameAndTheLightsNever)
{
    RecordsScene s;
    Frames f;
    for (int i = 0; i < 48; ++i) {
        // The two counters keep the effects apart: this one is read before the lights are stepped,
        // and the second is made only after the lamp has taken its draw.
        DrawCounter draws;
        f.step(s, onOf({"lamp"}));
        ASSERT_EQ(draws(), 1);
        ASSERT_EQ(f.a.prims.size(), 1u);
        EXPECT_FLOAT_EQ(f.a.prims[0].geo.x, 93);
        EXPECT_FLOAT_EQ(f.a.prims[0].geo.z, 44);
        // The flicker stays within 0.019 of 0.08, so the lamp never fades out and its glow is
        // there in every frame.
        EXPECT_GE(f.a.prims[0].color.w, 0.061f);
        EXPECT_LE(f.a.prims[0].color.w, 0.099f);

        DrawCounter none;
        f.step(s, onOf({"lights"}));
        ASSERT_EQ(none(), 0);
        ASSERT_EQ(f.a.prims.size(), 43u);
        for (const LofiPrim& g : f.a.prims) {
            EXPECT_GE(g.color.w, 0.07f - 1e-6f);
            EXPECT_EQ(maskOf(g), 0);
        }
    }
}

TEST_F(Records, NeonOffKeepsZapDownEveryFrame)
{
    RecordsScene s;
    // As neon is not among the effects below, this burst must neither run down nor raise the flag.
    // It is still 2 when neon comes on, and zap rises in that first frame.
    s.signs[0].burst = 2;
    s.flags->zap = true;
    Frames f;
    for (int i = 0; i < 24; ++i) {
        f.step(s, onOf({"record", "rain", "drops", "puddles", "lights", "lamp", "steam"}));
        EXPECT_FALSE(s.flags->zap);
    }
    EXPECT_EQ(s.signs[0].burst, 2);
    f.step(s, onOf({"neon"}));
    EXPECT_TRUE(s.flags->zap);
    // The sum covers both sketches, since a sign may put its one prim in either.
    EXPECT_EQ(f.n.prims.size() + f.a.prims.size(), 6u);  // each sign veiled or glowing
}

TEST_F(Records, StreetEffectsAreSeenThroughTheGlass)
{
    RecordsScene s;
    Frames f;
    int strips = 0;
    for (int i = 0; i < 72; ++i) {
        f.step(s, onOf({"puddles", "rain", "drops"}));
        for (const LofiPrim& p : f.n.prims) {
            EXPECT_EQ(maskOf(p), 1);
            if (kindOf(p) == LofiPrim::strip) {
                ++strips;
                // Taking off the half pixel turns a strip's centre into its row, 80.5 into 80. The
                // rows allowed form two separate bands, 62 to 73 and 80 to 123; a strip at 76
                // would fail.
                const float row = p.geo.y - 0.5f;
                EXPECT_TRUE((row >= 80 && row <= 123) || (row >= 62 && row <= 73)) << row;
            }
        }
    }
    // Strips are counted over all 72 frames, so the row check is known to have run at least once.
    EXPECT_GT(strips, 0);
    EXPECT_EQ(s.rain.st.size(), 110u);
    // The drops are read from the scene's state after the last frame. Being within one pane is
    // enough, and y1 is not tested, so a drop that has run past a pane's lower edge still counts.
    for (const auto& d : s.drops.p) {
        bool onGlass = false;
        for (const ARect& g : RecordsScene::glass())
            onGlass = onGlass || (d.x >= g.x0 && d.x <= g.x1 && d.y >= g.y0);
        EXPECT_TRUE(onGlass) << d.x << "," << d.y;
    }
}

} // namespace
