// The snow field: flakes, piles on window edges, shedding, snowballs and steam.
#include "overlay/SnowField.h"
#include "platform/Numbers.h"

#include "FieldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <set>

namespace {

SnowSurface window(std::int64_t id, double x, double y, double w, double h = 200)
{
    SnowSurface s = fieldtest::window(id, x, y, w, h);
    s.cornerRadius = 10;
    return s;
}

SnowSurface dock(double x, double y, double w, double h, std::int64_t id = 900)
{
    SnowSurface s = window(id, x, y, w, h);
    s.maxHeight = 20;
    s.isDock = true;
    s.cornerRadius = 16;
    return s;
}

std::shared_ptr<ScriptedParticleRandom> half() { return std::make_shared<ScriptedParticleRandom>(); }

// A field whose random numbers are all 0.5 (flakes spawn in the middle, phases fixed).
SnowField field(double w = 1440, double h = 900) { return SnowField(QSizeF(w, h), half()); }

// A ball whose radius (sqrt(area / kPi)) is r or the float just above it.
SnowField::Ball ballOfRadius(float r, Float2 p = {})
{
    SnowField::Ball b;
    b.p = p;
    b.area = kPi * r * r;
    while (std::sqrt(b.area / kPi) < r)
        b.area = std::nextafter(b.area, 1e30f);
    return b;
}

// Writes the field's vertices into exactly vertexBound() slots.
std::vector<SnowVertex> vertices(SnowField& f)
{
    std::vector<SnowVertex> out(std::size_t(std::max(f.vertexBound(), 0)));
    SnowVertexWriter writer(out.data(), out.size());
    f.writeVertices(writer);
    EXPECT_FALSE(writer.overflowed());
    out.resize(writer.count());
    return out;
}

void fill(SnowField::Pile& p, float h) { std::fill(p.h.begin(), p.h.end(), h); }

} // namespace

// ------------------------------------------------------------------------------ the step

TEST(SnowField, ALongFrameAdvancesATenthOfASecond)
{
    SnowField f = field();
    f.step(0.5f, 0, 0, {});
    EXPECT_FLOAT_EQ(f.t(), 0.1f);
    f.step(0.04f, 0, 0, {});
    EXPECT_FLOAT_EQ(f.t(), 0.14f);
    f.step(-1, 0, 0, {});   // a clock that went back simulates nothing
    f.step(std::nanf(""), 0, 0, {});
    EXPECT_FLOAT_EQ(f.t(), 0.14f);
}

TEST(SnowField, StormAndWindStreakByRate)
{
    struct Case {
        float rate, streak;
    };
    for (const Case& c : {Case {0, 0}, Case {1.0f, 0}, Case {1.9f, 0}, Case {2.45f, 0.5f}, Case {3.0f, 1},
                          Case {3.22f, 1}, Case {5, 1}}) {
        SnowField f = field();
        f.step(0.01f, c.rate, 0, {});
        EXPECT_NEAR(f.windStreak(), c.streak, 1e-5f) << "rate " << c.rate;
    }
}

// Flakes are added at a fifth of the target per second until the target is reached. The
// target is 380 at rate 1 on 1440 x 900, (1 + 0.8 storm) times more in a storm, and scales
// with the screen's area. Every flake here starts in the middle and stays on the screen.
TEST(SnowField, FlakeRatesAndCaps)
{
    struct Case {
        float rate;
        double w, h;
        double target;   // flakes
    };
    const Case cases[] = {
        {1.0f, 1440, 900, 380},
        {0.35f, 1440, 900, 0.35 * 380},
        {3.0f, 1440, 900, 1.8 * 3.0 * 380},           // storm 1
        {3.22f, 1440, 900, 1.96 * 3.22 * 380},        // storm 1.2
        {1.0f, 2880, 1800, 4 * 380},
        {0, 1440, 900, 0},
    };
    for (const Case& c : cases) {
        SnowField f = field(c.w, c.h);
        for (int i = 0; i < 10; ++i)
            f.step(0.1f, c.rate, 0, {});
        // One second: a fifth of the target (the last part of a flake stays owed).
        EXPECT_NEAR(double(f.flakes().size()), std::floor(c.target / 5), 1.0) << "rate " << c.rate << " " << c.w;
        for (int i = 0; i < 50; ++i)
            f.step(0.1f, c.rate, 0, {});
        const std::size_t full = f.flakes().size();
        // Six seconds: the target, overshot by at most one step's share.
        EXPECT_GE(double(full), c.target - 1) << "rate " << c.rate;
        EXPECT_LE(double(full), c.target + c.target / 50 + 1) << "rate " << c.rate;
        f.step(0.1f, c.rate, 0, {});
        EXPECT_EQ(f.flakes().size(), full) << "no more once the target is reached";
    }
}

TEST(SnowField, NewFlakesFromTheirRandomNumbers)
{
    // u = 1: the biggest and fastest flake, at the left of the spawn strip in a storm. (The
    // ground's three phases take the first three numbers; each flake takes five.)
    auto random = std::make_shared<ScriptedParticleRandom>(std::vector<float> {0, 1, 0, 1, 0});
    SnowField f(QSizeF(1440, 900), random);
    const std::size_t drawn = random->draws();
    f.step(0.1f, 3.0f, 0, {});   // storm 1: 2052 flakes wanted, 41 owed after 0.1 s
    ASSERT_EQ(f.flakes().size(), 41u);
    EXPECT_EQ(random->draws() - drawn, 41u * 5);
    const SnowField::Flake& k = f.flakes().back();
    EXPECT_FLOAT_EQ(k.r, 1 + 2.6f);
    EXPECT_FLOAT_EQ(k.sway, 20);
    EXPECT_FLOAT_EQ(k.a, 1);
    EXPECT_FLOAT_EQ(k.phase, 0);
    EXPECT_FLOAT_EQ(k.vy, (22 + 48 + 8) * 1.6f);
    // Spawned at (-1040, -30), then moved by this step.
    EXPECT_NEAR(k.p.x, -1040 + k.vx * 0.1f, 1e-3f);
    EXPECT_NEAR(k.p.y, -30 + k.vy * 0.1f, 1e-3f);
}

TEST(SnowField, BigFlakesFallThroughEveryCap)
{
    for (const float r : {2.9f, 3.0f}) {
        SnowField f = field(400, 300);
        const std::vector<SnowSurface> surfaces = {window(1, 100, 150, 200)};
        f.step(0.01f, 0, 0, surfaces);
        SnowField::Flake flake;
        flake.p = {200, 100};
        flake.vy = 60;
        flake.r = r;
        flake.a = 1;
        f.flakes().push_back(flake);
        for (int i = 0; i < 100 && !f.flakes().empty(); ++i)
            f.step(0.1f, 0, 0, surfaces);
        EXPECT_TRUE(f.flakes().empty());
        if (r < 3) {
            EXPECT_EQ(f.ledger().flakesLanded, 1);
            EXPECT_NEAR(f.pile(1)->total(), 8 * r * r / 3, 1e-3) << "all of a flake's snow on an empty cap";
        } else {
            EXPECT_EQ(f.ledger().flakesLanded, 0);
            EXPECT_EQ(f.snowTotal(), 0.0);
        }
    }
}

// ----------------------------------------------------------------------------- the piles

