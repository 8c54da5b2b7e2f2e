// The fireplace flat: city windows, the fire's flame columns and their edge, tongues and
// sparks that finish their flight after the fire is put out, and `fireOn` following the fire.
#include "SceneTestSupport.h"

#include "lofi/LofiData.h"
#include "scenes/ApartmentScene.h"

#include <cmath>

using namespace scenetest;

namespace {

void frame(ApartmentScene& s, Sketch& n, Sketch& a, float dt, const LofiOn& on, float t = 1)
{
    n.reset();
    a.reset();
    s.frame(n, a, 320, 180, t, dt, on);
}

const LofiOn fireOnly = onOf({"fire"});

bool colourIs(const LofiPrim& p, Vec3 c) { return p.color.x == c.x && p.color.y == c.y && p.color.z == c.z; }

} // namespace

TEST_F(SceneTest, ApartmentCityWindowsSitOnWholePixelsWithTwoDrawsEach)
{
    // The town's windows as whole art pixels: 320 x and 180 y rounded, halves away from zero.
    const int expected[][2] = {{235, 93},  {235, 95},  {235, 96},  {286, 119}, {289, 119}, {286, 121}, {289, 120},
                               {287, 123}, {252, 123}, {289, 123}, {286, 125}, {289, 124}, {286, 127}, {252, 127},
                               {239, 127}, {249, 127}, {239, 128}, {250, 128}, {289, 129}, {239, 131}, {252, 131},
                               {310, 131}, {313, 131}, {249, 132}, {239, 132}, {249, 132}, {310, 132}, {314, 132},
                               {311, 135}, {313, 135}, {310, 137}, {313, 136}, {310, 138}, {311, 140}, {313, 141}};
    const std::uint64_t start = Rnd::state();
    ApartmentScene s;
    EXPECT_EQ(drawsBetween(start, Rnd::state()), 70);
    ASSERT_EQ(s.wins.size(), 35u);
    // Per window, in order: dark when u < 0.3, then its countdown in [3, 40].
    ASSERT_TRUE(Rnd::reset(start));
    for (std::size_t i = 0; i < 35; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.wins[i].x, expected[i][0]);
        EXPECT_EQ(s.wins[i].y, expected[i][1]);
        EXPECT_EQ(s.wins[i].off, Rnd::unit() < 0.3f);
        EXPECT_EQ(s.wins[i].next, Rnd::range(3, 40));
    }
    EXPECT_TRUE(s.flames.empty() && s.sparks.empty());
    EXPECT_EQ(s.flameAcc, 0.0f);
}

TEST_F(SceneTest, ApartmentWindowsSwitchOnlyWhileShownAndDarkOnesAreVeiled)
{
    ApartmentScene s;
    Sketch n, a;
    for (ApartmentScene::Win& w : s.wins) {
        w.off = false;
        w.next = 30;
    }
    s.wins[4].next = 0.01f;
    s.wins[7].off = true;

    // Hidden: nothing counts down, nothing is veiled.
    for (int i = 0; i < 24; ++i)
        frame(s, n, a, dt24, onOf({"rain", "drops", "steam"}));
    EXPECT_EQ(s.wins[4].next, 0.01f);
    EXPECT_FALSE(s.wins[4].off);

    frame(s, n, a, 0.05f, onOf({"windows"}));
    EXPECT_TRUE(s.wins[4].off);
    EXPECT_GE(s.wins[4].next, 8.0f);
    EXPECT_LE(s.wins[4].next, 60.0f);
    EXPECT_FLOAT_EQ(s.wins[0].next, 30 - 0.05f);
    // Windows 4 and 7, in order: a 2 x 2 veil centred on each.
    ASSERT_EQ(n.prims.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const ApartmentScene::Win& w = s.wins[k == 0 ? 4 : 7];
        EXPECT_FLOAT_EQ(n.prims[k].geo.x, w.x);
        EXPECT_FLOAT_EQ(n.prims[k].geo.y, w.y);
        EXPECT_FLOAT_EQ(n.prims[k].geo.z, 1);
        EXPECT_FLOAT_EQ(n.prims[k].geo.w, 1);
        EXPECT_FLOAT_EQ(n.prims[k].color.w, 0.9f);
        EXPECT_TRUE(colourIs(n.prims[k], rgb(24, 30, 52)));
    }
}

TEST_F(SceneTest, ApartmentFireOnFollowsTheFireEveryFrame)
{
    ApartmentScene s;
    Sketch n, a;
    const bool sequence[] = {true, true, false, false, true, false, true};
    for (bool fire : sequence) {
        frame(s, n, a, dt24, fire ? onOf({"fire", "windows"}) : onOf({"windows", "steam"}));
        EXPECT_EQ(bool(s.flags->fireOn), fire);
        EXPECT_FALSE(s.flags->zap || s.flags->flick || s.flags->crossOn);
    }
}

