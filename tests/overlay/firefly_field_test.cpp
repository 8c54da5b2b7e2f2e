// Fireflies: how many by amount and time of day, how they come and go, steer, rest on
// ledges and glow; and a field smaller than its spawn margins.
#include "overlay/FireflyField.h"

#include "FieldTestSupport.h"
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace fieldtest;

namespace {

// A fly in the middle of things, fully visible, with long to live and no flash due.
FireflyField::Fly fly(float x, float y)
{
    FireflyField::Fly f;
    f.p = {x, y};
    f.speed = 15;
    f.life = 100;
    f.alpha = 1;
    f.flashIn = 100;
    return f;
}

FireflyField::Fly restingOn(const SnowSurface& s, float dx)
{
    FireflyField::Fly f = fly(float(s.rect.left()) + dx, float(s.rect.top()) - 1.5f);
    f.resting = FireflyField::Resting {s.id, dx, s.rect};
    f.restLeft = 20;
    return f;
}

} // namespace

TEST(FireflyField, CountsByAmountWidthAndTimeOfDay)
{
    struct Case {
        const char* time;
        float userAmount;
        float width;
        int flies;
    };
    // amount = the user's amount x the share of the time of day; amount x 14 per 1440 points.
    const Case cases[] = {
        {"night", 1, 1440, 14},  {"night", 1, 2560, 25},   // 24.9
        {"night", 0.5f, 1440, 7}, {"dusk", 1, 1440, 12},    // 11.9
        {"dusk", 1.8f, 1440, 21},                            // 1.53 x 14 = 21.42
        {"sunset", 1, 1440, 5},  {"dawn", 1, 1440, 2},      // 4.9, 2.1
        {"dawn", 3, 2560, 11},                               // 0.45 x 24.9 = 11.2
        {"day", 3, 2560, 0},     {"noon", 1, 1440, 0},      {"", 1, 1440, 0},
    };
    std::printf("time     amount  width  target  most flies\n");
    for (const Case& c : cases) {
        const float amount = c.userAmount * FireflyField::timeOfDayShare(QString::fromLatin1(c.time));
        EXPECT_EQ(FireflyField::target(amount, c.width), c.flies) << c.time << " " << c.userAmount << " " << c.width;
        // Starting empty, one new fly every 2 seconds until there are enough, never more.
        FireflyField field(QSizeF(c.width, 900), ParticleRandom::seeded(3));
        const int steps = (2 * c.flies + 4) * 16;
        std::size_t most = 0;
        for (int i = 0; i < steps; ++i) {
            field.step(1.0f / 16, amount, {});
            most = std::max(most, field.flies().size());
        }
        std::printf("%-7s %7.3f %6.0f %7d %6zu\n", c.time, amount, c.width, c.flies, most);
        EXPECT_EQ(int(most), c.flies) << c.time;
    }
}

TEST(FireflyField, OneNewFlyEveryTwoSeconds)
{
    FireflyField field(QSizeF(1440, 900), ParticleRandom::seeded(1));
    for (int i = 0; i < 28 * 16 - 1; ++i)
        field.step(1.0f / 16, 1, {});
    EXPECT_EQ(field.flies().size(), 13u);   // 27.94 seconds
    field.step(1.0f / 16, 1, {});
    EXPECT_EQ(field.flies().size(), 14u);   // 28 seconds
    for (int i = 0; i < 5 * 16; ++i)
        field.step(1.0f / 16, 1, {});
    EXPECT_EQ(field.flies().size(), 14u);   // and no more
    for (const FireflyField::Fly& f : field.flies()) {
        EXPECT_GE(f.life, 40 - 34.0f);
        EXPECT_LE(f.size, 1.2f);
    }
}

