// Falling leaves and petals: spawn rates, landing on window edges and the floor, being
// knocked off, fading, and the quads they draw.
#include "overlay/LeafField.h"

#include "FieldTestSupport.h"
#include "platform/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace fieldtest;

namespace {
using Kind = LeafField::State::Kind;

LeafField field(float w, float h, std::shared_ptr<ParticleRandom> random, LeafField::Style style = LeafField::Style::leaves())
{
    return LeafField(QSizeF(w, h), style, nullptr, std::move(random));
}

// A leaf that falls straight down at 1.2 x 40 = 48 points per second (no sway), foot 0.3 x
// 20 = 6 points below its centre.
LeafField::Leaf faller(float x, float y)
{
    LeafField::Leaf leaf;
    leaf.p = {x, y};
    leaf.size = 20;
    leaf.fall = 40;
    leaf.alpha = 1;
    return leaf;
}

LeafField::Leaf lying(std::int64_t surface, const QRectF& ledge, float dx)
{
    LeafField::Leaf leaf = faller(float(ledge.left()) + dx, float(ledge.top()) - 4);
    leaf.state = LeafField::State::resting(surface, dx, ledge);
    leaf.squash = 0.5f;
    return leaf;
}

// The x a falling leaf without sway reaches in the first 0.1-second step of a field.
float afterFirstStep(float x) { return x + (6 + 5 * std::sin(0.07f * 0.1f)) * 0.1f; }

} // namespace

TEST(LeafField, SpawnRateScalesWithWidthRateAndAmount)
{
    struct Case {
        const char* style;
        float width, rate, amount, seconds;
        int leaves;
    };
    // (rate x spawn.rate + spawn.base) x amount leaves per second per 1440 points.
    const Case cases[] = {
        {"leaves", 1440, 1, 1, 2.95f, 0},     // 0.33 per second: one every 3 seconds
        {"leaves", 1440, 1, 1, 3.05f, 1},
        {"leaves", 1440, 1, 1, 30, 9},        // 9.9
        {"leaves", 2880, 1, 1, 30, 19},       // 19.8
        {"leaves", 1440, 0.5f, 2, 30, 14},    // 0.49 per second: 14.7
        {"leaves", 1440, 0.35f, 1, 30, 6},    // 0.2195 per second: 6.6
        {"leaves", 1440, 0.001f, 1000, 30, 0},
        {"leaves", 1440, 0, 3, 30, 0},
        {"petals", 1440, 1, 1, 9.5f, 5},      // 0.6 per second: 5.7
        {"petals", 720, 1, 1.8f, 30, 16},     // 0.54 per second: 16.2
    };
    std::printf("style   width  rate  amount  seconds  leaves\n");
    for (const Case& c : cases) {
        const auto style = std::string(c.style) == "leaves" ? LeafField::Style::leaves() : LeafField::Style::petals();
        // Every leaf starts at the same spot near the middle and no leaf leaves the field.
        LeafField f = field(c.width, 100000, constant(0.5f), style);
        const int steps = int(std::lround(c.seconds / 0.05f));
        for (int i = 0; i < steps; ++i)
            f.step(0.05f, c.rate, c.amount, {});
        std::printf("%-6s %6.0f %5.3f %7.1f %8.2f %7zu\n", c.style, c.width, c.rate, c.amount, c.seconds, f.leaves().size());
        EXPECT_EQ(int(f.leaves().size()), c.leaves) << c.style << " " << c.width << " " << c.rate << " " << c.amount;
    }
}