TEST_F(SceneTest, ApartmentEdgeColumnIsOnePixelOfTheSecondStop)
{
    // At column 33 the envelope is 0: round(3u - 1.5) raised to 1, whatever the draw and time.
    const FlameColumns& c = ApartmentScene::columns();
    for (float t : {0.0f, 0.37f, 12.5f, 3599.9f})
        for (float u : {0.0f, 0.25f, 0.5f, 0.8333f, 0.99999994f}) {
            SCOPED_TRACE(u);
            EXPECT_EQ(c.height(33, t, u), 1);
        }
    // The middle column reaches about 30 pixels and never more than 32.
    for (float t = 0; t < 20; t += 0.37f)
        EXPECT_LE(c.height(50, t, 0.99999994f), 32);

    ApartmentScene s;
    Sketch n, a;
    frame(s, n, a, dt24, fireOnly);
    // After the four logs and the 37 embers, the first column: one pixel above row 132.
    const LofiPrim& edge = n.prims[4 + 37];
    EXPECT_FLOAT_EQ(edge.geo.x, 33.5f);
    EXPECT_FLOAT_EQ(edge.geo.y, 131.5f);
    EXPECT_FLOAT_EQ(edge.geo.z, 0.5f);
    EXPECT_FLOAT_EQ(edge.geo.w, 0.5f);
    EXPECT_TRUE(colourIs(edge, rgb(255, 200, 71)));
    EXPECT_FLOAT_EQ(n.prims[4 + 38].geo.x, 34.5f);  // the next column follows
}

TEST_F(SceneTest, ApartmentFlameColumnsStandOnTheirBaseInBandsWithOneDrawEach)
{
    ApartmentScene s;
    Sketch n, a;
    const std::uint64_t before = Rnd::state();
    frame(s, n, a, dt24, fireOnly, 2.5f);
    // Replay the columns' draws: they come first in the fire block.
    ASSERT_TRUE(Rnd::reset(before));
    std::vector<int> heights;
    for (int i = 33; i <= 67; ++i)
        heights.push_back(ApartmentScene::columns().height(i, 2.5f, Rnd::unit()));

    const Vec3 stops[] = {rgb(255, 241, 184), rgb(255, 200, 71), rgb(255, 127, 36), rgb(212, 68, 27)};
    std::size_t k = 4 + 37;
    for (int i = 33; i <= 67; ++i) {
        SCOPED_TRACE(i);
        const int H = heights[i - 33];
        float bottom = 132;
        int stop = 0;
        // Contiguous rectangles from row 132 up to 132 - H, colours in band order.
        while (bottom > 132 - H) {
            ASSERT_LT(k, n.prims.size());
            const LofiPrim& p = n.prims[k++];
            ASSERT_FLOAT_EQ(p.geo.x, i + 0.5f);
            ASSERT_FLOAT_EQ(p.geo.y + p.geo.w, bottom);
            while (stop < 4 && !colourIs(p, stops[stop]))
                ++stop;
            ASSERT_LT(stop, 4);
            bottom = p.geo.y - p.geo.w;
        }
        EXPECT_FLOAT_EQ(bottom, 132.0f - H);
    }
}

TEST_F(SceneTest, ApartmentOwesSixtyTwoTonguesASecondInTwosAndThrees)
{
    ApartmentScene s;
    Sketch n, a;
    int total = 0;
    for (int f = 0; f < 48; ++f) {
        frame(s, n, a, dt24, fireOnly, f * dt24);
        // A tongue made this frame has aged by exactly one step.
        int fresh = 0;
        for (const ApartmentScene::Spark& t : s.flames)
            fresh += t.t == dt24;
        ASSERT_TRUE(fresh == 2 || fresh == 3) << fresh;
        total += fresh;
        EXPECT_LT(s.flameAcc, 1.0f);
        EXPECT_GE(s.flameAcc, 0.0f);
    }
    EXPECT_NEAR(total, 124, 1);
    for (const ApartmentScene::Spark& t : s.flames) {
        EXPECT_LT(t.t, t.life);
        EXPECT_LE(t.life, 0.5f);
    }
}

TEST_F(SceneTest, ApartmentTongueDrawsComeAfterTheColumnsInTheirOrder)
{
    ApartmentScene s;
    Sketch n, a;
    s.flameAcc = 0.99f;  // one tongue owed after a millisecond
    const std::uint64_t start = Rnd::state();
    frame(s, n, a, 0.001f, fireOnly);
    ASSERT_EQ(s.flames.size(), 1u);
    ASSERT_TRUE(Rnd::reset(start));
    for (int i = 0; i < 35; ++i)
        Rnd::unit();
    const float x = 38 + 24 * Rnd::unit(), y = 108 + 10 * Rnd::unit();
    const float vx = Rnd::range(-2, 2), vy = -Rnd::range(14, 26), life = Rnd::range(0.2f, 0.5f);
    const ApartmentScene::Spark& t = s.flames[0];
    EXPECT_EQ(t.vx, vx);
    EXPECT_EQ(t.vy, vy);
    EXPECT_EQ(t.life, life);
    EXPECT_FLOAT_EQ(t.y, y + vy * 0.001f);
    EXPECT_NEAR(t.x, x, 0.1f);  // moved by a millisecond and the shimmer
    EXPECT_FLOAT_EQ(t.t, 0.001f);
}