TEST(FireflyField, SurplusFliesFadeOneAtATimeFirstInTheListFirst)
{
    // Amount 0.5 on 1440 points wants 7; up to 9 are tolerated.
    for (int count : {9, 10}) {
        FireflyField field(QSizeF(1440, 900), constant(0.5f));
        for (int i = 0; i < count; ++i)
            field.flies().push_back(fly(200 + 100 * float(i), 600));
        field.step(0.1f, 0.5f, {});
        ASSERT_EQ(int(field.flies().size()), count);
        EXPECT_EQ(field.flies()[0].alpha < 1, count > 9) << count;
        for (int i = 1; i < count; ++i)
            EXPECT_EQ(field.flies()[std::size_t(i)].alpha, 1.0f) << count << " fly " << i;
    }
    // Once faded it goes, and the next surplus fly starts fading.
    FireflyField field(QSizeF(1440, 900), constant(0.5f));
    for (int i = 0; i < 11; ++i)
        field.flies().push_back(fly(200 + 100 * float(i), 600));
    for (int i = 0; i < 21; ++i)
        field.step(0.1f, 0.5f, {});
    EXPECT_EQ(field.flies().size(), 10u);
    for (int i = 0; i < 21; ++i)
        field.step(0.1f, 0.5f, {});
    EXPECT_EQ(field.flies().size(), 9u);
    for (int i = 0; i < 30; ++i)
        field.step(0.1f, 0.5f, {});
    EXPECT_EQ(field.flies().size(), 9u);
}

TEST(FireflyField, FliesAtTheEndOfTheirLifeFadeAndGo)
{
    FireflyField field(QSizeF(1440, 900), constant(0.5f));
    FireflyField::Fly old = fly(700, 600);
    old.life = 0.05f;
    field.flies().push_back(old);
    FireflyField::Fly lost = fly(-30, 600);   // fading, it no longer turns back
    lost.life = 0;
    lost.heading = kPi;
    lost.speed = 150;
    field.flies().push_back(lost);
    field.step(0.1f, 0, {});
    ASSERT_EQ(field.flies().size(), 1u);      // the lost one drifted 40 points off: gone
    EXPECT_NEAR(field.flies()[0].alpha, 0.95f, 1e-6);
    for (int i = 0; i < 20; ++i)
        field.step(0.1f, 0, {});
    EXPECT_TRUE(field.flies().empty());
}

TEST(FireflyField, FliesTurnBackFromTheEdges)
{
    struct Case {
        const char* what;
        float x, y, heading;
        bool fading;
        float towards;   // the heading it turns towards, or NaN for none
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"left edge, heading up-left", 30, 500, -2.4f, false, 0},
        {"left edge, fading", 30, 500, -2.4f, true, none},
        {"top band", 700, 50, 0.3f, false, kPi / 2},
        {"bottom band", 700, 860, 0.3f, false, -kPi / 2},
        {"right edge", 1400, 500, 0.5f, false, kPi},
        {"top-left corner", 30, 50, kPi, false, kPi / 4},
        {"middle", 700, 500, 0.3f, false, none},
    };
    for (const Case& c : cases) {
        FireflyField field(QSizeF(1440, 900), constant(0.5f));   // no jitter
        FireflyField::Fly f = fly(c.x, c.y);
        f.heading = c.heading;
        if (c.fading)
            f.life = -1;
        field.flies().push_back(f);
        field.step(0.1f, 1, {});
        const float after = field.flies()[0].heading;
        if (std::isnan(c.towards)) {
            EXPECT_FLOAT_EQ(after, c.heading) << c.what;
            continue;
        }
        const auto gap = [&](float h) { return std::fabs(std::remainder(c.towards - h, 2 * kPi)); };
        EXPECT_LT(gap(after), gap(c.heading)) << c.what;
        EXPECT_NEAR(gap(c.heading) - gap(after), gap(c.heading) * 0.15f, 1e-3) << c.what;
    }
}