TEST(LeafField, NewLeavesStartAboveTheTopEdgeWithinTheirRanges)
{
    for (float u : {0.0f, 0.5f, 0.999f}) {
        LeafField f = field(1440, 900, constant(u));
        f.step(0.1f, 200, 1, {});   // 3.416 leaves owed; they fall for this step too
        ASSERT_EQ(f.leaves().size(), 3u);
        const LeafField::Leaf& leaf = f.leaves()[0];
        EXPECT_NEAR(leaf.size, 17 + 11 * u, 1e-3);
        EXPECT_NEAR(leaf.p.x, -40 + 1440 * u, 9.5);   // wind and sway: at most 95 points per second
        EXPECT_GT(leaf.p.y, -leaf.size);
        EXPECT_LT(leaf.p.y, -leaf.size + 6.3f);       // at most 1.2 x 52 points per second
        EXPECT_EQ(leaf.tex, int(16 * u));
        EXPECT_EQ(leaf.state.kind, Kind::falling);
        EXPECT_NEAR(leaf.alpha, 0.2f, 1e-6);          // it fades in while it falls
        EXPECT_EQ(leaf.squash, 1.0f);
        // Tumbling (fast turning) for draws below the style's share.
        if (u < 0.45f)
            EXPECT_GE(leaf.flipRate, 1.5f);
        else
            EXPECT_LE(std::fabs(leaf.flipRate), 0.3f);
    }
}

TEST(LeafField, LandsOnlyWithinFourPointsOfTheSpanEnds)
{
    struct Case {
        float fromSpanStart;   // where the foot crosses the edge, right of the span's start
        float draw;            // the random draw of the landing (lands below 0.8)
        bool lands;
    };
    const Case cases[] = {{3, 0.1f, false}, {5, 0.1f, true}, {5, 0.79f, true}, {5, 0.81f, false}, {50, 0.5f, true}};
    for (const Case& c : cases) {
        LeafField f = field(1440, 900, constant(c.draw));
        f.leaves().push_back(faller(300, 400 - 6 - 2));   // foot 2 points above the edge at y 400
        const float x = afterFirstStep(300);
        const SnowSurface window = surface(7, QRectF(x - c.fromSpanStart - 2, 400, 300, 200));
        f.step(0.1f, 0, 1, {window});
        ASSERT_EQ(f.leaves().size(), 1u);
        const LeafField::Leaf& leaf = f.leaves()[0];
        EXPECT_EQ(leaf.state.kind == Kind::resting, c.lands) << c.fromSpanStart << " " << c.draw;
        if (c.lands) {
            EXPECT_EQ(leaf.state.surface, 7);
            EXPECT_NEAR(leaf.state.dx, c.fromSpanStart + 2, 1e-3);
            EXPECT_EQ(leaf.state.ledge, window.rect);
            EXPECT_EQ(leaf.age, 0.0f);
        }
    }
}

TEST(LeafField, ALeafThatDoesNotCrossAnEdgeInThisStepDoesNotLand)
{
    // Already below the edge, or still more than one step above it.
    for (float footAbove : {-1.0f, 10.0f}) {
        LeafField f = field(1440, 900, constant(0));
        f.leaves().push_back(faller(300, 400 - 6 - footAbove));
        f.step(0.1f, 0, 1, {surface(1, QRectF(100, 400, 500, 200))});
        EXPECT_EQ(f.leaves()[0].state.kind, Kind::falling) << footAbove;
    }
}

TEST(LeafField, LedgeCapacity)
{
    struct Case {
        const char* style;
        double width;
        int capacity;
    };
    const Case cases[] = {{"leaves", 100, 2}, {"leaves", 200, 3}, {"leaves", 40, 2}, {"leaves", 1100, 20},
                          {"petals", 100, 3}, {"petals", 200, 6}};
    for (const Case& c : cases) {
        const auto style = std::string(c.style) == "leaves" ? LeafField::Style::leaves() : LeafField::Style::petals();
        const QRectF rect(200, 400, c.width, 200);
        const SnowSurface window = surface(3, rect);
        for (int resting : {c.capacity - 1, c.capacity}) {
            LeafField f = field(1440, 900, constant(0), style);
            f.leaves().push_back(faller(float(rect.center().x()) - 0.6f, 400 - 8));
            for (int i = 0; i < resting; ++i)
                f.leaves().push_back(lying(3, rect, 5));
            EXPECT_EQ(f.capacity(window), c.capacity);
            f.step(0.1f, 0, 1, {window});
            EXPECT_EQ(f.leaves()[0].state.kind == Kind::resting, resting < c.capacity)
                << c.style << " ledge " << c.width << " with " << resting << " resting";
        }
    }
}

