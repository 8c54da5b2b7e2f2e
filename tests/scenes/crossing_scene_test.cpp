// The summer crossing: the train cycle that rings the bell (`crossOn`), the warning lamps
// flashing in turn, the sun, the dragonflies, birds and motes.

#include "SceneFrames.h"

#include "scenes/CrossingScene.h"

#include <algorithm>

using namespace sceneframes;

namespace {

using CrossingTest = KitTest;

const Vec3 lampCore = rgb(255, 80, 50);
const Vec3 lampHalo = rgb(255, 60, 40);

} // namespace

TEST_F(CrossingTest, TrainsComeEveryFortyFiveToSeventyFiveSecondsAndRingForEleven)
{
    CrossingScene crossing;
    const float firstTrain = crossing.cross.next;
    EXPECT_GE(firstTrain, 2.5f);
    EXPECT_LT(firstTrain, 4);
    Runner run(crossing);
    const LofiOn on = effects({"signal"});
    std::vector<int> starts, ends;
    bool was = false;
    const int frames = 24 * 200;
    for (int i = 0; i < frames; ++i) {
        run.step(on);
        const bool ringing = crossing.flags->crossOn;
        EXPECT_EQ(ringing, crossing.cross.left > 0);
        if (ringing && !was)
            starts.push_back(i);
        if (!ringing && was)
            ends.push_back(i);
        was = ringing;
    }
    ASSERT_GE(starts.size(), 3u);
    // The first train when its timer runs out.
    EXPECT_NEAR(static_cast<float>(starts[0] + 1) / 24, firstTrain, 1.0f / 24 + 1e-3f);
    for (std::size_t k = 0; k < ends.size(); ++k) {
        // 11 s of ringing, counted from the frame it starts (the last frame's left lands
        // on either side of 0 in single precision).
        EXPECT_NEAR(ends[k] - starts[k], 264, 1) << k;
    }
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const float gap = static_cast<float>(starts[k] - starts[k - 1]) / 24;
        EXPECT_GE(gap, 45 - 0.05f) << k;
        EXPECT_LE(gap, 75 + 0.05f) << k;
    }
}

TEST_F(CrossingTest, TheTimerRunsWhileTheSignalIsOffAndTheLampsTakeUpTheCycle)
{
    CrossingScene crossing;
    Runner run(crossing);
    // Two minutes with the signal off: the bell is never raised, though trains come.
    bool rangUnseen = false;
    for (int i = 0; i < 24 * 120; ++i) {
        const Frame& f = run.step(effects({"sun"}));
        EXPECT_FALSE(crossing.flags->crossOn) << i;
        EXPECT_TRUE(ofColour(f.a, LofiPrim::glow, lampCore).empty());
        rangUnseen = rangUnseen || crossing.cross.left > 0;
    }
    EXPECT_TRUE(rangUnseen);
    // Switched on mid-ringing: lamps and bell at once, with the time the ringing has left.
    while (crossing.cross.left <= 0)
        run.step(effects({"sun"}));
    run.step(effects({"sun"}));
    const float left = crossing.cross.left;
    const Frame& on = run.step(effects({"signal"}));
    EXPECT_TRUE(crossing.flags->crossOn);
    EXPECT_FLOAT_EQ(crossing.cross.left, left - run.dt);
    EXPECT_EQ(ofColour(on.a, LofiPrim::glow, lampCore).size(), 2u);
    // Off again in the middle: false on that very frame.
    run.step(LofiOn{});
    EXPECT_FALSE(crossing.flags->crossOn);
    EXPECT_GT(crossing.cross.left, 0);
    // Switched on while quiet: nothing lit.
    while (crossing.cross.left > 0)
        run.step(LofiOn{});
    const Frame& quiet = run.step(effects({"signal"}));
    EXPECT_FALSE(crossing.flags->crossOn);
    EXPECT_TRUE(quiet.a.prims.empty());
}

namespace {
struct LampCase {
    float t;
    std::vector<std::size_t> lit;
};
} // namespace