TEST(FireflyField, RestingFliesTakeOffWhenTheirLedgeChanges)
{
    const SnowSurface base = surface(4, QRectF(400, 500, 300, 200));
    struct Case {
        const char* what;
        std::vector<SnowSurface> surfaces;
        float restLeft;
        bool stays;
    };
    SnowSurface dragged = base;
    dragged.rect.translate(1, 0);
    SnowSurface widened = base;
    widened.rect.setWidth(500);
    widened.spans = {{402, 898}};
    SnowSurface covered = base;
    covered.spans = {{402, 440}, {470, 698}};   // the fly sits at 450
    SnowSurface lifted = base;
    lifted.rect.translate(0, -0.6);
    const Case cases[] = {
        {"unchanged", {base}, 20, true},
        {"dragged by 1 point", {dragged}, 20, false},
        {"only wider", {widened}, 20, true},
        {"spot covered", {covered}, 20, false},
        {"lifted 0.6 points", {lifted}, 20, false},
        {"window gone", {}, 20, false},
        {"rest over", {base}, 0.05f, false},
    };
    for (const Case& c : cases) {
        FireflyField field(QSizeF(1440, 900), constant(1.0f));
        FireflyField::Fly f = restingOn(base, 50);
        f.restLeft = c.restLeft;
        f.p.y -= 10;
        field.flies().push_back(f);
        field.step(0.1f, 1, c.surfaces);
        const FireflyField::Fly& after = field.flies()[0];
        EXPECT_EQ(after.resting.has_value(), c.stays) << c.what;
        if (c.stays) {
            // Pulled onto the ledge, 1.5 points above it.
            EXPECT_NEAR(after.p.y, 500 - 1.5f - 10 * (1 - 0.8f), 1e-3) << c.what;
        } else {
            EXPECT_NEAR(after.heading, 0.8f - kPi / 2, 1e-5) << c.what;   // U(-0.8 ... 0.8) - kPi/2
            EXPECT_EQ(after.p.y, f.p.y) << c.what;                        // it stays put this step
        }
    }
}

TEST(FireflyField, LedgesHoldOneFlyPer120Points)
{
    struct Case {
        double width;
        int room;
    };
    const Case cases[] = {{100, 1}, {250, 2}, {239, 1}, {600, 5}};
    for (const Case& c : cases) {
        const SnowSurface s = surface(6, QRectF(300, 500, c.width, 200));
        for (int sitting : {c.room - 1, c.room}) {
            // Random draws of 0: the fly sits down at once when a ledge has room.
            FireflyField field(QSizeF(1440, 900), constant(0));
            FireflyField::Fly flying = fly(float(s.rect.center().x()), 420);
            flying.speed = 0;
            field.flies().push_back(flying);
            for (int i = 0; i < sitting; ++i)
                field.flies().push_back(restingOn(s, 12 + 3 * float(i)));
            field.step(0.1f, 1, {s});
            EXPECT_EQ(field.flies()[0].resting.has_value(), sitting < c.room)
                << "ledge " << c.width << " with " << sitting << " sitting";
        }
    }
    // Only ledges below the fly and less than 150 points below it (its bobbing moves it by
    // 0.6 points at most first).
    for (const auto& [y, sits] : {std::pair {349.0f, false}, std::pair {351.0f, true}, std::pair {501.0f, false}}) {
        FireflyField field(QSizeF(1440, 900), constant(0));
        FireflyField::Fly flying = fly(450, y);
        flying.speed = 0;
        field.flies().push_back(flying);
        field.step(0.1f, 1, {surface(6, QRectF(300, 500, 300, 200))});
        EXPECT_EQ(field.flies()[0].resting.has_value(), sits) << y;
    }
}

TEST(FireflyField, GlowIsDimBetweenFlashesAndFullAtTheirHeight)
{
    struct Case {
        float flash, alpha, glow;
    };
    const Case cases[] = {{0, 1, 0.16f}, {0.5f, 1, 1.0f}, {0.25f, 1, 0.16f + 0.84f * 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}};
    FireflyField field(QSizeF(1440, 900), constant(0.5f));
    for (const Case& c : cases) {
        FireflyField::Fly f = fly(100, 200);
        f.flash = c.flash;
        f.alpha = c.alpha;
        f.size = 1.1f;
        field.flies().push_back(f);
    }
    const Written w = write(field);
    ASSERT_EQ(w.vertices.size(), 6 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(w.vertices[i * 6 + k].b.z, cases[i].glow, 1e-5) << i;
    }
    // A quad of half-size 16 x size around the fly, TL TR BL TR BR BL.
    const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
    for (std::size_t k = 0; k < 6; ++k) {
        const SnowVertex& v = w.vertices[k];
        EXPECT_NEAR(v.a.x, 100 + corners[k][0] * 17.6f, 1e-4);
        EXPECT_NEAR(v.a.y, 200 + corners[k][1] * 17.6f, 1e-4);
        EXPECT_EQ(v.a.z, 6.0f);
        EXPECT_EQ(v.b.x, corners[k][0]);
        EXPECT_EQ(v.b.y, corners[k][1]);
    }
}

