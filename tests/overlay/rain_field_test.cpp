// Rain on the glass: how fast a pane fills, which drops start to run, what runners swallow,
// shed and leave behind, their trails, and the quads they draw.
#include "overlay/RainField.h"

#include "FieldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace fieldtest;

namespace {

RainField::Drop drop(float x, float y, float r, float age, float life)
{
    RainField::Drop d;
    d.p = {x, y};
    d.r = r;
    d.age = age;
    d.life = life;
    return d;
}

// A runner stuck where it is (its pause outlasts the test's step).
RainField::Runner stuck(float x, float y, float r)
{
    RainField::Runner runner;
    runner.p = {x, y};
    runner.r = r;
    runner.pause = 5;
    runner.trail.life = 1.5f;
    runner.trail.pts.push_back({{x, y}, 0.6f * r, 0, 0});
    return runner;
}

} // namespace

TEST(RainField, ADryPaneFillsInAboutFourteenSeconds)
{
    struct Case {
        float w, h, rate;
        int target;   // drops the pane holds
        int afterOneSecond;
    };
    // 520 x rate per 1440 x 900 points, a fourteenth of that per second while short.
    const Case cases[] = {
        {1440, 900, 1, 520, 37}, {720, 900, 1, 260, 18},   {1440, 900, 0.5f, 260, 18},
        {2880, 1800, 1, 2080, 148}, {1440, 900, 0.001f, 0, 0}, {1440, 900, 0, 0, 0},
    };
    std::printf("pane          rate  target  drops after 1 s  after 30 s\n");
    for (const Case& c : cases) {
        RainField rain(QSizeF(c.w, c.h), ParticleRandom::seeded(2));
        EXPECT_NEAR(rain.dropTarget(c.rate), float(c.target), 0.01f + (c.rate <= 0.001f ? 0.6f : 0));
        for (int i = 0; i < 10; ++i)
            rain.step(0.1f, c.rate, 0);
        const std::size_t first = rain.drops().size();
        for (int i = 0; i < 290; ++i)
            rain.step(0.1f, c.rate, 0);
        std::printf("%4.0f x %-5.0f %5.3f %7d %16zu %11zu\n", c.w, c.h, c.rate, c.target, first, rain.drops().size());
        EXPECT_EQ(int(first), c.afterOneSecond) << c.w << " x " << c.h << " at " << c.rate;
        if (c.target > 0) {
            // Full after about 14 seconds; drops dry, are swallowed or run, and come back.
            EXPECT_GT(rain.drops().size(), std::size_t(c.target * 0.85));
            EXPECT_LT(rain.drops().size(), std::size_t(c.target + c.target / 14 + 2));
        } else {
            EXPECT_TRUE(rain.runners().empty());
        }
    }
}

TEST(RainField, RunnersStartFromBigFreshDropsHighOnThePane)
{
    struct Case {
        const char* what;
        RainField::Drop drop;
        bool runs;
    };
    const float H = 900;
    const Case cases[] = {
        {"radius 2.2, age 1.5, life 10, halfway down", drop(700, 0.5f * H, 2.2f, 1.5f, 10), true},
        {"the same at 0.85 H", drop(700, 0.85f * H, 2.2f, 1.5f, 10), false},
        {"radius 2.1", drop(700, 0.5f * H, 2.1f, 1.5f, 10), false},
        {"age 1 (not yet settled)", drop(700, 0.5f * H, 2.2f, 1.0f, 10), false},
        {"age 5 of 10 (half dry)", drop(700, 0.5f * H, 2.2f, 5.0f, 10), false},
        {"radius 4, near the top", drop(50, 10, 4, 2, 20), true},
    };
    for (const Case& c : cases) {
        RainField rain(QSizeF(1440, H), constant(0.5f));
        rain.drops().push_back(c.drop);
        rain.startRunner();
        ASSERT_EQ(rain.runners().size(), 1u);
        const RainField::Runner& runner = rain.runners()[0];
        EXPECT_EQ(rain.drops().empty(), c.runs) << c.what;
        if (c.runs) {
            EXPECT_EQ(runner.p.x, c.drop.p.x) << c.what;
            EXPECT_EQ(runner.p.y, c.drop.p.y) << c.what;
            EXPECT_EQ(runner.r, std::max(1.25f * c.drop.r, 3.4f)) << c.what;
            EXPECT_NEAR(runner.pause, 0.75f, 1e-6);    // U(0.3 ... 1.2)
        } else {
            EXPECT_NEAR(runner.p.x, 720, 1e-3) << c.what;   // anew: U(20 ... W - 20)
            EXPECT_NEAR(runner.p.y, 0.3f * H, 1e-3) << c.what;
            EXPECT_NEAR(runner.r, 4.2f, 1e-6);
            EXPECT_NEAR(runner.pause, 0.95f, 1e-6);    // U(0.4 ... 1.5)
        }
        EXPECT_EQ(runner.v, 0.0f);
        EXPECT_EQ(runner.stretch, 1.0f);
        EXPECT_NEAR(runner.trail.life, 1.7f, 1e-6);
        ASSERT_EQ(runner.trail.pts.size(), 1u);
        EXPECT_EQ(runner.trail.pts[0].s, 0.0f);
    }
    // A pane narrower than 41 points still has room for a new runner.
    RainField narrow(QSizeF(10, 100), constant(0.5f));
    narrow.startRunner();
    EXPECT_NEAR(narrow.runners()[0].p.x, 20.5f, 1e-4);
}