TEST(SnowFieldPile, ColumnsCapacityAndRoundedCorners)
{
    const SnowSurface s = window(1, 40, 100, 300);
    const SnowField::Pile p(s, {0, 0, 0});
    ASSERT_EQ(p.columns(), 101);
    // Along the middle 0.6 ... 1.0 of maxHeight; tapering towards the ends, never below 0.6.
    for (int j = 0; j < p.columns(); ++j) {
        const float e = std::min(3.0f * float(j), 300.0f - 3.0f * float(j));
        EXPECT_GE(p.capacity[std::size_t(j)], 0.6f);
        EXPECT_LE(p.capacity[std::size_t(j)], 15.0f);
        if (e >= 5 + 1.3f * 15) {
            EXPECT_GE(p.capacity[std::size_t(j)], 0.6f * 15 - 1e-4f) << j;
        }
        if (e < 10) {
            EXPECT_GT(p.drop[std::size_t(j)], 0.0f) << j;
        }
    }
    EXPECT_EQ(p.capacity[0], 0.6f);
    // The edge follows a 10-point quarter circle at each end.
    EXPECT_FLOAT_EQ(p.drop[0], 10);
    EXPECT_FLOAT_EQ(p.drop[100], 10);
    EXPECT_NEAR(p.drop[1], 10 - std::sqrt(100.0f - 49), 1e-5f);
    EXPECT_EQ(p.drop[4], 0.0f);
    EXPECT_EQ(p.drop[50], 0.0f);
    // A narrow surface still has two columns.
    EXPECT_EQ(SnowField::Pile(window(2, 0, 0, 2), {0, 0, 0}).columns(), 2);
}

TEST(SnowFieldPile, SurfaceYFollowsTheTruncatedColumn)
{
    SnowField::Pile p(window(1, 30, 100, 90), {0, 0, 0});
    p.h[5] = 4;
    EXPECT_FLOAT_EQ(p.surfaceY(45), 96);
    EXPECT_FLOAT_EQ(p.surfaceY(47.9f), 96);
    EXPECT_FLOAT_EQ(p.surfaceY(48), 100);
    EXPECT_FLOAT_EQ(p.surfaceY(28), 100 + p.drop[0]);   // within 3 points left of the pile: column 0
    EXPECT_FLOAT_EQ(p.surfaceY(26), 100);               // off the pile: the edge's top
    EXPECT_FLOAT_EQ(p.surfaceY(1000), 100);
}

TEST(SnowFieldPile, RelaxTable)
{
    struct Case {
        float left, right;
        int passes;
        float wantLeft, wantRight;
    };
    const Case cases[] = {
        {10, 0, 1, 8.175f, 1.825f},
        {0, 10, 1, 1.825f, 8.175f},
        {10, 0, 2, 7.2625f, 2.7375f},
        {2.7f, 0, 1, 2.7f, 0},          // at the angle of repose: stable
        {3, 0, 1, 2.925f, 0.075f},
        {5, 5, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SnowField::Pile p(window(1, 0, 100, 3), {0, 0, 0});
        ASSERT_EQ(p.columns(), 2);
        p.h = {c.left, c.right};
        if (c.passes == 1)
            p.relaxPass();
        else
            p.relax();
        EXPECT_NEAR(p.h[0], c.wantLeft, 1e-5f) << c.left << " " << c.right << " x" << c.passes;
        EXPECT_NEAR(p.h[1], c.wantRight, 1e-5f) << c.left << " " << c.right << " x" << c.passes;
    }
}

TEST(SnowFieldPile, RelaxConservesSnow)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(0, 30);
    for (int round = 0; round < 200; ++round) {
        SnowField::Pile p(window(1, 0, 100, 3.0 * (2 + round % 90)), {0, 0, 0});
        for (float& h : p.h)
            h = round % 3 == 0 ? height(rng) : (rng() % 4 == 0 ? 25.0f : 0.0f);
        const double before = p.total();
        const double change = p.relax();
        EXPECT_NEAR(p.total(), before, 1e-5 * (1 + before));
        EXPECT_NEAR(change, p.total() - before, 1e-9);
        for (float h : p.h)
            EXPECT_GE(h, 0.0f);
    }
}

TEST(SnowFieldPile, FlakesFillToCapacityChunksHeapHigher)
{
    SnowField::Pile p(window(1, 0, 100, 300), {0, 0, 0});
    const int c = 50;
    const float cap = p.capacity[std::size_t(c)];
    // Flakes: each one adds less as the column fills; it never passes the capacity.
    float last = 0;
    for (int i = 0; i < 2000; ++i)
        p.deposit(150, 8 * 2.5f * 2.5f);
    EXPECT_LE(p.h[std::size_t(c)], cap);
    EXPECT_GT(p.h[std::size_t(c)], 0.99f * cap);
    p.h[std::size_t(c)] = cap;
    last = p.h[std::size_t(c)];
    p.deposit(150, 50);
    EXPECT_EQ(p.h[std::size_t(c)], last) << "full: a flake adds nothing";
    // Chunks: up to 1.4 times the capacity.
    for (int i = 0; i < 200; ++i)
        p.settle(150, 40);
    EXPECT_FLOAT_EQ(p.h[std::size_t(c)], 1.4f * cap);
    // A heap above the capacity is not lowered by a flake landing on it.
    const std::vector<float> heaped = p.h;
    EXPECT_EQ(p.deposit(150, 30), 0.0);
    EXPECT_EQ(p.h, heaped);
    // The kernel: one small flake on an empty pile spreads 6/12/18/28/18/12/6 %.
    SnowField::Pile q(window(1, 0, 100, 300), {0, 0, 0});
    const double added = q.deposit(151, 3);   // column 50 (150.0 ... 151.5 round to it)
    const float kernel[] = {0.06f, 0.12f, 0.18f, 0.28f, 0.18f, 0.12f, 0.06f};
    for (int k = 0; k < 7; ++k)
        EXPECT_FLOAT_EQ(q.h[std::size_t(47 + k)], kernel[k]);
    EXPECT_NEAR(added, 1.0, 1e-6);
    EXPECT_EQ(q.h[46], 0.0f);
    EXPECT_EQ(q.h[54], 0.0f);
    EXPECT_EQ(q.settle(150, 0), 0.0);
    EXPECT_EQ(q.settle(150, -5), 0.0);
}

// --------------------------------------------------------------------- sync and shedding

namespace {

// A field with one window whose cap is filled evenly to `h` at every column in its spans.
struct OneWindow {
    SnowField f = field(1000, 700);
    SnowSurface s = window(7, 200, 300, 300);

    explicit OneWindow(float h = 6)
    {
        f.step(0.01f, 0, 0, {s});
        fill(*f.pile(7), h);
    }
    SnowField::Pile* pile() { return f.pile(7); }
};

} // namespace

TEST(SnowFieldSync, SmallMovesKeepTheCapLargerOnesShedIt)
{
    struct Case {
        double dx, dy, dw;
        bool keeps;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 0, true, "1 point right"},
        {1.5, -1.5, 0, true, "1.5 points up and right"},
        {0, 0, 2, true, "2 points wider"},
        {2, 0, 0, false, "2 points right"},
        {0, 2, 0, false, "2 points down"},
        {0, -2, 0, false, "2 points up"},
        {0, 0, -2.5, false, "2.5 points narrower"},
        {-40, 0, 0, false, "dragged 40 left"},
    };
    for (const Case& c : cases) {
        OneWindow w;
        const SnowField::Pile* before = w.pile();
        const std::vector<float> heights = before->h;
        const QRectF rect = before->rect;
        SnowSurface moved = w.s;
        moved.rect = QRectF(w.s.rect.x() + c.dx, w.s.rect.y() + c.dy, w.s.rect.width() + c.dw, w.s.rect.height());
        moved.spans = {{moved.rect.left() + 2, moved.rect.right() - 2}};
        w.f.step(0.0001f, 0, 0, {moved});
        const SnowField::Pile* after = w.pile();
        ASSERT_TRUE(after) << c.what;
        if (c.keeps) {
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(after->rect, rect) << c.what << ": the old rectangle is kept";
            EXPECT_EQ(after->h, heights) << c.what;
            EXPECT_EQ(w.f.chunks().size(), 0u) << c.what;
            EXPECT_EQ(after->spans, moved.spans) << c.what;
        } else {
            EXPECT_EQ(after->rect, moved.rect) << c.what;
            EXPECT_EQ(after->total(), 0.0) << c.what << ": a new empty cap";
            // Every second column in the spans with more than 1.2 points: 150 columns.
            EXPECT_EQ(w.f.chunks().size(), 49u) << c.what;
            EXPECT_EQ(w.f.ledger().pilesShed, 1) << c.what;
            EXPECT_NEAR(w.f.ledger().shed, -6.0 * 101, 1e-3) << c.what;
        }
    }
}

