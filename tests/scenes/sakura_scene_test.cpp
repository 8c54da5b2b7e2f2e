/*
 * Drives a SakuraScene frame by frame through a Runner, with only chosen effects on, and checks
 * the primitives it emits and the state it keeps. The Runner's lists n and a hold the last frame
 * alone, so a test that must see each frame runs them one at a time. Unless told otherwise the
 * picture is 1440 by 810. Some tests first write a petal's fields through petalsForTest() and then
 * take a step of 0.001, so short that the petal stays where it was put.
 */
#include "SceneTestSupport.h"

#include "lofi/LofiData.h"
#include "scenes/SakuraScene.h"

#include <algorithm>

using namespace scenetest;

namespace {

// With no other effect on, each primitive in n belongs to a petal and the sprite counts can be
// exact.
const LofiOn petalsOnly = onOf({"petals"});

} // namespace

TEST_F(SceneTest, SakuraKeepsThirtyFourPetalsInTheAir)
{
    SakuraScene scene;
    Runner r{scene};
    r.run(1, petalsOnly);
    // The first frame fills the air at once.
    EXPECT_EQ(scene.petals().size(), 34u);
    EXPECT_EQ(count(r.n, LofiPrim::sprite), 34);
    for (int second = 0; second < 60; ++second) {
        r.run(24, petalsOnly);
        ASSERT_EQ(scene.petals().size(), 34u);
        // At most 34, not exactly: a petal replaced in this frame still counts in petals() but is
        // first drawn in the next one.
        ASSERT_LE(count(r.n, LofiPrim::sprite), 34);
    }
    for (const LofiPrim& p : r.n.prims) {
        EXPECT_EQ(kindOf(p), LofiPrim::sprite);
        EXPECT_GE(p.par.x, 0);
        EXPECT_LE(p.par.x, 15);
        EXPECT_FLOAT_EQ(p.color.w, 0.95f);
    }
}