TEST(RainField, AStuckRunnerDoesNotDriftSideways)
{
    RainField rain(QSizeF(1440, 900), constant(0.5f));
    RainField::Runner runner = stuck(500, 300, 4);
    runner.vx = 50;
    rain.runners().push_back(runner);
    for (int i = 0; i < 10; ++i)
        rain.step(0.1f, 0, 0);
    EXPECT_EQ(rain.runners()[0].p.x, 500.0f);
    EXPECT_EQ(rain.runners()[0].p.y, 300.0f);
    // Slow runners drift less: dx is scaled by v / 40 and never above 0.3 dy.
    RainField moving(QSizeF(1440, 900), constant(0.5f));
    RainField::Runner slow = stuck(500, 300, 4);
    slow.pause = 0;
    slow.vx = 200;
    moving.runners().push_back(slow);
    moving.step(0.01f, 0, 0);
    const RainField::Runner& after = moving.runners()[0];
    const float dy = after.p.y - 300, dx = after.p.x - 500;
    EXPECT_NEAR(dy, 3 * 0.01f, 2e-5);       // v = 300 x 0.01, at a position near 500
    EXPECT_NEAR(dx, 0.3f * dy, 2e-5);
}

TEST(RainField, RunnersSwallowSettledDropsInTheirWay)
{
    struct Case {
        const char* what;
        RainField::Drop drop;
        bool swallowed;
    };
    // A stuck runner of radius 4 at (500, 300); the step is 0.01 seconds.
    const Case cases[] = {
        {"age 0.25 just below the head", drop(501, 303, 1.5f, 0.25f, 10), false},
        {"age 0.35 just below the head", drop(501, 303, 1.5f, 0.35f, 10), true},
        {"beside it, out of reach", drop(506, 300, 1.5f, 2, 10), false},
        {"beside it, touching", drop(505, 300, 1.5f, 2, 10), true},
        {"above its centre", drop(500, 295.9f, 1.5f, 2, 10), false},
        {"below its reach", drop(500, 305.6f, 1.5f, 2, 10), false},
    };
    for (const Case& c : cases) {
        RainField rain(QSizeF(1440, 900), constant(0.5f));
        rain.runners().push_back(stuck(500, 300, 4));
        rain.drops().push_back(c.drop);
        rain.step(0.01f, 0, 0);
        EXPECT_EQ(rain.drops().empty(), c.swallowed) << c.what;
        const float r = rain.runners()[0].r;
        if (c.swallowed)
            EXPECT_NEAR(r, std::sqrt(16 + 0.6f * 1.5f * 1.5f), 1e-5) << c.what;
        else
            EXPECT_EQ(r, 4.0f) << c.what;
    }
    // Never heavier than 6.5.
    RainField rain(QSizeF(1440, 900), constant(0.5f));
    rain.runners().push_back(stuck(500, 300, 6.4f));
    rain.drops().push_back(drop(500, 302, 4, 2, 10));
    rain.step(0.01f, 0, 0);
    EXPECT_EQ(rain.runners()[0].r, 6.5f);
}

TEST(RainField, RunnersEndWhenDryOrBelowThePane)
{
    struct Case {
        const char* what;
        float y, r;
        bool leavesDrop;
    };
    const Case cases[] = {
        {"ran dry on the pane", 400, 1.7005f, true},
        {"left the bottom", 900 + 11.9f, 3, false},
    };
    for (const Case& c : cases) {
        RainField rain(QSizeF(1440, 900), constant(0.99f));   // never sticks, never sheds
        RainField::Runner runner = stuck(700, c.y, c.r);
        runner.pause = 0;
        runner.v = 40;
        runner.trail.pts.push_back({{700, c.y - 1}, 1, 0, 3});
        rain.runners().push_back(runner);
        rain.step(0.1f, 0, 0);
        EXPECT_TRUE(rain.runners().empty()) << c.what;
        EXPECT_EQ(rain.drops().size(), c.leavesDrop ? 1u : 0u) << c.what;
        if (c.leavesDrop) {
            EXPECT_LT(rain.drops()[0].r, 1.7f);
            EXPECT_GT(rain.drops()[0].r, 1.67f);
            EXPECT_EQ(rain.drops()[0].age, 0.12f);
        }
        // Its trail dries on.
        EXPECT_EQ(rain.drying().size(), 1u) << c.what;
    }
}