TEST_F(SceneTest, ApartmentTonguesAndSparksFinishTheirFlightAfterTheFireIsOut)
{
    ApartmentScene s;
    Sketch n, a;
    for (int f = 0; f < 96; ++f)
        frame(s, n, a, dt24, fireOnly, f * dt24);
    ASSERT_FALSE(s.flames.empty());
    ASSERT_FALSE(s.sparks.empty() && s.flames.empty());

    const DrawCounter draws;
    int frames = 0;
    while (!(s.flames.empty() && s.sparks.empty())) {
        const std::size_t tongues = s.flames.size(), sparks = s.sparks.size();
        frame(s, n, a, dt24, onOf({}), 4 + frames * dt24);
        ++frames;
        ASSERT_LE(frames, 34);  // the longest spark lives 1.4 s
        EXPECT_FALSE(s.flags->fireOn);
        EXPECT_LE(s.flames.size(), tongues);
        EXPECT_LE(s.sparks.size(), sparks);
        if (frames > 12) {
            EXPECT_TRUE(s.flames.empty());  // the longest tongue lives 0.5 s
        }
        // Only the flying pixels: no logs, embers, columns or firelight.
        EXPECT_LE(n.prims.size(), s.flames.size());
        EXPECT_LE(a.prims.size(), s.sparks.size());
        for (const LofiPrim& p : a.prims)
            EXPECT_TRUE(colourIs(p, rgb(255, 200, 120)));
    }
    EXPECT_EQ(draws(), 0);
}

TEST_F(SceneTest, ApartmentTongueAndSparkFlight)
{
    ApartmentScene s;
    Sketch n, a;
    s.flames = {{50, 110, 1, -20, 0.1f, 0.5f}, {45, 112, -1, -15, 0.3f, 0.5f}};
    s.sparks = {{50, 100, 2, -30, 0, 1}};
    const float t = 3, dt = 0.05f;
    frame(s, n, a, dt, onOf({}), t);

    // A tongue drifts with a shimmer read from where it was, then rises.
    EXPECT_FLOAT_EQ(s.flames[0].x, 50 + 1 * dt + 0.08f * std::sin(110 + 9 * t));
    EXPECT_FLOAT_EQ(s.flames[0].y, 110 - 20 * dt);
    ASSERT_EQ(n.prims.size(), 2u);
    // Young (k < 0.4): bright and whole; older: dark red and fading.
    EXPECT_TRUE(colourIs(n.prims[0], rgb(255, 154, 48)));
    EXPECT_FLOAT_EQ(n.prims[0].color.w, 1);
    EXPECT_TRUE(colourIs(n.prims[1], rgb(212, 68, 27)));
    EXPECT_NEAR(n.prims[1].color.w, 1 - 0.35f / 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(n.prims[0].geo.x, std::round(s.flames[0].x) + 0.5f);

    // A spark moves, then slows as it rises; it is light.
    EXPECT_FLOAT_EQ(s.sparks[0].x, 50 + 2 * dt);
    EXPECT_FLOAT_EQ(s.sparks[0].y, 100 - 30 * dt);
    EXPECT_FLOAT_EQ(s.sparks[0].vy, -30 + 8 * dt);
    ASSERT_EQ(a.prims.size(), 1u);
    EXPECT_NEAR(a.prims[0].color.w, 1 - dt, 1e-6f);
}

TEST_F(SceneTest, ApartmentFireDrawsLogsEmbersAndItsLight)
{
    ApartmentScene s;
    Sketch n, a;
    frame(s, n, a, dt24, fireOnly, 7);
    ASSERT_GT(n.prims.size(), 4u + 37u + 35u);
    // The lower log, x 33-67, y 131-135.
    EXPECT_FLOAT_EQ(n.prims[0].geo.x, 50);
    EXPECT_FLOAT_EQ(n.prims[0].geo.y, 133);
    EXPECT_FLOAT_EQ(n.prims[0].geo.z, 17);
    EXPECT_FLOAT_EQ(n.prims[0].geo.w, 2);
    for (int i = 0; i < 37; ++i) {
        const LofiPrim& e = n.prims[4 + i];
        EXPECT_FLOAT_EQ(e.geo.x, 32.5f + i);
        EXPECT_FLOAT_EQ(e.geo.y, 135.5f);
        EXPECT_TRUE(colourIs(e, rgb(255, 179, 71)) || colourIs(e, rgb(232, 100, 28)) ||
                    colourIs(e, rgb(168, 50, 26)));
    }
    // Two glows of firelight, the wide one first; the spark spawn may add a pixel after them.
    int glows = 0;
    for (const LofiPrim& p : a.prims)
        glows += kindOf(p) == LofiPrim::glow;
    ASSERT_EQ(glows, 2);
    EXPECT_FLOAT_EQ(a.prims[0].geo.z, 150);
    EXPECT_FLOAT_EQ(a.prims[1].geo.z, 40);
    EXPECT_NEAR(a.prims[0].color.w, 0.13f, 0.05f);
    EXPECT_NEAR(a.prims[1].color.w, 0.25f, 0.1f);
}