TEST(SnowFieldSync, ShedChunksAreFlungWithTheWindow)
{
    // Random numbers 0.5: the chunk's own scatter is (0, -20).
    struct Case {
        double dx, dy;
        float vx, vy;
    };
    const Case cases[] = {
        {2, 0, 0.4f * 20, -20},     // right: carried along
        {0, 2, 0, -20},             // down: not flung downwards
        {0, -2, 0, 0.3f * -20 - 20},  // up: lifted
        {100, -100, 0.4f * 300, 0.3f * -200 - 20},   // clamped to 300 and 200
    };
    for (const Case& c : cases) {
        OneWindow w(4);
        SnowSurface moved = w.s;
        moved.rect.translate(c.dx, c.dy);
        w.f.step(0.0001f, 0, 0, {moved});
        ASSERT_FALSE(w.f.chunks().empty());
        // (The chunks already took one tiny step of gravity.)
        const SnowField::Chunk& k = w.f.chunks().front();
        EXPECT_NEAR(k.v.x, c.vx, 1e-3f) << c.dx << ", " << c.dy;
        EXPECT_NEAR(k.v.y, c.vy, 0.1f) << c.dx << ", " << c.dy;
        EXPECT_FLOAT_EQ(k.r, std::max(0.55f * 4, 1.5f));
        EXPECT_FLOAT_EQ(k.snow, (4 + 4) * 3 * 0.9f);
        EXPECT_NEAR(k.p.x, 206, 0.05f);   // column 2: the first in the span from 202
    }
}

TEST(SnowFieldSync, AVanishedWindowShedsOutsideAGraceAndWaitsWithinOne)
{
    // Outside a grace period: shed at once.
    {
        OneWindow w;
        w.f.step(0.05f, 0, 0, {});
        EXPECT_EQ(w.pile(), nullptr);
        EXPECT_EQ(w.f.chunks().size(), 49u);
    }
    // Within 1.5 seconds of a change of workspace: kept, hidden, for up to 2 seconds...
    for (const float away : {0.5f, 1.9f}) {
        OneWindow w;
        const std::vector<float> heights = w.pile()->h;
        w.f.quietUntil = w.f.t() + 1.5f;
        w.f.step(0.05f, 0, 0, {});   // t within the grace
        ASSERT_NE(w.pile(), nullptr);
        EXPECT_TRUE(w.pile()->spans.empty());
        EXPECT_EQ(w.f.snowDepth(QPointF(350, 297)), 0.0f) << "not shown";
        for (float gone = 0.05f; gone < away; gone += 0.05f)
            w.f.step(0.05f, 0, 0, {});   // later steps are past the grace; it keeps waiting
        ASSERT_NE(w.pile(), nullptr) << away;
        EXPECT_TRUE(w.f.chunks().empty());
        // ...and its window comes back in time: the snow shows again.
        w.f.step(0.05f, 0, 0, {w.s});
        ASSERT_NE(w.pile(), nullptr);
        EXPECT_EQ(w.pile()->h, heights);
        EXPECT_EQ(w.pile()->missing, 0.0f);
        EXPECT_FLOAT_EQ(w.f.snowDepth(QPointF(350, 297)), 6);
    }
    // ...but not longer: gone, without chunks.
    {
        OneWindow w;
        w.f.quietUntil = w.f.t() + 1.5f;
        for (int i = 0; i < 41; ++i)
            w.f.step(0.05f, 0, 0, {});
        EXPECT_EQ(w.pile(), nullptr);
        EXPECT_TRUE(w.f.chunks().empty());
        EXPECT_EQ(w.f.ledger().pilesExpired, 1);
        EXPECT_NEAR(w.f.ledger().expired, -6.0 * 101, 1e-3);
    }
}

TEST(SnowFieldSync, ALightPileVanishesWithoutChunks)
{
    for (const float sum : {4.0f, 4.2f}) {
        OneWindow w(0);
        w.pile()->h[50] = sum / 2;
        w.pile()->h[52] = sum / 2;   // 2 and 2 (or 2.1 and 2.1): neither is a chunk unless over 1.2
        w.f.step(0.01f, 0, 0, {});
        EXPECT_EQ(w.pile(), nullptr);
        EXPECT_EQ(w.f.chunks().size(), sum > 4 ? 2u : 0u) << sum;
    }
}

TEST(SnowFieldSync, AWindowInFrontHidesPartOfACapUntilItMovesAway)
{
    OneWindow w;
    SnowSurface half = w.s;
    half.spans = {{202, 300}};   // a window in front covers x 300 ... 498
    w.f.step(0.01f, 0, 0, {half});
    ASSERT_NE(w.pile(), nullptr);
    EXPECT_FLOAT_EQ(w.f.snowDepth(QPointF(250, 297)), 6);
    EXPECT_EQ(w.f.snowDepth(QPointF(400, 297)), 0.0f);
    EXPECT_FLOAT_EQ(w.pile()->h[66], 6) << "hidden snow stays in its columns";
    w.f.step(0.01f, 0, 0, {w.s});
    EXPECT_FLOAT_EQ(w.f.snowDepth(QPointF(400, 297)), 6);
    EXPECT_TRUE(w.f.chunks().empty());
    // A window in front of the whole edge: the edge is no surface any more, and it sheds.
    w.f.step(0.01f, 0, 0, {});
    EXPECT_EQ(w.pile(), nullptr);
    EXPECT_FALSE(w.f.chunks().empty());
}

TEST(SnowFieldSync, GroundSpansBesideADockBar)
{
    SnowField f = field(1000, 700);
    struct Case {
        std::vector<SnowSurface> surfaces;
        std::vector<SnowSurface::Span> want;
    };
    const std::vector<Case> cases = {
        {{}, {{0, 1000}}},
        {{dock(200, 640, 600, 60)}, {{0, 200}, {800, 1000}}},
        {{dock(4, 640, 990, 60)}, {}},                       // pieces of 4 and 6 points vanish
        {{dock(7, 640, 985, 60)}, {{0, 7}, {992, 1000}}},    // 7 and 8 stay
        {{dock(200, 600, 600, 60)}, {{0, 1000}}},            // ends 40 above the bottom: no bar
        {{dock(0, 640, 300, 60), dock(700, 640, 300, 60, 901)}, {{300, 700}}},
        {{window(1, 200, 500, 600, 200)}, {{0, 1000}}},      // a window is no dock
    };
    for (const Case& c : cases) {
        f.step(0.01f, 0, 0, c.surfaces);
        EXPECT_EQ(f.ground().spans, c.want);
    }
}

TEST(SnowFieldSync, SpansAreKeptSortedAndDisjoint)
{
    SnowField f = field(1000, 700);
    SnowSurface s = window(1, 100, 300, 400);
    s.spans = {{300, 350}, {110, 200}, {150, 250}, {400, 380}, {std::nan(""), 5}};
    f.step(0.01f, 0, 0, {s});
    EXPECT_EQ(f.pile(1)->spans, (std::vector<SnowSurface::Span> {{110, 250}, {300, 350}}));
}

// ------------------------------------------------------------------ depth and activity