TEST(RainField, DryingSpeedsUpWithDryness)
{
    // With dry = 2 drops dry four times as fast as with dry = 0.
    int steps[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        RainField rain(QSizeF(1440, 900), constant(0.5f));
        rain.drops().push_back(drop(100, 100, 1, 0, 8));
        while (!rain.drops().empty()) {
            rain.step(1.0f / 16, 0, k == 0 ? 0.0f : 2.0f);
            ++steps[k];
        }
    }
    EXPECT_EQ(steps[0], 128);
    EXPECT_EQ(steps[1], 32);
}

TEST(RainField, RunnerTrails)
{
    struct Case {
        const char* what;
        float pause, life;
    };
    // Before the mend, a runner whose first pause outlasted its trail's life lost its only
    // trail point while it sat still and then ran without ever laying a trail.
    const Case cases[] = {
        {"short pause", 0.3f, 2.2f},
        {"pause just inside the life", 1.15f, 1.2f},
        {"pause longer than the life", 1.5f, 1.2f},
        {"pause far longer than the life", 4, 1.2f},
    };
    std::printf("runner                           points  length  vertices\n");
    for (const Case& c : cases) {
        RainField rain(QSizeF(1440, 900), constant(0.99f));   // never sticks again, never sheds
        RainField::Runner runner = stuck(700, 100, 4);
        runner.pause = c.pause;
        runner.trail.life = c.life;
        rain.runners().push_back(runner);
        // Sit out the pause, then run for a second.
        const int steps = int(std::ceil((c.pause + 1) / 0.05f));
        for (int i = 0; i < steps; ++i)
            rain.step(0.05f, 0, 0);
        ASSERT_EQ(rain.runners().size(), 1u) << c.what;
        const RainField::Runner& r = rain.runners()[0];
        const std::vector<RainField::TrailPt>& pts = r.trail.pts;
        const Written w = write(rain);
        int trailVertices = 0;
        for (const SnowVertex& v : w.vertices)
            trailVertices += v.a.z == 4;
        std::printf("%-32s %6zu %7.1f %9d\n", c.what, pts.size(), pts.empty() ? 0.0f : pts.back().s - pts.front().s,
                    trailVertices);
        EXPECT_GE(pts.size(), 10u) << c.what;
        EXPECT_GT(trailVertices, 6 * 9) << c.what;
        // A point every 3 points run (the first one laid at the head's centre, the others a
        // little behind it), distances along it growing; a step runs 135 x 0.05 x 1.05 at most.
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const float gap = std::hypot(pts[i].p.x - pts[i - 1].p.x, pts[i].p.y - pts[i - 1].p.y);
            EXPECT_NEAR(pts[i].s - pts[i - 1].s, gap, 1e-3);
            if (i >= 2) {
                EXPECT_GE(gap, 2.99f);
                EXPECT_LT(gap, 3 + 7.1f);
            }
        }
        EXPECT_LT(pts.back().p.y, r.p.y);
    }
}

TEST(RainField, TrailsLoseTheirOldEnd)
{
    RainField rain(QSizeF(1440, 900), constant(0.5f));
    RainField::Runner runner = stuck(700, 100, 4);
    runner.trail.life = 1;
    runner.trail.pts.clear();
    for (int i = 0; i < 5; ++i)
        runner.trail.pts.push_back({{700, 100 - 3 * float(5 - i)}, 2, -2.5f + 0.5f * float(i), 3 * float(i)});
    rain.runners().push_back(runner);
    rain.step(0.1f, 0, 0);   // t = 0.1: every point but the last is more than 1 second old
    const std::vector<RainField::TrailPt>& pts = rain.runners()[0].trail.pts;
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].t, -0.5f);
    for (int i = 0; i < 3; ++i)
        rain.step(0.1f, 0, 0);
    EXPECT_EQ(rain.runners()[0].trail.pts.size(), 1u);   // 0.9 old: kept
    for (int i = 0; i < 3; ++i)
        rain.step(0.1f, 0, 0);
    EXPECT_TRUE(rain.runners()[0].trail.pts.empty());    // alone and 1.2 old: the film has dried
}