TEST_F(CrossingTest, EachSignalsLampsFlashInTurn)
{
    const LampCase cases[] = {
        {0.0f, {0, 2}},
        {0.45f, {0, 2}},   // just before 1 / 2.2
        {0.46f, {1, 3}},   // just after
        {0.9f, {1, 3}},
        {0.91f, {0, 2}},
        {1000.3f, {0, 2}},  // floor(2200.66) is even
        {1000.7f, {1, 3}},  // floor(2201.54) is odd
    };
    for (const LampCase& c : cases) {
        CrossingScene crossing;
        crossing.cross = {30, 5};  // ringing
        Sketch n, a;
        crossing.frame(n, a, 1440, 900, c.t, 1.0f / 24, effects({"signal"}));
        const auto cores = ofColour(a, LofiPrim::glow, lampCore);
        const auto halos = ofColour(a, LofiPrim::glow, lampHalo);
        ASSERT_EQ(cores.size(), c.lit.size()) << c.t;
        ASSERT_EQ(halos.size(), c.lit.size()) << c.t;
        ASSERT_EQ(a.prims.size(), 2 * c.lit.size());
        for (std::size_t k = 0; k < c.lit.size(); ++k) {
            const CrossingScene::Lamp& l = CrossingScene::lamps[c.lit[k]];
            // Core then halo, lamp by lamp.
            EXPECT_EQ(a.prims[2 * k].geo.x, cores[k].geo.x);
            EXPECT_NEAR(cores[k].geo.x, l.x * 1440, 1e-3f) << c.t;
            EXPECT_NEAR(cores[k].geo.y, l.y * 900, 1e-3f) << c.t;
            EXPECT_NEAR(cores[k].geo.z, 1.25f * l.radius * 1440, 1e-3f);
            EXPECT_FLOAT_EQ(cores[k].color.w, 0.95f);
            EXPECT_NEAR(halos[k].geo.z, 5.5f * l.radius * 1440, 1e-3f);
            EXPECT_FLOAT_EQ(halos[k].color.w, 0.34f);
        }
    }
}

TEST_F(CrossingTest, TheSunGlowsLowOverTheSea)
{
    CrossingScene crossing;
    Sketch n, a;
    crossing.frame(n, a, 1920, 1080, 0, 1.0f / 24, effects({"sun"}));
    ASSERT_EQ(a.prims.size(), 2u);
    EXPECT_TRUE(n.prims.empty());
    const float radii[] = {0.22f * 1920, 0.05f * 1920};
    const float alphas[] = {0.07f, 0.12f};
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(a.prims[i].geo.x, 0.33f * 1920);
        EXPECT_FLOAT_EQ(a.prims[i].geo.y, 0.455f * 1080);
        EXPECT_FLOAT_EQ(a.prims[i].geo.z, radii[i]);
        EXPECT_FLOAT_EQ(a.prims[i].color.w, alphas[i]);
    }
}

namespace {
struct FlyCase {
    const char* name;
    Vec2 p, target;
    bool right;
};
} // namespace

TEST_F(CrossingTest, ADragonflyFacesWhereItFliesWithItsHeadRaised)
{
    const FlyCase cases[] = {
        {"right", {0.2f, 0.7f}, {0.25f, 0.72f}, true},
        {"left", {0.8f, 0.7f}, {0.7f, 0.65f}, false},
        {"hovering", {0.5f, 0.7f}, {0.5f, 0.7f}, true},  // not left of its target: right
    };
    for (const FlyCase& c : cases) {
        CrossingScene crossing;
        crossing.flies.resize(1);
        crossing.flies[0] = {c.p, c.target, 5, 1.3f};
        Sketch n, a;
        const float W = 2880, H = 1620, s = W / 1440;
        crossing.frame(n, a, W, H, 2, 1.0f / 24, effects({"dragonflies"}));
        ASSERT_EQ(n.prims.size(), 3u) << c.name;
        const Ends body = lineEnds(n.prims[0]);
        EXPECT_EQ(c.right, body.head.x > body.tail.x) << c.name;
        EXPECT_NEAR(body.tail.y - body.head.y, 0.6f * s, 1e-3f) << c.name;
        EXPECT_NEAR(std::fabs(body.head.x - body.tail.x), 10 * s, 1e-3f) << c.name;
        EXPECT_NEAR(n.prims[0].par.x, 0.65f * s, 1e-5f);  // 1.3 s wide
        EXPECT_TRUE(sameColour(n.prims[0], rgb(55, 40, 35)));
        // The body's centre hovers round the fly's eased position.
        const CrossingScene::Fly& f = crossing.flies[0];
        const Vec2 m{(body.head.x + body.tail.x) / 2, (body.head.y + body.tail.y) / 2 + 0.3f * s};
        EXPECT_NEAR(m.x, f.p.x * W + 1.5f * s * std::sin(1.3f + 10), 1e-2f) << c.name;
        EXPECT_NEAR(m.y, f.p.y * H + 1.2f * s * std::sin(1.3f + 14), 1e-2f) << c.name;
        // Two wings crossing at the centre, 8 s across.
        for (int w = 1; w <= 2; ++w) {
            const LofiPrim& wing = n.prims[w];
            EXPECT_NEAR(wing.geo.x, m.x, 1e-2f);
            EXPECT_NEAR(wing.geo.y, m.y, 1e-2f);
            EXPECT_NEAR(wing.par.x, 0.5f * s, 1e-5f);
            const float k = std::fabs(std::sin(80 + 1.3f));
            EXPECT_NEAR(wing.color.w, 0.35f + 0.3f * k, 1e-4f);
        }
    }
}