TEST(SnowField, SnowDepthAroundACap)
{
    OneWindow w(2);   // a 2-point cap on an edge at y 300: its top at 298
    struct Case {
        double x, y;
        float want;
    };
    const Case cases[] = {
        {350, 295, 2},     // 3 points above the top
        {350, 294, 0},     // 4 points above it
        {350, 303, 2},     // 3 points below the edge
        {350, 303.5, 0},
        {201, 298, 0},     // outside the spans (202 ... 498)
        {499, 298, 0},
        {202, 298, 2},
        {100, 298, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.f.snowDepth(QPointF(c.x, c.y)), c.want) << c.x << ", " << c.y;
    // The deepest column nearby wins, the ground included.
    fill(w.f.ground(), 9);
    EXPECT_FLOAT_EQ(w.f.snowDepth(QPointF(350, 695)), 9);
}

TEST(SnowField, ActiveUntilTheLastSnowHasMelted)
{
    OneWindow w(0);
    EXPECT_FALSE(w.f.isActive());
    w.pile()->h[30] = 0.06f;
    EXPECT_TRUE(w.f.isActive());
    w.pile()->h[30] = 0.05f;
    EXPECT_FALSE(w.f.isActive());
    w.f.ground().h[3] = 3;
    EXPECT_TRUE(w.f.isActive());
    // Melting at 40 clears it within a frame or two.
    w.f.step(0.1f, 0, 40, {w.s});
    EXPECT_FALSE(w.f.isActive());
    EXPECT_NEAR(w.f.ledger().melted, -3.05, 1e-5);
    SnowField::Flake flake;
    w.f.flakes().push_back(flake);
    EXPECT_TRUE(w.f.isActive());
}

TEST(SnowField, MeltRemovesAtLeastTheRateAndAFractionOfTheHeight)
{
    OneWindow w(10);
    w.f.step(0.1f, 0, 2, {w.s});
    // h - (0.04 h + 1) x melt x dt = 10 - 1.4 x 0.2
    EXPECT_NEAR(w.pile()->h[50], 10 - 1.4f * 0.2f, 1e-5f);
}

TEST(SnowField, ClearEmptiesEverything)
{
    OneWindow w;
    fill(w.f.ground(), 5);
    w.f.step(0.1f, 2, 0, {w.s});
    w.f.held = ballOfRadius(5);
    w.f.thrown().push_back(ballOfRadius(6));
    w.f.puffs().push_back({});
    ASSERT_TRUE(w.f.isActive());
    const double total = w.f.snowTotal();
    w.f.clear();
    EXPECT_FALSE(w.f.isActive());
    EXPECT_TRUE(w.f.piles().empty());
    EXPECT_TRUE(w.f.flakes().empty());
    EXPECT_FALSE(w.f.held.has_value());
    EXPECT_EQ(w.f.snowTotal(), 0.0);
    EXPECT_NEAR(w.f.ledger().cleared, -total, 1e-6);
    EXPECT_EQ(w.f.ground().columns(), 334);
    EXPECT_EQ(w.f.ground().spans.size(), 1u);
}

// ------------------------------------------------------------------------------- snowballs

TEST(SnowBall, PickingUpNeedsMoreThanOneAndAHalfPoints)
{
    for (const float depth : {1.5f, 1.6f}) {
        OneWindow w(depth);
        const bool picked = w.f.pickUp(QPointF(350, 299));
        EXPECT_EQ(picked, depth > 1.5f) << depth;
        if (!picked) {
            EXPECT_FALSE(w.f.held.has_value());
            continue;
        }
        ASSERT_TRUE(w.f.held.has_value());
        // Sitting on the edge (y 300) sunk half a point: centre at 300 - 3 + 0.5.
        EXPECT_FLOAT_EQ(w.f.held->p.x, 350);
        EXPECT_FLOAT_EQ(w.f.held->p.y, 297.5f);
        EXPECT_FLOAT_EQ(w.f.pointer.x, 350);
        // The scoop at once took the three columns within 5 points (348, 351 ... column
        // 49 at 347, 50 at 350, 51 at 353), all of their snow.
        EXPECT_EQ(w.pile()->h[50], 0.0f);
        EXPECT_EQ(w.pile()->h[49], 0.0f);
        EXPECT_EQ(w.pile()->h[51], 0.0f);
        EXPECT_FLOAT_EQ(w.pile()->h[48], depth);
        EXPECT_FLOAT_EQ(w.pile()->h[52], depth);
        EXPECT_NEAR(w.f.held->area, 3 * depth * 3 * 0.6f, 1e-5f);
        EXPECT_NEAR(w.f.ledger().scooped, -3 * depth, 1e-5);
        // A second press while holding picks up nothing more.
        EXPECT_FALSE(w.f.pickUp(QPointF(300, 299)));
    }
}

TEST(SnowBall, AFullGrownBallTakesNoMore)
{
    for (const float r : {39.9f, 40.0f}) {   // (40: exactly, or the float just above)
        OneWindow w(6);
        w.f.held = ballOfRadius(r, w.f.resting({350, 299}, r));
        const float area = w.f.held->area;
        w.f.scoop();
        if (r < 40)
            EXPECT_GT(w.f.held->area, area) << r;
        else
            EXPECT_EQ(w.f.held->area, area) << r;
    }
}

TEST(SnowBall, RestingOnTheHighestEdgeNearThePointer)
{
    SnowField f = field(1000, 700);
    f.step(0.01f, 0, 0, {window(1, 100, 300, 400), window(2, 200, 310, 400)});
    struct Case {
        Float2 p;
        float r;
        Float2 want;
    };
    const Case cases[] = {
        {{300, 299}, 5, {300, 295.5f}},   // both edges count: the higher one (300)
        {{300, 290}, 5, {300, 295.5f}},
        {{300, 283}, 5, {300, 280.5f}},   // 17 above the first: in the air
        {{300, 305}, 5, {300, 295.5f}},   // 5 below the first edge still
        {{300, 306}, 5, {300, 305.5f}},   // now only the second one (310)
        {{550, 306}, 5, {550, 305.5f}},   // beside the first window
        {{300, 692}, 4, {300, 696.5f}},   // on the ground (its edge at 700)
        {{150, 100}, 8, {150, 96}},       // nowhere near an edge
    };
    for (const Case& c : cases) {
        const Float2 got = f.resting(c.p, c.r);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.p.x << ", " << c.p.y;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.p.x << ", " << c.p.y;
    }
}

TEST(SnowBall, DragsAreSplitIntoSubSteps)
{
    struct Case {
        float radius;
        float drag;
        int steps;
    };
    const Case cases[] = {
        {10, 100, 21},    // trunc(100 / 5) + 1
        {3, 500, 40},     // at most 40
        {2, 10, 6},       // small balls: 2-point steps
        {3, 10, 6},       // radius 3: max(1.5, 2) = 2
        {20, 95, 10},
        {10, 0, 1},
    };
    for (const Case& c : cases) {
        SnowField f = field(1000, 700);   // no snow anywhere: the ball does not grow
        f.held = ballOfRadius(c.radius, {100, 100});
        f.pointer = {100, 100};
        f.carry(QPointF(100 + c.drag, 100));
        EXPECT_EQ(f.lastCarrySteps(), c.steps) << c.radius << " " << c.drag;
        EXPECT_NEAR(f.pointer.x, 100 + c.drag, 1e-3f);
    }
    SnowField f = field();
    f.carry(QPointF(10, 10));   // no ball: nothing
    EXPECT_EQ(f.lastCarrySteps(), 0);
    EXPECT_FALSE(f.held.has_value());
}

TEST(SnowBall, RollingAlongABareEdgeTurnsByDistanceOverRadius)
{
    for (const float r : {4.0f, 12.0f}) {
        SnowField f = field(1000, 700);
        f.step(0.01f, 0, 0, {window(1, 100, 300, 600)});
        f.pointer = {200, 299};
        f.held = ballOfRadius(r, f.resting(f.pointer, r));
        f.carry(QPointF(200 + 2 * kPi * r, 299));
        EXPECT_NEAR(f.held->spin, 2 * kPi, 1e-4f) << r;
        EXPECT_NEAR(f.held->p.y, 300 - r + 0.5f, 1e-5f);
    }
}

TEST(SnowBall, CarryingThroughSnowGrowsTheBall)
{
    OneWindow w(8);
    const double before = w.f.snowTotal();
    ASSERT_TRUE(w.f.pickUp(QPointF(220, 299)));
    float area = w.f.held->area;
    for (int x = 222; x < 480; x += 2) {
        w.f.carry(QPointF(x, 299));
        EXPECT_GE(w.f.held->area, area);
        area = w.f.held->area;
    }
    EXPECT_GT(w.f.held->radius(), 10);
    // What the cap lost is what the ball took, 60 % of it sticking.
    const double taken = before - w.f.snowTotal();
    EXPECT_NEAR(w.f.held->area, taken * 3 * 0.6, 1e-4 * taken);
    EXPECT_NEAR(w.f.ledger().scooped, -taken, 1e-6 * taken);
}

TEST(SnowBall, ReleaseClampsTheSpeedAndDropsScraps)
{
    struct Case {
        float area;
        Float2 v;
        bool thrown;
        Float2 want;
    };
    const Case cases[] = {
        {100, {4000, 0}, true, {2600, 0}},
        {100, {-3000, 4000}, true, {-1560, 2080}},
        {100, {300, -200}, true, {300, -200}},
        {10, {300, 0}, false, {}},
        {10.01f, {300, 0}, true, {300, 0}},
    };
    for (const Case& c : cases) {
        SnowField f = field();
        SnowField::Ball b;
        b.area = c.area;
        b.spin = 1.5f;
        f.held = b;
        f.release(c.v);
        EXPECT_FALSE(f.held.has_value());
        ASSERT_EQ(f.thrown().size(), c.thrown ? 1u : 0u) << c.area;
        if (c.thrown) {
            EXPECT_NEAR(f.thrown()[0].v.x, c.want.x, 1e-2f);
            EXPECT_NEAR(f.thrown()[0].v.y, c.want.y, 1e-2f);
            EXPECT_EQ(f.thrown()[0].spin, 1.5f);
        }
    }
    SnowField f = field();
    f.release({100, 0});   // nothing held: nothing
    EXPECT_TRUE(f.thrown().empty());
}

TEST(SnowBall, MouseHandlersThrowWithThePointersRecentSpeed)
{
    struct Case {
        std::vector<std::pair<double, double>> drags;   // (time, x)
        double upTime, upX;
        float vx;
    };
    const Case cases[] = {
        {{{0.05, 360}, {0.10, 380}}, 0.15, 400, 400},        // from the press at t 0 (age 0.15 > 0.1): the 0.05 sample
        {{{0.02, 352}}, 0.3, 380, 0},                        // rested for more than 0.1 s
        {{{0.100, 360}}, 0.11, 370, 0},                      // the only recent sample within 0.012 s
        {{{0.02, 352}, {0.04, 354}, {0.20, 500}}, 0.25, 510, 200},   // samples before 0.08 were dropped
    };
    for (const Case& c : cases) {
        OneWindow w(8);
        ASSERT_TRUE(w.f.mouseDown(QPointF(350, 299), 0.0));
        for (const auto& [t, x] : c.drags)
            w.f.mouseDragged(QPointF(x, 299), t);
        w.f.held->area = 200;   // heavy enough to be thrown, whatever it scooped
        w.f.mouseUp(QPointF(c.upX, 299), c.upTime);
        EXPECT_FALSE(w.f.held.has_value());
        ASSERT_EQ(w.f.thrown().size(), 1u);
        EXPECT_NEAR(w.f.thrown()[0].v.x, c.vx, 1e-2f) << c.upTime;
        EXPECT_EQ(w.f.thrown()[0].v.y, 0.0f);
    }
    // Where the snow is thin, a press picks up nothing.
    OneWindow thin(1);
    EXPECT_FALSE(thin.f.mouseDown(QPointF(350, 299), 0));
    thin.f.mouseDragged(QPointF(360, 299), 0.05);
    thin.f.mouseUp(QPointF(370, 299), 0.1);
    EXPECT_TRUE(thin.f.thrown().empty());
}

namespace {

// A field with a fire at (600, 500, 120, 60), a ball of radius r flying into it from above.
struct FireShot {
    SnowField f = field(1000, 700);
    std::vector<std::pair<float, bool>> calls;
    std::vector<QPointF> asked;

    FireShot(float r, bool lit, std::optional<bool> visible = std::nullopt)
    {
        f.fireTarget = QRectF(600, 500, 120, 60);
        f.fireLit = lit;
        f.onFire = [this](float radius, bool wasLit) { calls.emplace_back(radius, wasLit); };
        if (visible)
            f.fireVisible = [this, v = *visible](QPointF p) {
                asked.push_back(p);
                return v;
            };
        SnowField::Ball b = ballOfRadius(r, {660, 495});
        b.v = {0, 300};
        f.thrown().push_back(b);
    }
    void run(int steps = 30)
    {
        for (int i = 0; i < steps; ++i)
            f.step(1 / 30.0f, 0, 0, {});
    }
};

} // namespace

TEST(SnowBall, IntoALitFireItHissesIntoSteam)
{
    struct Case {
        float r;
        std::size_t puffs;
    };
    for (const Case& c : {Case {10, 17}, Case {25, 24}, Case {3, 13}}) {
        FireShot shot(c.r, true);
        shot.f.step(1 / 30.0f, 0, 0, {});
        ASSERT_EQ(shot.calls.size(), 1u) << c.r;
        EXPECT_FLOAT_EQ(shot.calls[0].first, c.r);
        EXPECT_TRUE(shot.calls[0].second);
        EXPECT_TRUE(shot.f.thrown().empty());
        EXPECT_EQ(shot.f.puffs().size(), c.puffs) << "trunc(0.5 R) + 12";
        EXPECT_TRUE(shot.f.chunks().empty());
        for (const SnowField::Puff& p : shot.f.puffs()) {
            EXPECT_LE(p.age, 0.0f);
            EXPECT_LT(p.v.y, 0.0f) << "rising";
        }
    }
    // Never more than 160 puffs.
    FireShot shot(30, true);
    shot.f.puffs().resize(150, SnowField::Puff {{}, {}, 1, 1, 0, 100, 0});
    shot.f.step(1 / 30.0f, 0, 0, {});
    EXPECT_EQ(shot.f.puffs().size(), 160u);
}

TEST(SnowBall, IntoAColdFireItBurstsIntoDryLumps)
{
    for (const float r : {10.0f, 40.0f}) {
        FireShot shot(r, false);
        shot.f.step(1 / 30.0f, 0, 0, {});
        ASSERT_EQ(shot.calls.size(), 1u);
        EXPECT_FALSE(shot.calls[0].second);
        EXPECT_TRUE(shot.f.puffs().empty());
        EXPECT_EQ(shot.f.chunks().size(), std::size_t(std::min(int((0.9f * r + 4) * 1.2f), 30))) << r;
        for (const SnowField::Chunk& k : shot.f.chunks())
            EXPECT_EQ(k.snow, 0.0f);
    }
}

TEST(SnowBall, TheFireRectangleIsGrownByAFractionOfTheRadius)
{
    // A ball of radius 10 whose centre comes within 4 points of the fire's left edge.
    for (const float x : {595.0f, 597.0f, 725.0f}) {
        FireShot shot(10, true);
        shot.f.thrown()[0].p = {x, 470};
        shot.run(10);
        EXPECT_EQ(shot.calls.size(), x >= 596 && x < 724 ? 1u : 0u) << x;
    }
}

TEST(SnowBall, AHiddenFireLetsTheBallPassAndIsAskedOnce)
{
    FireShot shot(10, true, false);
    shot.run(40);
    EXPECT_TRUE(shot.calls.empty());
    EXPECT_EQ(shot.asked.size(), 1u);
    EXPECT_TRUE(shot.f.thrown().empty()) << "it fell on past the fire and off the screen";
    FireShot seen(10, true, true);
    seen.run(5);
    EXPECT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.asked.size(), 1u);
    // Without onFire the ball still goes into the fire.
    FireShot quiet(10, true);
    quiet.f.onFire = nullptr;
    quiet.run(5);
    EXPECT_TRUE(quiet.f.thrown().empty());
    EXPECT_EQ(quiet.f.puffs().size(), 17u);
}