TEST(RainField, DropsFadeAndTheVeryLastOfTheirLifeIsNotDrawn)
{
    struct Case {
        float age;   // of a life of 10 seconds
        bool drawn;
        float radius, opacity;
    };
    const Case cases[] = {
        {0, true, 0.6f * 3, 1},             // swelling in
        {0.06f, true, 0.8f * 3, 1},
        {5, true, 3, 1},
        {8, true, 3 * (0.4f + 0.6f * 0.5f), 0.75f},
        {9.9f, true, 3 * (0.4f + 0.6f * 0.025f), 0.0375f},
        {9.95f, false, 0, 0},               // the last 0.8 % of its life
    };
    RainField rain(QSizeF(1440, 900), constant(0.5f));
    for (const Case& c : cases)
        rain.drops().push_back(drop(100, 100, 3, c.age, 10));
    const Written w = write(rain);
    EXPECT_EQ(w.bound, 6 * int(std::size(cases)));   // counted, drawn or not
    std::size_t at = 0;
    for (const Case& c : cases) {
        if (!c.drawn)
            continue;
        ASSERT_LT(at + 5, w.vertices.size());
        const SnowVertex& tl = w.vertices[at];
        EXPECT_EQ(tl.a.z, 3.0f);
        EXPECT_NEAR(tl.b.w, c.radius, 1e-4) << c.age;
        EXPECT_NEAR(tl.b.z, c.opacity, 1e-4) << c.age;
        EXPECT_NEAR(tl.a.x, 100 - (c.radius + 1), 1e-4) << c.age;
        EXPECT_NEAR(tl.b.x, -(c.radius + 1) / c.radius, 1e-4) << c.age;
        at += 6;
    }
    EXPECT_EQ(at, w.vertices.size());
}

TEST(RainField, HeadsAndTrailSegments)
{
    RainField rain(QSizeF(1440, 900), constant(0.5f));
    RainField::Runner runner = stuck(700, 200, 4);
    runner.stretch = 1.35f;
    runner.trail.pts = {{{700, 180}, 2.4f, 0, 0}, {{700, 190}, 2.4f, 0, 10}};
    runner.trail.life = 2;
    rain.runners().push_back(runner);
    const Written w = write(rain);
    // Two trail points and the head point: two segments, then the head.
    EXPECT_EQ(w.bound, 6 * 3);
    ASSERT_EQ(w.vertices.size(), 18u);
    const SnowVertex& left = w.vertices[0];
    const SnowVertex& right = w.vertices[1];
    const float h = 2.4f;   // fresh: (0.6 + 0.4) x hw
    EXPECT_EQ(left.a.z, 4.0f);
    // Left and right as seen along the trail, which runs down: the normal (-dy, dx) points
    // to -x, and the left corner lies at the point less the normal.
    EXPECT_NEAR(left.a.x, 700 + (1 + h), 1e-4);
    EXPECT_NEAR(left.a.w, -(1 + h) / h, 1e-5);
    EXPECT_NEAR(right.a.x, 700 - (1 + h), 1e-4);
    EXPECT_NEAR(right.a.w, (1 + h) / h, 1e-5);
    EXPECT_EQ(left.b.x, 0.0f);
    EXPECT_EQ(left.b.z, 1.0f);
    EXPECT_NEAR(left.b.w, h, 1e-6);
    // The head: stretched, its bulk below its centre.
    const SnowVertex& head = w.vertices[12];
    EXPECT_EQ(head.a.z, 3.0f);
    EXPECT_NEAR(head.a.w, 1.35f, 1e-6);
    EXPECT_NEAR(head.a.x, 700 - 5, 1e-4);
    EXPECT_NEAR(head.a.y, 200 + 0.5f * 0.35f * 4 - (1 + 1.35f * 4), 1e-4);
    EXPECT_NEAR(head.b.x, -5.0f / 4, 1e-5);
    EXPECT_NEAR(head.b.y, -(1 + 1.35f * 4) / (1.35f * 4), 1e-5);
    EXPECT_EQ(head.b.z, 1.0f);
    EXPECT_EQ(head.b.w, 4.0f);
}

TEST(RainField, LongRunsStayWithinTheirBound)
{
    RainField rain(QSizeF(1280, 800), ParticleRandom::seeded(21));
    auto rng = ParticleRandom::seeded(4);
    std::size_t mostRunners = 0, mostDrying = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        const float rate = frame < 3000 ? rng->uniform(0.5f, 3) : 0;
        rain.step(rng->uniform(0.005f, 0.2f), rate, rng->uniform(0, 2));
        const Written w = write(rain);
        ASSERT_FALSE(w.overflowed);
        ASSERT_LE(int(w.vertices.size()), w.bound);
        mostRunners = std::max(mostRunners, rain.runners().size());
        mostDrying = std::max(mostDrying, rain.drying().size());
        const auto positions = rain.runnerPositions();
        ASSERT_EQ(positions.size(), rain.runners().size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            ASSERT_EQ(positions[i].y, rain.runners()[i].p.y);
    }
    EXPECT_GT(mostRunners, 0u);
    EXPECT_GT(mostDrying, 0u);
    // Without rain the pane dries up.
    EXPECT_TRUE(rain.drops().empty());
    EXPECT_TRUE(rain.drying().empty());
}