TEST_F(CrossingTest, DragonfliesEaseToTheirTargetsAndPickNewOnes)
{
    CrossingScene crossing;
    crossing.flies[0] = {{0.1f, 0.7f}, {0.2f, 0.8f}, 10, 0};
    Runner run(crossing);
    run.step(effects({"dragonflies"}));
    // A sixth of the way per 1/36 s, at most all of it: 6 dt of the way at dt = 1/24.
    EXPECT_NEAR(crossing.flies[0].p.x, 0.1f + 0.1f * 0.25f, 1e-6f);
    EXPECT_NEAR(crossing.flies[0].p.y, 0.7f + 0.1f * 0.25f, 1e-6f);
    // Every new target is a short hop from where it is or a spot over a meadow.
    for (int i = 0; i < 24 * 60; ++i) {
        std::vector<CrossingScene::Fly> before = crossing.flies;
        run.step(effects({"dragonflies"}));
        for (std::size_t k = 0; k < 3; ++k) {
            const CrossingScene::Fly& f = crossing.flies[k];
            if (before[k].wait - run.dt >= 0)
                continue;
            EXPECT_GE(f.wait, 0.4f);
            EXPECT_LT(f.wait, 2.2f);
            const Vec2 hop = f.target - before[k].p;
            const bool shortHop = std::fabs(hop.x) <= 0.06f && std::fabs(hop.y) <= 0.04f;
            const bool leftMeadow = f.target.x >= 0.03f && f.target.x < 0.28f && f.target.y >= 0.62f && f.target.y < 0.92f;
            const bool rightMeadow = f.target.x >= 0.68f && f.target.x < 0.97f && f.target.y >= 0.6f && f.target.y < 0.9f;
            EXPECT_TRUE(shortHop || leftMeadow || rightMeadow) << i;
        }
    }
}

TEST_F(CrossingTest, BirdsInTheirBandAndFortyMotes)
{
    CrossingScene crossing;
    crossing.flocks.fT = 0.01f;
    Runner run(crossing);
    const Frame& f = run.step(effects({"birds", "motes"}));
    ASSERT_EQ(crossing.flocks.flocks.size(), 1u);
    EXPECT_GE(crossing.flocks.flocks[0].y, 0.08f);
    EXPECT_LT(crossing.flocks.flocks[0].y, 0.32f);
    EXPECT_FALSE(ofColour(f.n, LofiPrim::line, rgb(60, 40, 50)).empty());
    EXPECT_EQ(crossing.motes.st.size(), 40u);
    // Every mote not at the dark end of its shimmer.
    const auto shown = std::count_if(crossing.motes.st.begin(), crossing.motes.st.end(), [](const Motes::M& m) {
        return 0.25f + 0.25f * std::sin(m.ph) > 0.001f;
    });
    EXPECT_EQ(ofColour(f.a, LofiPrim::ellipse, rgb(255, 225, 170)).size(), static_cast<std::size_t>(shown));
    EXPECT_GT(shown, 30);
    for (const Motes::M& m : crossing.motes.st)
        EXPECT_GE(m.y, 0.35f - 0.05f);
}