TEST(SnowBall, ALandingBallSplatsOnTheCap)
{
    SnowField f = field(1000, 700);
    const SnowSurface s = window(1, 200, 300, 300);
    f.step(0.01f, 0, 0, {s});
    SnowField::Ball b = ballOfRadius(12, {350, 280});
    b.v = {0, 200};
    f.thrown().push_back(b);
    // It lands once the point half a radius below its centre crosses the edge at 300.
    for (int i = 0; i < 30 && !f.thrown().empty(); ++i)
        f.step(0.01f, 0, 0, {s});
    ASSERT_TRUE(f.thrown().empty());
    EXPECT_EQ(f.ledger().ballsSplatted, 1);
    const SnowField::Pile& p = *f.pile(1);
    // 60 % of the ball over nine columns with weights 0.2 ... 1 ... 0.2 (sum 5), then
    // relaxed at the end of the step.
    const float snow = b.area * 0.6f / 3;
    const float weights[] = {0.2f, 0.4f, 0.6f, 0.8f, 1, 0.8f, 0.6f, 0.4f, 0.2f};
    SnowField::Pile want = p;
    std::fill(want.h.begin(), want.h.end(), 0.0f);
    for (int k = 0; k < 9; ++k)
        want.h[std::size_t(46 + k)] = weights[k] * snow / 5;
    want.relax();
    for (int j = 40; j < 61; ++j)
        EXPECT_NEAR(p.h[std::size_t(j)], want.h[std::size_t(j)], 1e-4f) << j;
    EXPECT_NEAR(f.ledger().splatted, snow, 1e-3);
    // The other 40 % flies off as trunc(0.9 x 12 + 4) = 14 lumps.
    ASSERT_EQ(f.chunks().size(), 14u);
    for (const SnowField::Chunk& k : f.chunks())
        EXPECT_NEAR(k.snow, b.area * 0.4f / 14, 1e-3f);
}