// One scene serves all five cases, so each case sets petal 0 afresh. The positions lie one pixel
// either side of a limit: 839 and 841 around 840 at the bottom, 1479 and 1481 around 1480 at the
// right.
TEST_F(SceneTest, SakuraPetalLeavingOnlyAtTheRightOrBottom)
{
    SakuraScene scene;
    Runner r{scene};
    r.run(1, petalsOnly);
    struct Case {
        float x, y;     // where the petal is placed (W = 1440, H = 810)
        bool replaced;  // in the next frame
    };
    // Blown out to the left it falls on until 30 pixels past the bottom; 40 pixels past the
    // right edge it is gone.
    for (Case c : {Case{-600, 400, false}, Case{-600, 810 + 29, false}, Case{-600, 810 + 31, true},
                   Case{1440 + 39, 400, false}, Case{1440 + 41, 400, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        auto& p = scene.petalsForTest()[0];
        p.x = c.x;
        p.y = c.y;
        // A slow fall and no amp, with the step of 0.001 below, keep the petal from crossing a
        // limit that is one pixel away.
        p.fall = 10;
        p.amp = 0;
        // Copied by value, since p refers to the scene's own petal and would show the new values
        // after a replacement.
        const int cell = p.cell;
        const float size = p.size;
        r.run(1, petalsOnly, 0.001f);
        const auto& q = scene.petals()[0];
        if (c.replaced) {
            // Reborn at the top and not drawn in this frame.
            EXPECT_LE(q.y, 0.25f * 810);
            EXPECT_EQ(count(r.n, LofiPrim::sprite), 33);
        } else {
            EXPECT_NEAR(q.y, c.y, 0.1f);
            EXPECT_EQ(q.cell, cell);
            EXPECT_EQ(q.size, size);
            EXPECT_EQ(count(r.n, LofiPrim::sprite), 34);
        }
        // A replaced petal misses one frame only: the count is back to 34 in the next.
        r.run(1, petalsOnly, 0.001f);
        EXPECT_EQ(count(r.n, LofiPrim::sprite), 34);
    }
}

// geo.z and geo.w are half the width and half the height. Edge-on, a petal of size 10 is 0.4 by 5
// in halves, so it stays a thin sliver instead of vanishing.
TEST_F(SceneTest, SakuraTumblingPetalEdgeOnKeepsEightPercent)
{
    SakuraScene scene;
    Runner r{scene};
    r.run(1, petalsOnly);
    auto& p = scene.petalsForTest()[0];
    p.x = 700;
    p.y = 400;
    p.tumble = true;
    // Holds the flip angle still, so the step cannot turn the petal away from edge-on.
    p.frate = 0;
    p.flip = 1.57079637f;  // cos is about 0: edge-on
    r.run(1, petalsOnly, 0.001f);
    const LofiPrim& s = r.n.prims[0];
    EXPECT_FLOAT_EQ(s.geo.z, 0.08f * p.size / 2);
    EXPECT_FLOAT_EQ(s.geo.w, p.size / 2);

    // flip is still edge-on here, so the full half width shows that the angle counts only for a
    // petal that tumbles.
    p.tumble = false;
    r.run(1, petalsOnly, 0.001f);
    EXPECT_FLOAT_EQ(r.n.prims[0].geo.z, p.size / 2);
}

TEST_F(SceneTest, SakuraRiverRowsWaverUnderTheWaterMask)
{
    struct Case {
        float H;
        float rowHeight;
    };
    // Rows of max(2, round(H / 400)) pixels, halves away from zero.
    for (Case c : {Case{800, 2}, Case{1000, 3}, Case{1400, 4}, Case{2000, 5}, Case{300, 2}}) {
        SCOPED_TRACE(c.H);
        SakuraScene scene;
        Runner r{scene, c.H * 16 / 9, c.H};
        r.run(1, onOf({"river"}));
        const ARect box = polyBox(SakuraScene::river());
        const float y0 = std::round(box.y0 * c.H), y1 = std::round(box.y1 * c.H);
        // Rounded up because a last, partial row still needs a strip: 7 pixels in rows of 2 take 4
        // strips.
        ASSERT_EQ(r.n.prims.size(), static_cast<std::size_t>(std::ceil((y1 - y0) / c.rowHeight)));
        const float s = r.W / 1440;
        for (std::size_t i = 0; i < r.n.prims.size(); ++i) {
            const LofiPrim& p = r.n.prims[i];
            const float y = y0 + c.rowHeight * static_cast<float>(i);
            EXPECT_EQ(kindOf(p), LofiPrim::strip);
            EXPECT_EQ(maskOf(p), 1);
            EXPECT_FLOAT_EQ(p.color.w, 0.65f);
            EXPECT_FLOAT_EQ(p.geo.y, y + c.rowHeight / 2);
            EXPECT_FLOAT_EQ(p.geo.w, c.rowHeight / 2);
            EXPECT_FLOAT_EQ(p.geo.z, r.W / 2);
            // The painting shifted by dx, which grows toward the bottom of the river.
            EXPECT_FLOAT_EQ(p.geo.x, r.W / 2 + p.par.x);
            // At 1440 wide the limit runs from 0.4 pixels at the top through 1.5 halfway to nearly
            // 2.6 at the bottom, and it scales with the width. The factor 1.0001 leaves room for
            // float rounding.
            EXPECT_LE(std::fabs(p.par.x), (0.4f + 2.2f * (y - y0) / (y1 - y0)) * s * 1.0001f);
        }
    }
}

// A drift's x is a fraction of the width, so it can advance while the width is 0 and there is no
// water to draw on.
TEST_F(SceneTest, SakuraWithoutWidthMovesDriftsButDrawsNothingOnTheWater)
{
    SakuraScene scene;
    Runner r{scene, 0, 810};
    const float x0 = scene.floating()[0].x;
    r.run(24, onOf({"river", "floating"}));
    EXPECT_TRUE(r.n.prims.empty());
    EXPECT_GT(scene.floating()[0].x, x0);
}

TEST_F(SceneTest, SakuraDriftsComeBackUpstreamNoFurtherThanSixTenths)
{
    SakuraScene scene;
    Runner r{scene};
    std::vector<float> last;
    for (const auto& d : scene.floating())
        last.push_back(d.x);
    int returns = 0;
    // The slowest drift crosses the river in under three minutes.
    for (int frame = 0; frame < 24 * 180; ++frame) {
        r.run(1, onOf({"floating"}));
        for (std::size_t i = 0; i < last.size(); ++i) {
            const auto& d = scene.floating()[i];
            // Drifts move toward larger x, so a smaller x than in the frame before means this one
            // has come back upstream.
            if (d.x < last[i]) {
                ++returns;
                EXPECT_LE(d.x, 0.6f);
                // On the water's rows.
                EXPECT_GE(d.y, 0.63f);
                EXPECT_LE(d.y, 0.97f);
            }
            // A drift may run 3 percent of the width past the right edge before it returns.
            ASSERT_LE(d.x, 1.03f);
            last[i] = d.x;
        }
    }
    EXPECT_GE(returns, 16);
    // Each drawn as a pink petal on the water, turned by its own rotation.
    ASSERT_EQ(r.n.prims.size(), 16u);
    for (const LofiPrim& p : r.n.prims) {
        EXPECT_EQ(kindOf(p), LofiPrim::ellipse);
        EXPECT_EQ(maskOf(p), 1);
        EXPECT_FLOAT_EQ(p.geo.z, 3.2f);
        EXPECT_FLOAT_EQ(p.geo.w, 1.4f);
        // rot holds a direction of length 1, the cosine and sine of the turn, so its squares add
        // up to 1.
        EXPECT_NEAR(p.rot.x * p.rot.x + p.rot.y * p.rot.y, 1, 1e-5);
    }
}

TEST_F(SceneTest, SakuraLanternsFlickerWithOneDrawEachEveryFrame)
{
    SakuraScene scene;
    Runner r{scene};
    // The draws must not depend on the size: 28 lanterns over 10 frames take 280 even at width 0,
    // so the stream moves on equally for whatever draws from it next.
    for (float W : {1440.0f, 0.0f}) {
        r.W = W;
        const DrawCounter draws;
        r.run(10, onOf({"lanterns"}));
        EXPECT_EQ(draws(), 10 * 28);
    }
    r.W = 1440;
    r.run(1, onOf({"lanterns"}));
    const auto& table = LofiData::sakuraLights();
    ASSERT_EQ(r.a.prims.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const LofiPrim& p = r.a.prims[i];
        EXPECT_EQ(kindOf(p), LofiPrim::glow);
        EXPECT_FLOAT_EQ(p.geo.x, table[i].x * 1440);
        // The radius goes with the square root of z and is scaled from a width of 640: z = 16
        // gives 2.2 * 4 / 640 * 1440 = 19.8.
        EXPECT_FLOAT_EQ(p.geo.z, 2.2f * std::sqrt(table[i].z) / 640 * 1440);
        // 0.12 + 0.06 sin(...) + a flicker of +-0.01.
        EXPECT_GE(p.color.w, 0.05f);
        EXPECT_LE(p.color.w, 0.19f);
    }
}

TEST_F(SceneTest, SakuraStarsShineOnlyOnTheUpperHalfOfTheirCycle)
{
    SakuraScene scene;
    Runner r{scene};
    int lit = 0, dark = 0;
    for (int frame = 0; frame < 24 * 6; ++frame) {
        r.run(1, onOf({"stars"}));
        lit += static_cast<int>(r.a.prims.size());
        // There are three stars, and one that is dark emits nothing, so those missing from the
        // list are the dark ones.
        dark += 3 - static_cast<int>(r.a.prims.size());
        for (const LofiPrim& p : r.a.prims) {
            EXPECT_FLOAT_EQ(p.geo.z, 6);
            EXPECT_LE(p.color.w, 0.5f);
        }
    }
    // Half of each 5.7 s cycle is dark.
    EXPECT_GT(lit, 24 * 6);
    // 144 frames of 3 stars make 432 sightings, about 216 of each kind. Asking for more than 144
    // leaves room for the stars' phases and for the 0.3 s beyond one full cycle.
    EXPECT_GT(dark, 24 * 6);
}