TEST(LeafField, TheFloorHoldsItsShareAndTheRestFallThrough)
{
    // 1440 / (0.75 x 55) = 34.9: 34 leaves lie on the floor of a 1440-point screen.
    EXPECT_EQ(field(1440, 900, constant(0)).floorCapacity(), 34);
    EXPECT_EQ(field(1440, 900, constant(0), LeafField::Style::petals()).floorCapacity(), 60);
    for (int lyingThere : {33, 34}) {
        LeafField f = field(1440, 900, constant(0));
        f.leaves().push_back(faller(700, 900 - 6 - 3));
        for (int i = 0; i < lyingThere; ++i) {
            LeafField::Leaf leaf = faller(float(i) * 40, 895);
            leaf.state = LeafField::State::floor();
            f.leaves().push_back(leaf);
        }
        f.step(0.1f, 0, 1, {});
        const bool landed = f.leaves()[0].state.kind == Kind::floor;
        EXPECT_EQ(landed, lyingThere < 34) << lyingThere;
        if (!landed) {
            // It falls on past the bottom and goes once it is more than its size below.
            for (int i = 0; i < 10; ++i)
                f.step(0.1f, 0, 1, {});
            EXPECT_EQ(f.floorCount(), 34);
            EXPECT_EQ(f.leaves().size(), 34u);
        }
    }
}

TEST(LeafField, LyingLeavesSettleFlatOntoTheirLedge)
{
    LeafField f = field(1440, 900, constant(0));
    const QRectF rect(200, 400, 400, 300);
    LeafField::Leaf leaf = faller(310, 380);
    leaf.state = LeafField::State::resting(5, 120, rect);
    leaf.restAngle = 0.3f;
    leaf.flip = 2.0f;   // showing its back: it comes to lie on it
    leaf.squash = 1;
    f.leaves().push_back(leaf);
    LeafField::Leaf onFloor = faller(900, 860);
    onFloor.state = LeafField::State::floor();
    onFloor.flip = 7.0f;   // its front, once round
    f.leaves().push_back(onFloor);
    for (int i = 0; i < 100; ++i)
        f.step(0.1f, 0, 1, {surface(5, rect)});
    const LeafField::Leaf& a = f.leaves()[0];
    EXPECT_NEAR(a.p.x, 320, 1e-3);                  // the ledge's left edge + dx
    EXPECT_NEAR(a.p.y, 400 - 0.425f * 20 * 0.5f, 1e-3);
    EXPECT_NEAR(a.squash, 0.5f, 1e-4);
    EXPECT_NEAR(a.tilt, 0.3f, 1e-4);
    EXPECT_NEAR(a.flip, kPi, 1e-3);
    const LeafField::Leaf& b = f.leaves()[1];
    EXPECT_EQ(b.p.x, 900.0f);                       // the floor does not move it sideways
    EXPECT_NEAR(b.p.y, 900 - 0.425f * 20 * 0.5f, 1e-3);
    EXPECT_NEAR(b.flip, 2 * kPi, 1e-3);
}

TEST(LeafField, AMovedWindowKnocksItsLeavesOff)
{
    struct Case {
        const char* what;
        double dx, dy;   // how far the window moved in the 0.1-second step
        float draw;      // every random draw
        bool falls;
        float vx, vyLow, vyHigh;
    };
    const float most = 0.99999f;
    const Case cases[] = {
        {"still", 0, 0, 0, false, 0, 0, 0},
        {"half a point", 0.5, -0.5, 0, false, 0, 0, 0},
        {"dragged right at 1000 pt/s, k 0.12", 100, 0, 0, true, 120, 0, 0},
        {"dragged right at 1000 pt/s, k 0.32", 100, 0, most, true, 160, 25, 25},
        {"dragged left at 1000 pt/s", -100, 0, most, true, -160, 25, 25},
        {"dragged by 0.6 points", 0.6, 0, 0, true, 0.72f, 0, 0},
        {"lifted at 500 pt/s", 0, -50, most, true, 0, 25, 25},
        {"lowered at 500 pt/s", 0, 50, 0, true, 0, 60, 60},
        {"lowered at 2000 pt/s", 0, 200, most, true, 0, 145, 145},
    };
    for (const Case& c : cases) {
        LeafField f = field(1440, 900, constant(c.draw));
        const QRectF rect(300, 400, 400, 200);
        f.leaves().push_back(lying(9, rect, 100));
        f.step(0.1f, 0, 1, {surface(9, rect.translated(c.dx, c.dy))});
        const LeafField::Leaf& leaf = f.leaves()[0];
        EXPECT_EQ(leaf.state.kind == Kind::falling, c.falls) << c.what;
        if (!c.falls)
            continue;
        EXPECT_NEAR(leaf.vx, c.vx, 0.01) << c.what;
        EXPECT_GE(leaf.vy, c.vyLow - 0.01f) << c.what;
        EXPECT_LE(leaf.vy, c.vyHigh + 0.01f) << c.what;
        EXPECT_EQ(leaf.age, 0.0f);
    }
}