TEST(SnowBall, ASplatHeapsUpToOnePointSixTimesMaxHeight)
{
    SnowField f = field(1000, 700);
    const SnowSurface s = window(1, 200, 300, 300);
    f.step(0.01f, 0, 0, {s});
    fill(*f.pile(1), 20);
    SnowField::Ball b = ballOfRadius(40, {350, 220});
    b.v = {0, 300};
    f.thrown().push_back(b);
    for (int i = 0; i < 30 && !f.thrown().empty(); ++i)
        f.step(0.01f, 0, 0, {s});
    EXPECT_FLOAT_EQ(f.pile(1)->h[50], 1.6f * 15);
}

TEST(SnowBall, ThrownBallsLeaveTheScreenOnlyAtTheSidesAndTheBottom)
{
    SnowField f = field(1000, 700);
    SnowField::Ball up = ballOfRadius(5, {500, 100});
    up.v = {0, -1500};
    f.thrown().push_back(up);
    SnowField::Ball side = ballOfRadius(5, {900, 100});
    side.v = {2000, 0};
    f.thrown().push_back(side);
    f.step(0.1f, 0, 0, {});
    ASSERT_EQ(f.thrown().size(), 2u);
    EXPECT_LT(f.thrown()[0].p.y, 0.0f);
    f.step(0.1f, 0, 0, {});
    ASSERT_EQ(f.thrown().size(), 1u) << "the one flying sideways left past 120 points";
    for (int i = 0; i < 10; ++i)
        f.step(0.1f, 0, 0, {});
    ASSERT_EQ(f.thrown().size(), 1u) << "no limit at the top";
    EXPECT_GT(f.thrown()[0].v.y, 0.0f) << "the one thrown up comes back down";
    for (int i = 0; i < 40 && !f.thrown().empty(); ++i)
        f.step(0.1f, 0, 0, {});
    EXPECT_TRUE(f.thrown().empty());
}

TEST(SnowBall, PuffsFadeInAndOut)
{
    SnowField::Puff p;
    p.life = 2;
    p.a0 = 0.6f;
    struct Case {
        float age, want;
    };
    for (const Case& c : {Case {0.1f, 0.5f * 0.95f * 0.95f * 0.6f}, Case {0.2f, 0.9f * 0.9f * 0.6f},
                          Case {1.0f, 0.25f * 0.6f}, Case {2.0f, 0}}) {
        p.age = c.age;
        EXPECT_NEAR(p.opacity(), c.want, 1e-6f) << c.age;
    }
    SnowField f = field();
    SnowField::Puff q;
    q.life = 2;
    q.a0 = 0.5f;
    q.age = -0.05f;
    q.v = {0, -100};
    q.r = 10;
    f.puffs().push_back(q);
    f.step(0.04f, 0, 0, {});
    EXPECT_EQ(f.puffs()[0].p.y, 0.0f) << "waiting";
    f.step(0.04f, 0, 0, {});
    EXPECT_LT(f.puffs()[0].p.y, 0.0f);
    EXPECT_GT(f.puffs()[0].r, 10.0f);
    for (int i = 0; i < 24; ++i)
        f.step(0.08f, 0, 0, {});
    EXPECT_EQ(f.puffs().size(), 1u);
    f.step(0.1f, 0, 0, {});
    EXPECT_TRUE(f.puffs().empty()) << "gone once its age passes its life";
}

// -------------------------------------------------------------------------------- drawing