TEST(FireflyField, FlashesComeAndGoMoreSlowlyAtRest)
{
    FireflyField field(QSizeF(1440, 900), constant(0.5f));
    FireflyField::Fly f = fly(300, 600);
    f.flashIn = 0.05f;
    field.flies().push_back(f);
    const SnowSurface s = surface(2, QRectF(100, 700, 600, 100));
    FireflyField::Fly sitting = restingOn(s, 100);
    sitting.flash = 0.95f;
    sitting.flashLen = 0.7f;
    field.flies().push_back(sitting);
    field.step(0.1f, 1, {s});
    EXPECT_NEAR(field.flies()[0].flash, 0.001f, 1e-7);   // a flash starts
    EXPECT_NEAR(field.flies()[0].flashLen, 0.7f, 1e-6);  // U(0.5 ... 0.9)
    EXPECT_EQ(field.flies()[1].flash, 0.0f);             // its flash ended
    EXPECT_NEAR(field.flies()[1].flashIn, 3.25f * 1.4f, 1e-5);
}

// A field too small for its spawn band used to draw from an empty range; now its flies
// start on the middle of the axis that has no room, whatever the draw.
TEST(FireflyField, AFieldSmallerThanItsMarginsStillSpawnsInside)
{
    struct Case {
        float w, h;
        float x0, x1;   // where draws of 0 and of nearly 1 put the fly
        float y0, y1;
    };
    const Case cases[] = {
        {1440, 900, 80, 1360, 405, 820},
        {160, 900, 80, 80, 405, 820},
        {159, 900, 79.5f, 79.5f, 405, 820},
        {100, 900, 50, 50, 405, 820},
        {1440, 146, 80, 1360, 65.7f, 66},
        {1440, 145, 80, 1360, 105.125f, 105.125f},
        {100, 60, 50, 50, 43.5f, 43.5f},
        {1440, 10, 80, 1360, 7.25f, 7.25f},
    };
    for (const Case& c : cases) {
        for (const float draw : {0.0f, 0.99999f}) {
            FireflyField field(QSizeF(c.w, c.h), constant(draw));
            for (int i = 0; i < 2 * 16; ++i)
                field.step(1.0f / 16, 1000, {});
            ASSERT_EQ(field.flies().size(), 1u) << c.w << " x " << c.h;
            // Spawned in the last step, then moved once: by 22 / 16 points at most.
            const FireflyField::Fly& f = field.flies()[0];
            EXPECT_NEAR(f.p.x, draw == 0 ? c.x0 : c.x1, 1.5f) << c.w << " x " << c.h << " draw " << draw;
            EXPECT_NEAR(f.p.y, draw == 0 ? c.y0 : c.y1, 1.5f) << c.w << " x " << c.h << " draw " << draw;
        }
    }
    // Nothing to aim at on a field of no width.
    FireflyField empty(QSizeF(0, 0), constant(0.5f));
    for (int i = 0; i < 100; ++i)
        empty.step(0.1f, 5, {});
    EXPECT_TRUE(empty.flies().empty());
}

TEST(FireflyField, LongRunsStayWithinTheirBound)
{
    FireflyField field(QSizeF(1280, 800), ParticleRandom::seeded(11));
    auto rng = ParticleRandom::seeded(5);
    std::vector<SnowSurface> surfaces = {surface(1, QRectF(100, 500, 500, 300)), surface(2, QRectF(700, 620, 400, 180))};
    int rested = 0;
    float amount = 2;
    for (int frame = 0; frame < 12000; ++frame) {
        if (frame % 53 == 0)
            surfaces[0].rect.translate(rng->uniform(-3, 3), 0);
        if (frame % 1500 == 0)
            amount = rng->uniform(0, 2.5f);
        for (SnowSurface& s : surfaces)
            s.spans = {{s.rect.left() + 2, s.rect.right() - 2}};
        field.step(rng->uniform(0.01f, 0.2f), amount, surfaces);
        const Written w = write(field);
        ASSERT_FALSE(w.overflowed);
        ASSERT_EQ(int(w.vertices.size()), w.bound);
        ASSERT_EQ(w.bound, 6 * int(field.flies().size()));
        for (const FireflyField::Fly& f : field.flies())
            rested += f.resting.has_value();
    }
    EXPECT_GT(rested, 0);
}
