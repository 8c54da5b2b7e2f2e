// The sunset rooftop: twinkling string lights, glints of sun on the sea, birds and dust;
// and the sea glints it shares with the crossing.

#include "SceneFrames.h"

#include "lofi/LofiData.h"
#include "scenes/CrossingScene.h"
#include "scenes/RooftopScene.h"

#include <algorithm>

using namespace sceneframes;

namespace {

using RooftopTest = KitTest;
using SeaGlintsTest = KitTest;

// Glints made by a rule, gathered as they appear: `steps` steps of dt each, which must
// stay below the shortest life (0.3 s) so that every new glint is seen once.
std::vector<SeaGlint> spawned(const Polygon& sea, const SeaGlintRule& rule, int steps, float dt = 0.25f)
{
    std::vector<SeaGlint> glints, out;
    float timer = 0;
    Sketch a;
    for (int i = 0; i < steps; ++i) {
        a.reset();
        stepGlints(glints, timer, sea, rule, a, 1440, 900, dt);
        for (const SeaGlint& g : glints)
            if (g.t == dt)
                out.push_back(g);
    }
    return out;
}

float shareLeftOf(const std::vector<SeaGlint>& glints, float x)
{
    const auto n = std::count_if(glints.begin(), glints.end(), [x](const SeaGlint& g) { return g.x < x; });
    return static_cast<float>(n) / static_cast<float>(glints.size());
}

} // namespace

namespace {
struct AcceptCase {
    const char* scene;
    const SeaGlintRule* rule;
    float x;
    float passBelow;  // an attempt at x passes while its u is below this
};
} // namespace

TEST(SeaGlints, AnAttemptPassesByItsDistanceFromTheSunsPath)
{
    const AcceptCase cases[] = {
        {"rooftop", &RooftopScene::glintRule, 0.585f, 0.07f},  // the sea's left end
        {"rooftop", &RooftopScene::glintRule, 0.8f, 0.5f},
        {"rooftop", &RooftopScene::glintRule, 1.0f, 0.9f},  // its right edge
        {"crossing", &CrossingScene::glintRule, 0.34f, 1.0f},  // under the sun: always
        {"crossing", &CrossingScene::glintRule, 0.27f, 0.846f},
        {"crossing", &CrossingScene::glintRule, 0.78f, 0.032f},  // the sea's right end
    };
    for (const AcceptCase& c : cases) {
        const Vec2 p{c.x, 0.55f};
        EXPECT_TRUE(c.rule->accept(p, c.passBelow - 0.002f)) << c.scene << " " << c.x;
        if (c.passBelow < 1) {
            EXPECT_FALSE(c.rule->accept(p, c.passBelow + 0.002f)) << c.scene << " " << c.x;
        }
        EXPECT_TRUE(c.rule->accept(p, 0)) << c.scene << " " << c.x;
    }
}

TEST_F(SeaGlintsTest, TheRulesGatherGlintsWhereTheSunLies)
{
    SeaGlintRule everywhere = RooftopScene::glintRule;
    everywhere.accept = [](Vec2, float) { return true; };
    // The rooftop's glints crowd to the right ...
    const auto even = spawned(RooftopScene::sea(), everywhere, 100);
    const auto right = spawned(RooftopScene::sea(), RooftopScene::glintRule, 100);
    ASSERT_GT(even.size(), 1500u);
    ASSERT_GT(right.size(), 1500u);
    EXPECT_LT(shareLeftOf(right, 0.7f), 0.6f * shareLeftOf(even, 0.7f));
    // ... and the crossing's round x = 0.34, where the sun stands.
    SeaGlintRule plain = CrossingScene::glintRule;
    plain.accept = [](Vec2, float) { return true; };
    const auto flat = spawned(CrossingScene::sea(), plain, 100);
    const auto sunny = spawned(CrossingScene::sea(), CrossingScene::glintRule, 100);
    auto nearSun = [](const std::vector<SeaGlint>& g) {
        return static_cast<float>(std::count_if(g.begin(), g.end(), [](const SeaGlint& q) { return std::fabs(q.x - 0.34f) < 0.1f; })) /
               static_cast<float>(g.size());
    };
    EXPECT_GT(nearSun(sunny), 1.4f * nearSun(flat));
    for (const auto* list : {&even, &right}) {
        for (const SeaGlint& g : *list)
            EXPECT_TRUE(inPoly(RooftopScene::sea(), g.x, g.y) || (g.x == 0.585f && g.y == 0.515f));
    }
    for (const SeaGlint& g : sunny)
        EXPECT_TRUE(inPoly(CrossingScene::sea(), g.x, g.y) || (g.x == 0.27f && g.y == 0.52f));
}

TEST_F(SeaGlintsTest, TheFourthAttemptIsKeptWhateverItsDraw)
{
    SeaGlintRule never = RooftopScene::glintRule;
    never.accept = [](Vec2, float) { return false; };
    std::vector<SeaGlint> glints;
    float timer = 0;
    Sketch a;
    // One glint (dt below the interval): four points of the sea, each with its u, then the
    // life and the length. Each point takes two draws per try inside the sea's box.
    const std::uint64_t before = Rnd::state();
    stepGlints(glints, timer, RooftopScene::sea(), never, a, 1440, 900, 0.005f);
    ASSERT_EQ(glints.size(), 1u);
    // Replay: the kept point is the fourth one drawn.
    Rnd::reset(before);
    Vec2 p;
    for (int i = 0; i < 4; ++i) {
        p = ptIn(RooftopScene::sea());
        Rnd::unit();
    }
    EXPECT_EQ(glints[0].x, p.x);
    EXPECT_EQ(glints[0].y, p.y);
    const float life = Rnd::range(0.3f, 0.9f);
    EXPECT_EQ(glints[0].life, life);
    EXPECT_NEAR(glints[0].len, (2 + 5 * Rnd::unit()) * (6 * (p.y - 0.5f) + 0.5f), 1e-5f);
}