TEST(SnowFieldDrawing, QuadsOfEveryKind)
{
    SnowField f = field(1000, 700);
    f.step(0.01f, 0, 0, {window(1, 200, 300, 300)});
    f.pile(1)->h[50] = 4;
    f.pile(1)->h[51] = 2;
    SnowField::Flake flake;
    flake.p = {100, 50};
    flake.r = 2;
    flake.a = 0.8f;
    f.flakes().push_back(flake);
    SnowField::Chunk chunk;
    chunk.p = {120, 60};
    chunk.r = 1.5f;
    chunk.a = 1;
    f.chunks().push_back(chunk);
    f.held = ballOfRadius(10, {400, 290});
    f.held->spin = 0.7f;
    SnowField::Puff puff;
    puff.p = {700, 400};
    puff.r = 12;
    puff.age = 1;
    puff.life = 2;
    puff.a0 = 0.4f;
    puff.seed = 3;
    f.puffs().push_back(puff);
    SnowField::Puff waiting = puff;
    waiting.age = -0.1f;
    f.puffs().push_back(waiting);

    // 6 x (1 flake + 1 chunk + 2 puffs + 1) + 12 x (101 + 334 columns)
    EXPECT_EQ(f.vertexBound(), 6 * 5 + 12 * (101 + 334));
    const std::vector<SnowVertex> v = vertices(f);
    // flake, chunk, segments 49, 50, 51 (each with a column of snow), ball, one puff
    ASSERT_EQ(v.size(), 6u * 2 + 12u * 3 + 6u * 2);

    const auto expect = [](const SnowVertex& s, Float4 a, Float4 b, const char* what) {
        EXPECT_FLOAT_EQ(s.a.x, a.x) << what;
        EXPECT_FLOAT_EQ(s.a.y, a.y) << what;
        EXPECT_FLOAT_EQ(s.a.z, a.z) << what;
        EXPECT_FLOAT_EQ(s.a.w, a.w) << what;
        EXPECT_FLOAT_EQ(s.b.x, b.x) << what;
        EXPECT_FLOAT_EQ(s.b.y, b.y) << what;
        EXPECT_FLOAT_EQ(s.b.z, b.z) << what;
        EXPECT_FLOAT_EQ(s.b.w, b.w) << what;
    };
    // The flake: half-size 1.7 r + 1 = 4.4, in the order TL TR BL TR BR BL.
    const float q = 4.4f / 2;
    expect(v[0], {95.6f, 45.6f, 0, 0}, {-q, -q, 0.8f, 2}, "flake TL");
    expect(v[1], {104.4f, 45.6f, 0, 0}, {q, -q, 0.8f, 2}, "flake TR");
    expect(v[2], {95.6f, 54.4f, 0, 0}, {-q, q, 0.8f, 2}, "flake BL");
    expect(v[3], v[1].a, v[1].b, "flake TR again");
    expect(v[4], {104.4f, 54.4f, 0, 0}, {q, q, 0.8f, 2}, "flake BR");
    expect(v[5], v[2].a, v[2].b, "flake BL again");
    expect(v[6], {120 - 3.55f, 60 - 3.55f, 0, 0}, {-3.55f / 1.5f, -3.55f / 1.5f, 1, 1.5f}, "chunk TL");
    // The segment between columns 50 (x 350, 4 points) and 51 (x 353, 2 points).
    const SnowVertex* seg = &v[12 + 12];
    expect(seg[0], {350, 296, 1, 0}, {0, 0, 1, 4}, "body TL");
    expect(seg[1], {353, 298, 1, 0}, {0, 0, 1, 2}, "body TR");
    expect(seg[2], {350, 301.5f, 1, 5.5f}, {0, 1, 1, 4}, "body BL");
    expect(seg[4], {353, 301.5f, 1, 3.5f}, {0, 1, 1, 2}, "body BR");
    expect(seg[6], {350, 301.5f, 2, 0}, {0, 0, 4.0f / 6, 0}, "shadow TL");
    expect(seg[7], {353, 301.5f, 2, 0}, {0, 0, 2.0f / 6, 0}, "shadow TR");
    expect(seg[8], {350, 306.5f, 2, 0}, {0, 1, 4.0f / 6, 0}, "shadow BL");
    expect(seg[10], {353, 306.5f, 2, 0}, {0, 1, 2.0f / 6, 0}, "shadow BR");
    // The ball: half-size 1.35 R + 2 = 15.5.
    const SnowVertex* ball = &v[12 + 36];
    expect(ball[0], {384.5f, 274.5f, 7, 0.7f}, {-1.55f, -1.55f, 1, 10}, "ball TL");
    expect(ball[4], {415.5f, 305.5f, 7, 0.7f}, {1.55f, 1.55f, 1, 10}, "ball BR");
    const SnowVertex* steam = &v[12 + 36 + 6];
    expect(steam[0], {688, 388, 8, 3}, {-1, -1, puff.opacity(), 12}, "puff TL");
    expect(steam[4], {712, 412, 8, 3}, {1, 1, puff.opacity(), 12}, "puff BR");
}

TEST(SnowFieldDrawing, FlakesStreakInTheWind)
{
    SnowField f = field(1000, 700);
    f.step(0.01f, 3.0f, 0, {});   // storm 1: windStreak 1
    f.flakes().clear();
    SnowField::Flake flake;
    flake.p = {500, 300};
    flake.r = 2;
    flake.a = 1;
    flake.vx = 80;
    flake.vy = 60;   // speed 100: stretched by 1 + (100 - 40) / 55
    f.flakes().push_back(flake);
    const std::vector<SnowVertex> v = vertices(f);
    const float e = 1 + 60.0f / 55, m = 4.4f;
    const Float2 w = {0.8f, 0.6f}, n = {0.6f, -0.8f};
    // TL = p - e m w + m n
    EXPECT_NEAR(v[0].a.x, 500 - e * m * w.x + m * n.x, 1e-4f);
    EXPECT_NEAR(v[0].a.y, 300 - e * m * w.y + m * n.y, 1e-4f);
    // BR = p + e m w - m n
    EXPECT_NEAR(v[4].a.x, 500 + e * m * w.x - m * n.x, 1e-4f);
    EXPECT_NEAR(v[4].a.y, 300 + e * m * w.y - m * n.y, 1e-4f);
    EXPECT_NEAR(v[0].b.z, 0.45f / e + 0.55f, 1e-6f);
    // Slow flakes stay round.
    f.flakes()[0].vx = 0;
    f.flakes()[0].vy = 40;
    const std::vector<SnowVertex> round = vertices(f);
    EXPECT_FLOAT_EQ(round[0].a.x, 500 - m);
    EXPECT_FLOAT_EQ(round[0].b.z, 1);
}

TEST(SnowFieldDrawing, PartlyHiddenCapsDrawOnlyTheirSpans)
{
    SnowField f = field(1000, 700);
    SnowSurface s = window(1, 200, 300, 300);
    s.spans = {{202, 251}, {300.5, 400}};
    f.step(0.01f, 0, 0, {s});
    fill(*f.pile(1), 5);
    const std::vector<SnowVertex> v = vertices(f);
    // Segments 0 ... 16 in the first span (up to x 251) and 33 ... 65 in the second.
    ASSERT_EQ(v.size(), 12u * (17 + 33));
    EXPECT_FLOAT_EQ(v[0].a.x, 202);                    // the first body starts at the span's start
    EXPECT_FLOAT_EQ(v[12 * 17].a.x, 300.5f);           // the second span's first segment too
    for (const SnowVertex& x : v)
        EXPECT_TRUE((x.a.x >= 202 && x.a.x <= 251) || (x.a.x >= 300.5f && x.a.x <= 400)) << x.a.x;
}

// ------------------------------------------------------------------- long randomised runs

namespace {

// A desktop that changes at random: windows jitter by up to 1.5 points around where their
// pile was made, now and then jump far, appear and vanish; a dock along the bottom.
struct Desktop {
    struct Window {
        SnowSurface surface;
        QRectF home;   // where its pile was made
    };
    std::mt19937 rng;
    std::vector<Window> windows;
    std::int64_t nextId = 1;
    double w, h;

    Desktop(std::uint32_t seed, double width, double height) : rng(seed), w(width), h(height)
    {
        for (int i = 0; i < 8; ++i)
            add();
        SnowSurface d = dock(w * 0.2, h - 60, w * 0.6, 60);
        windows.push_back({d, d.rect});
    }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }
    void add()
    {
        SnowSurface s = window(nextId++, uniform(-40, w - 40), uniform(40, h - 100), uniform(80, w * 0.5));
        spans(s);
        windows.push_back({s, s.rect});
    }
    void spans(SnowSurface& s)
    {
        const double lo = std::max(s.rect.left() + 2, 0.0), hi = std::min(s.rect.right() - 2, w);
        s.spans.clear();
        if (lo > hi)
            return;
        if (chance(0.3)) {
            // Something in front of the middle.
            const double a = uniform(lo, hi), b = uniform(a, hi);
            if (a > lo + 6)
                s.spans.push_back({lo, a});
            if (b < hi - 6)
                s.spans.push_back({b, hi});
        } else {
            s.spans.push_back({lo, hi});
        }
    }
    // One frame's change. jitter false: every window back at its home. Returns the ids of
    // the windows that jumped.
    std::set<std::int64_t> change(bool jitter)
    {
        std::set<std::int64_t> jumped;
        for (Window& win : windows) {
            SnowSurface& s = win.surface;
            if (s.isDock)
                continue;
            const double roll = uniform(0, 1);
            if (jitter && roll < 0.2) {
                s.rect = QRectF(win.home.x() + uniform(-1.5, 1.5), win.home.y() + uniform(-1.5, 1.5),
                                win.home.width() + uniform(-2, 2), win.home.height());
                spans(s);
            } else if (jitter && roll < 0.215) {
                // Far: a move within 1.5 points would be a jitter that keeps the pile.
                const double dy = uniform(-100, 100), dx = uniform(-200, 200);
                win.home.translate(std::abs(dx) < 2 && std::abs(dy) < 2 ? dx + std::copysign(2.0, dx) : dx, dy);
                s.rect = win.home;
                spans(s);
                jumped.insert(s.id);
            } else if (!jitter || roll < 0.3) {
                s.rect = win.home;
                spans(s);
            }
        }
        if (chance(0.01) && windows.size() > 2) {
            const std::size_t i = std::size_t(uniform(0, double(windows.size())));
            if (!windows[i].surface.isDock)
                windows.erase(windows.begin() + std::ptrdiff_t(i));
        }
        if (chance(0.01) && windows.size() < 21)
            add();
        std::shuffle(windows.begin(), windows.end(), rng);
        return jumped;
    }
    std::vector<SnowSurface> surfaces() const
    {
        std::vector<SnowSurface> out;
        for (const Window& win : windows)
            out.push_back(win.surface);
        return out;
    }
};

} // namespace