TEST(LeafField, ACoveredSpotOrAVanishedWindowLetsTheLeafFall)
{
    const QRectF rect(300, 400, 400, 200);
    struct Case {
        const char* what;
        std::vector<SnowSurface> surfaces;
        bool falls;
    };
    // The leaf lies at x = 400.
    const Case cases[] = {
        {"span reaches the spot", {surface(9, rect, 302, 698)}, false},
        {"span ends 2 points short", {surface(9, rect, 302, 398)}, false},
        {"span ends 2.5 points short", {surface(9, rect, 302, 397.5)}, true},
        {"span starts 2 points past", {surface(9, rect, 402, 698)}, false},
        {"span starts 3 points past", {surface(9, rect, 403, 698)}, true},
        {"window gone", {surface(8, rect)}, true},
        {"nothing left", {}, true},
    };
    for (const Case& c : cases) {
        LeafField f = field(1440, 900, constant(0.5f));
        LeafField::Leaf leaf = lying(9, rect, 100);
        leaf.vx = 17;
        f.leaves().push_back(leaf);
        f.step(0.1f, 0, 1, c.surfaces);
        const LeafField::Leaf& after = f.leaves()[0];
        EXPECT_EQ(after.state.kind == Kind::falling, c.falls) << c.what;
        if (c.falls && std::string(c.what).find("gone") != std::string::npos) {
            EXPECT_EQ(after.vx, 17.0f);    // it keeps its push
            EXPECT_EQ(after.vy, 12.5f);    // U(0 ... 25)
        }
    }
}

TEST(LeafField, LyingLeavesFadeAfterTheirTime)
{
    struct Case {
        const char* where;
        float seconds;   // how long it lies before it starts to fade
        float fade;      // per second
    };
    const Case cases[] = {{"ledge", 300, 0.5f}, {"floor", 180, 0.3f}};
    const QRectF rect(300, 400, 400, 200);
    for (const Case& c : cases) {
        LeafField f = field(1440, 900, constant(0.5f));
        LeafField::Leaf leaf = lying(9, rect, 100);
        if (std::string(c.where) == "floor") {
            leaf.state = LeafField::State::floor();
            leaf.p.y = 890;
        }
        leaf.alpha = 1;
        f.leaves().push_back(leaf);
        const std::vector<SnowSurface> surfaces = {surface(9, rect)};
        double t = 0;
        while (t < c.seconds - 0.15) {
            f.step(0.1f, 0, 1, surfaces);
            t += 0.1;
        }
        ASSERT_EQ(f.leaves().size(), 1u) << c.where;
        EXPECT_EQ(f.leaves()[0].alpha, 1.0f) << c.where;
        const double gone = 1 / c.fade;
        while (t < c.seconds + gone - 0.25) {
            f.step(0.1f, 0, 1, surfaces);
            t += 0.1;
        }
        ASSERT_EQ(f.leaves().size(), 1u) << c.where << " still there " << gone - 0.25 << " s into its fading";
        EXPECT_LT(f.leaves()[0].alpha, 0.2f);
        for (int i = 0; i < 4; ++i)
            f.step(0.1f, 0, 1, surfaces);
        EXPECT_TRUE(f.leaves().empty()) << c.where;
    }
}