TEST_F(RooftopTest, BulbsTwinkleBetweenTheirDimmestAndBrightest)
{
    RooftopScene roof;
    ASSERT_EQ(roof.bulbs.size(), 108u);
    const auto big = std::count_if(roof.bulbs.begin(), roof.bulbs.end(), [](const Twinkle& b) { return b.r == 22; });
    EXPECT_GT(big, 3);  // about one in eight
    EXPECT_LT(big, 30);
    for (std::size_t i = 0; i < roof.bulbs.size(); ++i) {
        EXPECT_EQ(roof.bulbs[i].x, LofiData::bulbs()[i].x);
        EXPECT_TRUE(roof.bulbs[i].r == 13 || roof.bulbs[i].r == 22);
        EXPECT_GE(roof.bulbs[i].sp, 0.6f);
        EXPECT_LT(roof.bulbs[i].sp, 1.6f);
    }
    Runner run(roof);
    float dimmest = 1, brightest = 0;
    for (int i = 0; i < 240; ++i) {
        const Frame& f = run.step(effects({"bulbs"}));
        ASSERT_EQ(f.a.prims.size(), 108u);
        for (std::size_t k = 0; k < 108; ++k) {
            const LofiPrim& p = f.a.prims[k];
            EXPECT_EQ(kindOf(p), LofiPrim::glow);
            EXPECT_EQ(p.geo.z, roof.bulbs[k].r);  // 13 or 22 pixels at 1440 wide
            dimmest = std::min(dimmest, p.color.w);
            brightest = std::max(brightest, p.color.w);
        }
    }
    EXPECT_GE(dimmest, 0.12f - 1e-6f);
    EXPECT_LE(brightest, 0.4f + 1e-6f);
    EXPECT_LT(dimmest, 0.13f);
    EXPECT_GT(brightest, 0.39f);
}

TEST_F(RooftopTest, FourOrFiveGlintsAFrameAsThinDashesOnTheSea)
{
    RooftopScene roof;
    Runner run(roof);
    run.dt = 0.05f;
    int total = 0;
    for (int i = 0; i < 60; ++i) {
        const Frame& f = run.step(effects({"sea"}));
        const auto added = std::count_if(roof.glints.begin(), roof.glints.end(), [](const SeaGlint& g) { return g.t == 0.05f; });
        EXPECT_TRUE(added == 4 || added == 5) << i << ": " << added;
        total += static_cast<int>(added);
        // Every glint drawn: a rect from (x W - len / 2, y H), len wide, one pixel high.
        std::size_t k = 0;
        for (const SeaGlint& g : roof.glints) {
            const float al = 0.8f * std::sin(3.14159265f * g.t / g.life);
            if (!(al > 0.001f))
                continue;
            ASSERT_LT(k, f.a.prims.size());
            const LofiPrim& p = f.a.prims[k++];
            EXPECT_EQ(kindOf(p), LofiPrim::rect);
            EXPECT_NEAR(p.geo.x, g.x * 1440, 1e-3f);
            EXPECT_NEAR(p.geo.y, g.y * 900 + 0.5f, 1e-3f);
            EXPECT_NEAR(p.geo.z, g.len / 2, 1e-4f);
            EXPECT_FLOAT_EQ(p.geo.w, 0.5f);
            EXPECT_NEAR(p.color.w, al, 1e-5f);
            EXPECT_TRUE(sameColour(p, rgb(255, 236, 200)));
            // Longer nearer the viewer.
            const float k6 = 6 * (g.y - 0.5f) + 0.5f;
            EXPECT_GE(g.len, 2 * k6 - 1e-4f);
            EXPECT_LT(g.len, 7 * k6 + 1e-4f);
        }
        EXPECT_EQ(k, f.a.prims.size());
    }
    EXPECT_NEAR(total, 250, 1);  // 3 s at one glint per 0.012 s
}

TEST_F(RooftopTest, TheFirstFlockComesThreeToSevenSecondsInAndMotesStayFortyFive)
{
    RooftopScene roof;
    const float first = roof.flocks.fT;
    EXPECT_GE(first, 3);
    EXPECT_LT(first, 7);
    Runner run(roof);
    int frame = 0;
    while (roof.flocks.flocks.empty() && frame < 24 * 8) {
        run.step(effects({"birds", "motes"}));
        ++frame;
        EXPECT_EQ(roof.motes.st.size(), 45u);
    }
    ASSERT_FALSE(roof.flocks.flocks.empty());
    EXPECT_NEAR(static_cast<float>(frame) / 24, first, 1.0f / 24 + 1e-4f);
    const Flocks::Flock& flock = roof.flocks.flocks[0];
    EXPECT_GE(flock.y, 0.06f);
    EXPECT_LT(flock.y, 0.28f);
    EXPECT_GE(roof.flocks.fT, 14 - 1.0f / 24);
    EXPECT_LT(roof.flocks.fT, 28);
    // The birds into n, the motes into a: 45 specks 0.6 to 1.8 pixels across at 1440 wide.
    const Frame& f = run.step(effects({"birds", "motes"}));
    EXPECT_FALSE(ofColour(f.n, LofiPrim::line, rgb(70, 40, 40)).empty());
    const auto motes = ofKind(f.a, LofiPrim::ellipse);
    EXPECT_EQ(motes.size(), 45u);
    for (const LofiPrim& p : motes) {
        EXPECT_GE(p.geo.z, 0.6f);
        EXPECT_LE(p.geo.z, 1.8f);
    }
}