TEST(SnowFieldRandomised, BoundLedgerAndSmallMovesHold)
{
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        const double w = seed % 2 ? 1440 : 800, h = seed % 2 ? 900 : 600;
        SnowField f(QSizeF(w, h), ParticleRandom::seeded(seed));
        Desktop desk(seed, w, h);
        f.fireTarget = QRectF(w * 0.4, h * 0.7, 160, 80);
        int fires = 0;
        f.onFire = [&](float, bool) { ++fires; };
        bool hidden = false;
        f.fireVisible = [&](QPointF) { return !hidden; };
        std::vector<SnowVertex> buffer;
        std::uint64_t picked = 0;
        std::int64_t smallMoves = 0;

        for (int frame = 0; frame < 6000; ++frame) {
            // Calm, snow, storms; melting now and then; the fire lit or cold, seen or hidden.
            const float rate = float((frame / 500) % 4) * 1.2f;
            const float melt = (frame / 700) % 3 == 2 ? 0.3f : 0.0f;
            f.fireLit = (frame / 900) % 2 == 0;
            hidden = (frame / 400) % 3 == 1;
            if (desk.chance(0.003))
                f.quietUntil = f.t() + 1.5f;

            // Piles are made where their windows are at first and after a clear: at home.
            const bool clearing = desk.chance(0.0005);
            if (clearing)
                f.clear();
            const std::set<std::int64_t> jumped = desk.change(frame > 0 && !clearing);
            const std::vector<SnowSurface> surfaces = desk.surfaces();
            std::map<std::int64_t, const SnowField::Pile*> before;
            for (const SnowSurface& s : surfaces)
                if (!jumped.count(s.id) && f.pile(s.id))
                    before[s.id] = f.pile(s.id);

            // Snowball play.
            if (!f.held && desk.chance(0.02)) {
                const SnowSurface& s = surfaces[std::size_t(desk.uniform(0, double(surfaces.size())))];
                if (!s.spans.empty()) {
                    const QPointF at(desk.uniform(s.spans[0].lo, s.spans[0].hi), s.rect.top() - 1);
                    picked += f.mouseDown(at, f.t()) ? 1 : 0;
                }
            } else if (f.held) {
                const QPointF to(f.pointer.x + desk.uniform(-30, 40), f.pointer.y + desk.uniform(-8, 8));
                if (desk.chance(0.05))
                    f.mouseUp(to, f.t());
                else
                    f.mouseDragged(to, f.t());
            }
            if (desk.chance(0.004)) {
                // A ball thrown at the fire.
                SnowField::Ball b;
                b.area = float(desk.uniform(20, 4000));
                b.p = {float(w * 0.4 + 80), float(h * 0.7 - 150)};
                b.v = {float(desk.uniform(-50, 50)), 200};
                f.thrown().push_back(b);
            }

            const double total = f.snowTotal();
            const double ledger = f.ledger().change();
            const double relaxed = f.ledger().relaxed;
            const float dt = desk.chance(0.01) ? 0.5f : float(desk.uniform(0.005, 0.05));
            f.step(dt, rate, melt, surfaces);

            // The bound holds.
            const int bound = f.vertexBound();
            buffer.resize(std::size_t(bound));
            SnowVertexWriter writer(buffer.data(), buffer.size());
            f.writeVertices(writer);
            ASSERT_FALSE(writer.overflowed()) << "seed " << seed << " frame " << frame;
            ASSERT_LE(writer.count(), std::size_t(bound));
            ASSERT_EQ(writer.count() % 3, 0u);

            // Every change of the snow is in the ledger, and relax moves snow only.
            const double change = f.snowTotal() - total;
            ASSERT_NEAR(change, f.ledger().change() - ledger, 1e-6 * (1 + total))
                << "seed " << seed << " frame " << frame;
            ASSERT_NEAR(f.ledger().relaxed - relaxed, 0.0, 1e-5 * (1 + total)) << "seed " << seed << " frame " << frame;

            // A window that stayed within 1.5 points (2 in width) of its pile kept it.
            for (const auto& [id, pile] : before) {
                ASSERT_EQ(f.pile(id), pile) << "seed " << seed << " frame " << frame << " window " << id;
                ++smallMoves;
            }
            ASSERT_LE(f.chunks().size(), std::size_t(SnowField::maxChunks));
            ASSERT_LE(f.puffs().size(), std::size_t(SnowField::maxPuffs));
        }
        const SnowField::Ledger& l = f.ledger();
        std::printf("seed %u: %lld flakes landed, %lld chunks settled, %lld splats, %lld piles shed (%lld chunks), "
                    "%lld expired, %llu pick-ups, %d balls in the fire, %lld piles kept through small moves; "
                    "ledger landed %.0f settled %.0f splatted %.0f scooped %.0f melted %.0f shed %.0f expired %.0f "
                    "cleared %.0f relaxed %.2g\n",
                    seed, (long long)l.flakesLanded, (long long)l.chunksSettled, (long long)l.ballsSplatted,
                    (long long)l.pilesShed, (long long)l.chunksShed, (long long)l.pilesExpired,
                    (unsigned long long)picked, fires, (long long)smallMoves, l.landed, l.settled, l.splatted,
                    l.scooped, l.melted, l.shed, l.expired, l.cleared, l.relaxed);
        // The run exercised what it is meant to.
        EXPECT_GT(l.flakesLanded, 1000);
        EXPECT_GT(l.chunksSettled, 10);
        EXPECT_GT(l.pilesShed, 5);
        EXPECT_GT(picked, 0u);
        EXPECT_LT(l.scooped, 0.0);
        EXPECT_LT(l.melted, 0.0);
        EXPECT_GT(fires + l.ballsSplatted, 0);
    }
}

TEST(SnowFieldRandomised, AWindowJitteringWithinOneAndAHalfPointsKeepsItsPileExactly)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-1.5, 1.5), widthJitter(-2, 2);
    std::uniform_real_distribution<float> height(0, 2.5f);
    SnowField f = field(1000, 700);
    const SnowSurface home = window(3, 200, 300, 420);
    f.step(0.01f, 0, 0, {home});
    SnowField::Pile* p = f.pile(3);
    for (float& h : p->h)
        h = height(rng);   // neighbours within 2.7: relax leaves it as it is
    const std::vector<float> heights = p->h;
    for (int i = 0; i < 500; ++i) {
        SnowSurface s = home;
        s.rect = QRectF(home.rect.x() + jitter(rng), home.rect.y() + jitter(rng), home.rect.width() + widthJitter(rng),
                        home.rect.height());
        s.spans = {{s.rect.left() + 2, s.rect.right() - 2}};
        f.step(1 / 30.0f, 0, 0, {s});
        ASSERT_EQ(f.pile(3), p);
        ASSERT_EQ(p->h, heights);
        ASSERT_EQ(p->rect, home.rect);
    }
    EXPECT_TRUE(f.chunks().empty());
}