TEST(LeafField, RemovedLeavesAreReplacedByTheLast)
{
    LeafField f = field(1440, 900, constant(0.5f));
    for (float x : {100.0f, -200.0f, 300.0f}) {   // the middle one is off the screen
        LeafField::Leaf leaf = faller(x, 300);
        f.leaves().push_back(leaf);
    }
    f.step(0.1f, 0, 1, {});
    ASSERT_EQ(f.leaves().size(), 2u);
    EXPECT_NEAR(f.leaves()[0].p.x, afterFirstStep(100), 1e-3);
    EXPECT_NEAR(f.leaves()[1].p.x, afterFirstStep(300), 1e-3);
}

TEST(LeafField, QuadsCutTheirPictureFromTheAtlas)
{
    LeafField f = field(1440, 900, constant(0.5f));
    LeafField::Leaf leaf = faller(100, 200);
    leaf.tex = 6;   // column 2, row 1
    leaf.alpha = 0.75f;
    f.leaves().push_back(leaf);
    LeafField::Leaf back = leaf;
    back.flip = kPi;                // its back: mirrored and darker
    back.p = {300, 200};
    f.leaves().push_back(back);
    LeafField::Leaf edgeOn = leaf;
    edgeOn.flip = 1.5f;            // nearly edge on: no narrower than 0.08 of its size
    edgeOn.squash = 0.5f;
    edgeOn.tilt = kPi / 2;
    edgeOn.p = {500, 200};
    edgeOn.state = LeafField::State::floor();
    f.leaves().push_back(edgeOn);

    const Written w = write(f);
    EXPECT_EQ(w.bound, 36);
    ASSERT_EQ(w.vertices.size(), 24u);   // 6, 6, then a shadow and a leaf
    EXPECT_FALSE(w.overflowed);

    // Front: TL TR BL TR BR BL, 20 x 20 around (100, 200).
    const float front[6][4] = {{90, 190, 0.5f, 0.25f}, {110, 190, 0.75f, 0.25f}, {90, 210, 0.5f, 0.5f},
                               {110, 190, 0.75f, 0.25f}, {110, 210, 0.75f, 0.5f}, {90, 210, 0.5f, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        const SnowVertex& v = w.vertices[std::size_t(i)];
        EXPECT_NEAR(v.a.x, front[i][0], 1e-4) << i;
        EXPECT_NEAR(v.a.y, front[i][1], 1e-4) << i;
        EXPECT_EQ(v.a.z, 5.0f);
        EXPECT_NEAR(v.a.w, 1.0f, 1e-6);
        EXPECT_EQ(v.b.x, front[i][2]) << i;
        EXPECT_EQ(v.b.y, front[i][3]) << i;
        EXPECT_EQ(v.b.z, 0.75f);
    }
    // Back: u runs the other way, shade 0.72.
    EXPECT_EQ(w.vertices[6].b.x, 0.75f);
    EXPECT_EQ(w.vertices[7].b.x, 0.5f);
    EXPECT_NEAR(w.vertices[6].a.w, 0.72f, 1e-5);
    // Lying on the floor: first its shadow, 1 right and 1.6 down, shade -0.28.
    const SnowVertex& shadow = w.vertices[12];
    const SnowVertex& top = w.vertices[18];
    EXPECT_EQ(shadow.a.w, -0.28f);
    EXPECT_NEAR(shadow.a.x - top.a.x, 1, 1e-4);
    EXPECT_NEAR(shadow.a.y - top.a.y, 1.6f, 1e-4);
    // Edge on, lying flat, turned a quarter: half extents 0.8 across and 5 along, rotated.
    EXPECT_NEAR(top.a.x, 500 + 5, 1e-3);      // x' = -ex cos - (-ey) sin
    EXPECT_NEAR(top.a.y, 200 - 0.8f, 1e-3);   // y' = -ex sin + (-ey) cos
    EXPECT_NEAR(top.a.w, 0.82f + 0.18f * std::cos(1.5f), 1e-5);
}

TEST(LeafField, LongRunsStayWithinTheirBound)
{
    // Windows that move, vanish and come back; every frame the writer must not overflow and
    // each leaf writes 6 vertices falling, 12 lying.
    for (const auto& style : {LeafField::Style::leaves(), LeafField::Style::petals()}) {
        LeafField f(QSizeF(1200, 800), style, nullptr, ParticleRandom::seeded(42));
        auto rng = ParticleRandom::seeded(7);
        std::vector<SnowSurface> surfaces = {surface(1, QRectF(100, 300, 400, 300)), surface(2, QRectF(600, 500, 500, 200)),
                                             surface(3, QRectF(0, 760, 1200, 40))};
        int landed = 0;
        for (int frame = 0; frame < 6000; ++frame) {
            if (frame % 97 == 0)
                surfaces[0].rect.translate(rng->uniform(-30, 30), rng->uniform(-10, 10));
            if (frame == 3000)
                surfaces.erase(surfaces.begin() + 1);
            for (SnowSurface& s : surfaces)
                s.spans = {{s.rect.left() + 2, s.rect.right() - 2}};
            f.step(rng->uniform(0.01f, 0.2f), 1, 3, surfaces);
            const Written w = write(f);
            ASSERT_FALSE(w.overflowed);
            int expected = 0;
            for (const LeafField::Leaf& leaf : f.leaves()) {
                expected += leaf.state.kind == Kind::falling ? 6 : 12;
                landed += leaf.state.kind != Kind::falling;
            }
            ASSERT_EQ(int(w.vertices.size()), expected);
            ASSERT_LE(int(w.vertices.size()), w.bound);
        }
        EXPECT_GT(landed, 0);
    }
}

TEST(LeafField, AtlasesAreFoundAmongTheInstalledResourcesFirst)
{
    QTemporaryDir installed, dev;
    ASSERT_TRUE(installed.isValid() && dev.isValid());
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    const QString devFile = dev.path() + QStringLiteral("/leaves/leaves.png");
    const QString installedFile = installed.path() + QStringLiteral("/Leaves/leaves.png");
    EXPECT_EQ(LeafField::findAtlas(QStringLiteral("leaves.png"), installed.path(), dev.path()), std::nullopt);
    ASSERT_TRUE(touch(devFile));
    EXPECT_EQ(LeafField::findAtlas(QStringLiteral("leaves.png"), installed.path(), dev.path()), devFile);
    EXPECT_EQ(LeafField::findAtlas(QStringLiteral("leaves.png"), std::nullopt, dev.path()), devFile);
    ASSERT_TRUE(touch(installedFile));
    EXPECT_EQ(LeafField::findAtlas(QStringLiteral("leaves.png"), installed.path(), dev.path()), installedFile);
    EXPECT_EQ(LeafField::findAtlas(QStringLiteral("petals.png"), installed.path(), dev.path()), std::nullopt);
}

TEST(LeafField, TheTwoStyles)
{
    const LeafField::Style leaves = LeafField::Style::leaves(), petals = LeafField::Style::petals();
    EXPECT_EQ(leaves.atlas, QStringLiteral("leaves.png"));
    EXPECT_EQ(petals.atlas, QStringLiteral("petals.png"));
    const float l[] = {leaves.size.lower, leaves.size.upper, leaves.spawn.base, leaves.spawn.rate, leaves.fall.lower,
                       leaves.fall.upper, leaves.swayAmp.lower, leaves.swayAmp.upper, leaves.swayRate.lower,
                       leaves.swayRate.upper, leaves.tumble, leaves.ledgeSpacing};
    const float p[] = {petals.size.lower, petals.size.upper, petals.spawn.base, petals.spawn.rate, petals.fall.lower,
                       petals.fall.upper, petals.swayAmp.lower, petals.swayAmp.upper, petals.swayRate.lower,
                       petals.swayRate.upper, petals.tumble, petals.ledgeSpacing};
    const float wantL[] = {17, 28, 0.16f, 0.17f, 34, 52, 18, 42, 1.1f, 1.9f, 0.45f, 55};
    const float wantP[] = {10, 16, 0.3f, 0.3f, 17, 28, 16, 38, 1.3f, 2.4f, 0.7f, 32};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(l[i], wantL[i]) << i;
        EXPECT_EQ(p[i], wantP[i]) << i;
    }
}
