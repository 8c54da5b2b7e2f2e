// The room view's state that needs no GPU: the log pile, the drawable size, tints,
// sparks and the CPU copy of the shaders' value noise.
#include "room/RoomLogPile.h"
#include "room/RoomView.h"
#include "shaders/ShaderNoise.h"

#include "shaders/NoiseReference.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RoomLogPile, FuelToLogCount)
{
    struct Case {
        double fuel;
        int logs;
    };
    const Case cases[] = {
        { -5, 0 }, { 0, 0 }, { 0.1, 0 }, { 0.5, 1 }, { 1800, 1 }, { 1800.5, 2 }, { 3600, 2 }, { 3600.5, 3 }, { 5400, 3 }, { 9000, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomLogPile::countFor(c.fuel), c.logs) << "fuel " << c.fuel;
}

TEST(RoomLogPile, LogsPresentOnTheFirstFrameAppearWithoutDropping)
{
    RoomLogPile pile;
    pile.reset(3);
    EXPECT_EQ(pile.shown, -1);
    pile.step(2, 1.0f / 30);
    EXPECT_EQ(pile.shown, 2);
    EXPECT_EQ(pile.alpha, (std::vector<float> { 1, 1, 0 }));
    EXPECT_EQ(pile.drop, (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ(pile.dropVel, (std::vector<float> { 0, 0, 0 }));
    EXPECT_TRUE(pile.burnAwayOK);
    EXPECT_FALSE(pile.isMoving());
}

TEST(RoomLogPile, MoreLogsThanSlotsShowEverySlot)
{
    RoomLogPile pile;
    pile.reset(2);
    pile.step(3, 0.1f);
    EXPECT_EQ(pile.shown, 2);
    RoomLogPile none;
    none.reset(0);
    none.step(3, 0.1f);
    EXPECT_EQ(none.shown, 0);
    EXPECT_FALSE(none.isMoving());
}

// A log added to a pile of one falls 46 points at 900 points/s², lands at about 288
// points/s, bounces up about 3 points, bounces once more, then rests; it is fully
// visible within about 0.15 s.
TEST(RoomLogPile, AddedLogDropsBouncesAndRests)
{
    RoomLogPile pile;
    pile.reset(3);
    pile.step(1, 0.01f);
    pile.step(2, 0.0f);
    EXPECT_FLOAT_EQ(pile.drop[1], -46);
    EXPECT_FLOAT_EQ(pile.alpha[1], 0.001f);
    EXPECT_FALSE(pile.burnAwayOK);
    EXPECT_TRUE(pile.isMoving());

    const float dt = 0.0005f;
    std::vector<float> landings;
    float highestBounce = 0;
    float visibleAt = -1;
    bool bouncing = false;
    for (int i = 1; i <= 4000; ++i) {
        const float before = pile.dropVel[1];
        pile.step(2, dt);
        if (pile.drop[1] == 0 && before > 0)
            landings.push_back(before + 900 * dt);
        if (pile.dropVel[1] < 0)
            bouncing = true;
        if (bouncing)
            highestBounce = std::max(highestBounce, -pile.drop[1]);
        if (visibleAt < 0 && pile.alpha[1] >= 1)
            visibleAt = float(i) * dt;
    }
    ASSERT_EQ(landings.size(), 3u);
    EXPECT_NEAR(landings[0], std::sqrt(2 * 900 * 46.0f), 2);
    EXPECT_NEAR(highestBounce, 72.0f * 72.0f / 1800, 0.3);
    EXPECT_LT(landings[2], 60);
    EXPECT_NEAR(visibleAt, 0.143, 0.01);
    EXPECT_EQ(pile.drop[1], 0);
    EXPECT_EQ(pile.dropVel[1], 0);
    EXPECT_FALSE(pile.isMoving());
}

// With the burn-away on, a log that burns out has already gone on screen; a freshly
// stacked pile (burn-away off) lets it fade out over about 0.7 s.
TEST(RoomLogPile, BurnedOutLogVanishesOrFades)
{
    RoomLogPile pile;
    pile.reset(3);
    pile.step(2, 0.1f);
    pile.step(1, 0.1f);
    EXPECT_EQ(pile.alpha[1], 0);
    EXPECT_TRUE(pile.burnAwayOK);

    pile.step(2, 1.0f);   // stacked again: burn-away off
    EXPECT_FALSE(pile.burnAwayOK);
    for (int i = 0; i < 100; ++i)
        pile.step(2, 0.02f);
    pile.step(1, 0.35f);
    EXPECT_NEAR(pile.alpha[1], 1 - 1.4f * 0.35f, 1e-5);
    EXPECT_TRUE(pile.burnAwayOK);
    EXPECT_TRUE(pile.isMoving());
    pile.step(1, 0.4f);
    EXPECT_EQ(pile.alpha[1], 0);
    EXPECT_FALSE(pile.isMoving());
}

TEST(RoomViewGeometry, DrawableSize)
{
    struct Case {
        QSizeF frame, image;
        double backing;
        QSize drawable;
    };
    const Case cases[] = {
        { { 1440, 900 }, { 1920, 1080 }, 2, { 1728, 1080 } },
        { { 1440, 900 }, { 4096, 2304 }, 2, { 2880, 1800 } },
        { { 1440, 900 }, { 640, 360 }, 2, { 1440, 900 } },
        { { 1920, 1080 }, { 1920, 1080 }, 1, { 1920, 1080 } },
        { { 1920, 1080 }, { 3840, 2160 }, 1, { 1920, 1080 } },
        { { 0, 900 }, { 1920, 1080 }, 2, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomView::drawableSizeFor(c.frame, c.image, c.backing), c.drawable)
            << c.frame.width() << " x " << c.frame.height();
}

TEST(RoomViewTint, RatioToTheDayClampedPerChannel)
{
    const auto tint = RoomView::tintFrom({ 0.9, 0.02, 0.3 }, { 0.5, 0.5, 0.3 });
    EXPECT_FLOAT_EQ(tint[0], 1.4f);
    EXPECT_FLOAT_EQ(tint[1], 0.08f);
    EXPECT_FLOAT_EQ(tint[2], 1.0f);
    EXPECT_FLOAT_EQ(tint[3], 1.0f);
    // A nearly black reference counts as 0.02.
    EXPECT_FLOAT_EQ(RoomView::tintFrom({ 0.01, 0.01, 0.01 }, { 0, 0, 0 })[0], 0.5f);
}

namespace {

RoomUniforms sparkFrame(float lit, float intensity, float burst)
{
    RoomUniforms u;
    u.firebox = { 100, 100, 400, 300 };
    u.scale = 1;
    u.lit = lit;
    u.intensity = intensity;
    u.burst = burst;
    u.logTop = 0.6f;
    u.time = 42.25f;
    return u;
}

} // namespace

TEST(RoomViewSparks, SlotsInUseFollowTheFireAndTheFlare)
{
    EXPECT_TRUE(RoomView::sparkData(sparkFrame(0, 0, 0.009f)).empty());
    EXPECT_EQ(RoomView::sparkData(sparkFrame(1, 0.5f, 1)).size(), 18u);
    const auto some = RoomView::sparkData(sparkFrame(1, 0.5f, 0));
    EXPECT_GT(some.size(), 0u);
    EXPECT_LT(some.size(), 18u);
    // A decaying flare on a fire that is out still throws a few.
    EXPECT_FALSE(RoomView::sparkData(sparkFrame(0, 0, 0.5f)).empty());
    for (const Float4& s : RoomView::sparkData(sparkFrame(1, 1, 1))) {
        EXPECT_GE(s.y, std::max((1 - 0.6f - 0.16f) * 300, 30.0f) - 1e-3f);
        EXPECT_LE(s.y, std::max((1 - 0.6f - 0.16f) * 300, 30.0f) + 1.1f * 300);
        EXPECT_LE(std::abs(s.x), 0.2f * 400 + 6);
        EXPECT_GT(s.z, 0.2f - 1e-6f);
        EXPECT_LE(s.z, 1.0f);
    }
}

TEST(ShaderNoise, ValueNoiseMatchesTheShaders)
{
    const float points[][2] = { { 0, 0.3f }, { 5 * 17.25f, 0.3f }, { 13 * 3599.9f, 4.1f }, { -3.7f, 2.2f }, { 7 * 1234.5f, 1.7f } };
    for (const auto& p : points)
        EXPECT_NEAR(ShaderNoise::vnoise(p[0], p[1]), noiseref::vnoise({ p[0], p[1] }), 1e-6) << p[0];
}
