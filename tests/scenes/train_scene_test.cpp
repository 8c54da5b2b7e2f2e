// The night train: the carriage's sway, lights and poles culled off the panes, bridges,
// drops on the glass and the lamp, from a reset stream at dt = 1/24.
#include "SceneTestSupport.h"

#include "scenes/TrainScene.h"

#include <algorithm>
#include <cmath>

using namespace scenetest;

namespace {

const LofiOn lightsOn = onOf({"lights"});
const LofiOn polesOn = onOf({"poles"});
const LofiOn dropsOn = onOf({"drops"});

void frame(TrainScene& s, Sketch& n, Sketch& a, float dt, const LofiOn& on, float t = 1)
{
    n.reset();
    a.reset();
    s.frame(n, a, 320, 180, t, dt, on);
}

bool same(Vec3 a, Vec3 b) { return a == b; }

} // namespace

TEST_F(SceneTest, TrainSwayIsADoubleKnockOnASlowRocking)
{
    TrainScene s;
    const LofiOn off = onOf({"lights", "poles", "drops", "steam", "lamp"});
    const LofiOn on = onOf({"sway"});
    struct Case {
        float t, bump;
    };
    // bump: the rail joint's part; the rest is 0.9 sin(1.9 t).
    const Case cases[] = {
        {0, 1},          {0.035f, 0.5f}, {0.07f, 0},   {0.1f, 0},  {0.13f, 0},   {0.165f, 0.4f},
        {0.2f, 0},       {0.6f, 0},      {1.19f, 0},   {1.2f, 1},  {1.235f, 0.5f}, {2.565f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(s.sway(c.t, on), 1.6f * c.bump + 0.9f * std::sin(1.9f * c.t), 2e-4f);
        EXPECT_EQ(s.sway(c.t, off), 0.0f);
    }
    EXPECT_EQ(s.sway(0, on), 1.6f);
    EXPECT_EQ(s.sway(NAN, on), 0.0f);
}

TEST_F(SceneTest, TrainMakingTakesTheTwoCountdownsAndNothingElse)
{
    const DrawCounter draws;
    TrainScene s;
    EXPECT_EQ(draws(), 2);
    EXPECT_GE(s.pT, 0.5f);
    EXPECT_LE(s.pT, 2.0f);
    EXPECT_GE(s.bT, 12.0f);
    EXPECT_LE(s.bT, 25.0f);
    EXPECT_EQ(s.lT, 0.0f);
    EXPECT_EQ(s.dT, 0.0f);
    EXPECT_EQ(s.bridge, 0.0f);
    EXPECT_FALSE(s.flags->values().fireOn || s.flags->values().zap);
}

TEST_F(SceneTest, TrainLightsSpawnBesideTheirPaneWithTheirDrawsInOrder)
{
    TrainScene s;
    Sketch n, a;
    s.lT = -7;  // about 200 lights owed, made without moving (dt = 0)
    const DrawCounter draws;
    frame(s, n, a, 0, lightsOn);
    ASSERT_GT(s.lights.size(), 150u);
    int expected = 0;
    int lower = 0;
    for (const TrainScene::Light& l : s.lights) {
        // lower, v, y, colour, alpha; a length unless slow; a height draw when fast.
        expected += 5 + (l.v > 50 ? 1 : 0) + (l.v > 110 ? 1 : 0);
        ASSERT_GE(l.v, 18.0f);
        ASSERT_LE(l.v, 150.0f);
        ASSERT_EQ(l.y, std::round(l.y));
        if (l.x == 224) {
            ++lower;
            ASSERT_GE(l.y, 53.0f);
            ASSERT_LE(l.y, 105.0f);
        } else {
            ASSERT_EQ(l.x, 223.0f);
            ASSERT_GE(l.y, 15.0f);
            ASSERT_LE(l.y, 35.0f);
        }
        if (l.v > 100) {
            ASSERT_GE(l.len, 4.0f);
            ASSERT_LE(l.len, 12.0f);
        } else if (l.v > 50) {
            ASSERT_GE(l.len, 2.0f);
            ASSERT_LE(l.len, 4.0f);
        } else {
            ASSERT_EQ(l.len, 1.0f);
        }
        ASSERT_TRUE(l.h == 1 || (l.h == 2 && l.v > 110));
        ASSERT_TRUE(std::any_of(TrainScene::palette().begin(), TrainScene::palette().end(),
                                [&](Vec3 c) { return same(c, l.col); }));
        ASSERT_GE(l.al, 0.35f);
        ASSERT_LE(l.al, 0.9f);
    }
    EXPECT_EQ(draws(), expected);
    // About 78% go past the lower pane.
    EXPECT_NEAR(double(lower) / s.lights.size(), 0.78, 0.1);
}

TEST_F(SceneTest, TrainLightDrawsComeInTheirOrder)
{
    // Until one light of each kind has been checked: slow, middling and fast.
    bool seen[3] = {false, false, false};
    for (int k = 0; k < 200 && !(seen[0] && seen[1] && seen[2]); ++k) {
        TrainScene s;
        Sketch n, a;
        s.lT = -0.001f;
        const std::uint64_t start = Rnd::state();
        frame(s, n, a, 0, lightsOn);
        ASSERT_EQ(s.lights.size(), 1u);
        ASSERT_TRUE(Rnd::reset(start));
        const bool lower = Rnd::unit() < 0.78f;
        const float v = Rnd::range(18, 150);
        const float y = std::round(lower ? Rnd::range(53, 105.4f) : Rnd::range(15, 34.6f));
        const float len = v > 100 ? Rnd::range(4, 12) : v > 50 ? Rnd::range(2, 4) : 1;
        const float h = v > 110 && Rnd::unit() < 0.4f ? 2 : 1;
        const Vec3 col = TrainScene::palette()[std::min(4, int(5 * Rnd::unit()))];
        const float al = Rnd::range(0.35f, 0.9f);
        const TrainScene::Light& l = s.lights[0];
        EXPECT_EQ(l.x, lower ? 224 : 223);
        EXPECT_EQ(l.v, v);
        EXPECT_EQ(l.y, y);
        EXPECT_EQ(l.len, len);
        EXPECT_EQ(l.h, h);
        EXPECT_EQ(l.col, col);
        EXPECT_EQ(l.al, al);
        seen[v > 100 ? 2 : v > 50 ? 1 : 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(SceneTest, TrainLightsAreCulledOffThePanesOnlyAfterMoving)
{
    struct Case {
        float x, v, dt;
        bool kept;
    };
    // The cull line is the lower pane's left edge less 14: x <= 47.
    const Case cases[] = {{47.5f, 10, 0.05f, false}, {47.5f, 10, 0.04f, true}, {48, 0, 0.05f, true},
                          {47, 0, 0.05f, false},     {60, 300, 0.05f, false}, {224, 18, 0.05f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TrainScene s;
        Sketch n, a;
        s.lT = 100;
        s.lights = {{c.x, 60, c.v, 3, 1, rgb(255, 95, 176), 0.5f}};
        frame(s, n, a, c.dt, lightsOn);
        ASSERT_EQ(s.lights.size(), c.kept ? 1u : 0u);
        ASSERT_EQ(a.prims.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(a.mask, 0);
        if (c.kept) {
            const LofiPrim& p = a.prims[0];
            const float x = std::round(c.x - c.v * c.dt);
            EXPECT_FLOAT_EQ(p.geo.x, x + 1.5f);
            EXPECT_FLOAT_EQ(p.geo.y, 60.5f);
            EXPECT_FLOAT_EQ(p.geo.z, 1.5f);
            EXPECT_FLOAT_EQ(p.geo.w, 0.5f);
            EXPECT_EQ(maskOf(p), 1);
            EXPECT_EQ(kindOf(p), LofiPrim::rect);
        }
    }
}

TEST_F(SceneTest, TrainLightsCatchUpInALongFrameAndSkipStreaksThatRoundToNothing)
{
    TrainScene s;
    Sketch n, a;
    frame(s, n, a, 0.05f, lightsOn);  // 0.05 s at one light per 0.035 s
    EXPECT_EQ(s.lights.size(), 2u);

    s.lT = 100;
    s.lights = {{150, 60, 0, 0.4f, 1, rgb(80, 225, 255), 0.5f}, {150, 70, 0, 0.5f, 2, rgb(80, 225, 255), 0.5f}};
    frame(s, n, a, 0.01f, lightsOn);
    ASSERT_EQ(a.prims.size(), 1u);  // round(0.4) = 0 draws nothing; round(0.5) = 1
    EXPECT_FLOAT_EQ(a.prims[0].geo.y, 71);
    EXPECT_FLOAT_EQ(a.prims[0].geo.w, 1);
}

TEST_F(SceneTest, TrainPolesComeOneAFrameAndAreCulledAfterMoving)
{
    TrainScene s;
    Sketch n, a;
    s.pT = -10;
    s.bT = 100;
    frame(s, n, a, 0.05f, polesOn);
    ASSERT_EQ(s.poles.size(), 1u);  // set, not added to: one pole however late
    EXPECT_FLOAT_EQ(s.poles[0].x, 225 - 520 * 0.05f);
    EXPECT_FALSE(s.poles[0].girder);
    EXPECT_GE(s.pT, 0.7f);
    EXPECT_LE(s.pT, 2.2f);

    struct Case {
        float x;
        bool kept;
    };
    // 520 px/s for 0.05 s is 26 px; the cull line is 61 - 20 = 41.
    for (const Case c : {Case{67, false}, Case{67.5f, true}, Case{41, false}, Case{225, true}}) {
        SCOPED_TRACE(c.x);
        s.poles = {{c.x, 520, false}};
        s.pT = 100;
        frame(s, n, a, 0.05f, polesOn);
        EXPECT_EQ(s.poles.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(n.prims.size(), c.kept ? 1u : 0u);
    }
}

TEST_F(SceneTest, TrainBridgePolesCarryGirdersAndComeEveryThreeHundredths)
{
    TrainScene s;
    Sketch n, a;
    s.bT = 0.01f;
    s.pT = 100;
    const float dt = dt24;
    frame(s, n, a, dt, polesOn);
    EXPECT_FLOAT_EQ(s.bridge, 2.6f - dt);  // the first frame already counts down
    EXPECT_GE(s.bT, 25.0f);
    EXPECT_LE(s.bT, 45.0f);
    EXPECT_TRUE(s.poles.empty());

    s.pT = -0.001f;
    frame(s, n, a, 0, polesOn);
    ASSERT_EQ(s.poles.size(), 1u);
    EXPECT_TRUE(s.poles[0].girder);
    EXPECT_FLOAT_EQ(s.pT, 0.075f);
    // The pole, the cross brace and the top chord, all under mask 1.
    ASSERT_EQ(n.prims.size(), 4u);
    const float xr = 225;
    const float L = std::sqrt(1796.0f);
    const LofiPrim& pole = n.prims[0];
    EXPECT_EQ(kindOf(pole), LofiPrim::rect);
    EXPECT_FLOAT_EQ(pole.geo.x, xr + 1);
    EXPECT_FLOAT_EQ(pole.geo.y, 68);
    EXPECT_FLOAT_EQ(pole.geo.z, 1);
    EXPECT_FLOAT_EQ(pole.geo.w, 55);
    EXPECT_FLOAT_EQ(pole.color.w, 0.78f);
    for (int i : {1, 2}) {
        const LofiPrim& brace = n.prims[i];
        EXPECT_EQ(kindOf(brace), LofiPrim::line);
        EXPECT_FLOAT_EQ(brace.geo.x, xr + 7);
        EXPECT_FLOAT_EQ(brace.geo.y, 40);
        EXPECT_NEAR(brace.geo.z, L / 2 + 0.5f, 1e-4f);
        EXPECT_FLOAT_EQ(brace.geo.w, 0.5f);
        EXPECT_NEAR(brace.rot.x, 14 / L, 1e-6f);
        EXPECT_NEAR(brace.rot.y, (i == 1 ? 40 : -40) / L, 1e-6f);
        EXPECT_FLOAT_EQ(brace.par.x, 0.5f);
        EXPECT_NEAR(brace.par.y, L / 2, 1e-4f);
        EXPECT_FLOAT_EQ(brace.color.w, 0.7f);
    }
    const LofiPrim& chord = n.prims[3];
    EXPECT_FLOAT_EQ(chord.geo.x, xr + 7);
    EXPECT_FLOAT_EQ(chord.geo.y, 19);
    EXPECT_FLOAT_EQ(chord.geo.z, 9);
    EXPECT_FLOAT_EQ(chord.geo.w, 1);
    for (const LofiPrim& p : n.prims)
        EXPECT_EQ(maskOf(p), 1);
    EXPECT_EQ(n.mask, 0);

    // Through the rest of the bridge every new pole is a girder pole, then plain poles again.
    int girders = 1, plain = 0;
    const float fresh = 225 - 520 * dt;
    for (int i = 0; i < 96; ++i) {
        frame(s, n, a, dt, polesOn);
        if (!s.poles.empty() && s.poles.back().x == fresh)
            ++(s.poles.back().girder ? girders : plain);
    }
    // 2.6 s of a pole every 0.075 s, rounded to whole frames: two frames per pole.
    EXPECT_GE(girders, 28);
    EXPECT_LE(girders, 34);
    EXPECT_LE(plain, 2);
    EXPECT_LE(s.bridge, 0.0f);
}

TEST_F(SceneTest, TrainBridgeTimerStandsStillWhilePolesAreHidden)
{
    TrainScene s;
    Sketch n, a;
    s.bT = 0.01f;
    const float pT = s.pT;
    for (int i = 0; i < 48; ++i)
        frame(s, n, a, dt24, onOf({"lights", "drops", "steam", "lamp", "sway"}));
    EXPECT_EQ(s.bT, 0.01f);
    EXPECT_EQ(s.pT, pT);
    EXPECT_EQ(s.bridge, 0.0f);
    EXPECT_TRUE(s.poles.empty());
}

TEST_F(SceneTest, TrainDropsFadeInAndOut)
{
    struct Case {
        float age, life, fade;
    };
    const Case cases[] = {{0.1f, 2, 0.4f}, {1.75f, 2, 0.5f}, {1, 2, 1}, {0.25f, 3, 1}, {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        TrainScene s;
        Sketch n, a;
        s.dT = 100;
        s.drops = {{100.2f, 80.7f, false, c.age, c.life, {}}};
        frame(s, n, a, 0, dropsOn);
        if (c.fade == 0) {
            EXPECT_TRUE(n.prims.empty());
            continue;
        }
        ASSERT_EQ(n.prims.size(), 1u);
        EXPECT_NEAR(n.prims[0].color.w, 0.7f * c.fade, 1e-6f);
        EXPECT_FLOAT_EQ(n.prims[0].geo.x, 100.5f);
        EXPECT_FLOAT_EQ(n.prims[0].geo.y, 81.5f);
        EXPECT_EQ(maskOf(n.prims[0]), 1);
        EXPECT_EQ(n.mask, 0);
    }
}

TEST_F(SceneTest, TrainRunnersDragSidewaysWithATrailOfSixAtMost)
{
    TrainScene s;
    Sketch n, a;
    s.dT = 100;
    s.drops = {{200, 60, true, 0.5f, 3.4f, {}}};
    for (int i = 0; i < 20; ++i)
        frame(s, n, a, dt24, dropsOn);
    ASSERT_EQ(s.drops.size(), 1u);
    const TrainScene::Drop& d = s.drops[0];
    EXPECT_EQ(d.trail.size(), 6u);
    EXPECT_NEAR(d.x, 200 - 20 * 26 * dt24, 1e-3f);
    EXPECT_NEAR(d.y, 60 + 20 * 11 * dt24, 1e-3f);
    // The oldest trail point has alpha 0 and is left out: five trail pixels, then the head.
    ASSERT_EQ(n.prims.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(n.prims[i].color.w, 0.12f * (i + 1), 1e-6f);
    EXPECT_NEAR(n.prims[5].color.w, 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ(n.prims[5].color.x, 200 / 255.0f);
}

TEST_F(SceneTest, TrainDropsCatchUpAndTakeFiveDrawsEach)
{
    TrainScene s;
    Sketch n, a;
    s.dT = -0.1f;
    const DrawCounter draws;
    frame(s, n, a, 0.05f, dropsOn);
    ASSERT_EQ(s.drops.size(), 3u);
    for (const TrainScene::Drop& d : s.drops) {
        const bool lower = d.y >= 51;
        EXPECT_GE(d.x, lower ? 61.0f : 62.0f);
        EXPECT_LE(d.x, lower ? 222.0f : 221.0f);
        EXPECT_LE(d.y, lower ? 119.0f : 40.0f);
        EXPECT_GE(d.life, 1.2f);
        EXPECT_LE(d.life, 3.5f);
    }
    // Spawning, then one move per runner (no draw).
    EXPECT_EQ(draws(), 15);
}

TEST_F(SceneTest, TrainLampDrawsOnceEveryFrameDipOrNot)
{
    TrainScene s;
    Sketch n, a;
    const DrawCounter draws;
    int dips = 0;
    for (int i = 0; i < 2000; ++i) {
        const float t = i * dt24;
        frame(s, n, a, dt24, onOf({"lamp"}), t);
        const float f = 0.07f + 0.025f * std::sin(1.3f * t);
        // A dip can take the light to almost nothing: then no glow at all.
        if (a.prims.empty()) {
            EXPECT_LE(f - 0.06f, 0.001f);
            ++dips;
            continue;
        }
        ASSERT_EQ(a.prims.size(), 1u);
        const LofiPrim& g = a.prims[0];
        EXPECT_EQ(kindOf(g), LofiPrim::glow);
        EXPECT_FLOAT_EQ(g.geo.x, 245);
        EXPECT_FLOAT_EQ(g.geo.y, 76);
        EXPECT_FLOAT_EQ(g.geo.z, 46);
        if (std::abs(g.color.w - f) > 1e-6f) {
            EXPECT_NEAR(g.color.w, f - 0.06f, 1e-6f);
            ++dips;
        }
    }
    EXPECT_EQ(draws(), 2000);
    EXPECT_GT(dips, 0);  // 0.6% of 2000 frames
    EXPECT_LT(dips, 40);
}
