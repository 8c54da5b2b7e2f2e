#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "room/WallpaperManager.h"

#include <gtest/gtest.h>

namespace {

QDateTime utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

struct SunCase {
    QDateTime date;
    double elevation;
    bool morning;
    const char* variant;
};

} // namespace

// Latitude 50 (the default) in a zone one hour east of UTC: its meridian is 15 degrees east.
TEST(Sun, KnownPositionsWithinATenthOfADegree)
{
    const SunCase cases[] = {
        {utc(2025, 6, 21, 3, 0), 0.4, true, "dawn"},
        {utc(2025, 6, 21, 18, 30), 4.7, false, "sunset"},
        {utc(2025, 6, 21, 19, 30), -2.9, false, "dusk"},
        {utc(2025, 12, 21, 6, 0), -8.4, true, "night"},
        {utc(2025, 12, 21, 11, 0), 16.6, false, "day"},
    };
    Defaults defaults; // no "latitude": 50
    for (const SunCase& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const auto s = WallpaperManager::sun(c.date, 50, 15);
        EXPECT_NEAR(s.elevation, c.elevation, 0.1);
        EXPECT_EQ(s.morning, c.morning);
        EXPECT_EQ(WallpaperManager::variant(c.date, QTimeZone(3600), WallpaperManager::latitude(defaults)),
                  QString::fromLatin1(c.variant));
    }
}

TEST(Sun, ADateGivenInAnotherZoneMeansTheSameInstant)
{
    const QDateTime instant = utc(2025, 6, 21, 18, 30);
    const QDateTime sameInTokyo = instant.toTimeZone(QTimeZone("Asia/Tokyo"));
    const auto a = WallpaperManager::sun(instant, 50, 15);
    const auto b = WallpaperManager::sun(sameInTokyo, 50, 15);
    EXPECT_DOUBLE_EQ(a.elevation, b.elevation);
}

// Berlin keeps summer time in June (UTC+2) but its standard meridian is 15 degrees east.
// With the summer offset, 03:00 UTC would come out as "day" and 18:30 UTC as "dusk".
TEST(Sun, SummerTimeKeepsTheStandardMeridian)
{
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data";
    ASSERT_TRUE(berlin.isDaylightTime(utc(2025, 6, 21, 3, 0)));
    EXPECT_EQ(WallpaperManager::variant(utc(2025, 6, 21, 3, 0), berlin, 50), QStringLiteral("dawn"));
    EXPECT_EQ(WallpaperManager::variant(utc(2025, 6, 21, 18, 30), berlin, 50), QStringLiteral("sunset"));
    EXPECT_EQ(WallpaperManager::variant(utc(2025, 6, 21, 3, 0), QTimeZone(7200), 50), QStringLiteral("day"));
    EXPECT_EQ(WallpaperManager::variant(utc(2025, 12, 21, 11, 0), berlin, 50), QStringLiteral("day"));
}

TEST(Sun, TimeOfDayThresholds)
{
    const struct {
        double elevation;
        bool morning;
        const char* variant;
    } cases[] = {
        {-7.0, true, "night"},   {-7.0, false, "night"},  {-30.0, false, "night"},
        {-6.99, true, "dawn"},   {2.99, true, "dawn"},    {3.0, true, "day"},
        {45.0, true, "day"},     {6.01, false, "day"},    {6.0, false, "sunset"},
        {0.01, false, "sunset"}, {0.0, false, "dusk"},    {-6.99, false, "dusk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevation << (c.morning ? " morning" : " afternoon"));
        EXPECT_EQ(WallpaperManager::variant(WallpaperManager::SunPosition{c.elevation, c.morning}),
                  QString::fromLatin1(c.variant));
    }
}

TEST(Sun, LatitudeComesFromTheSettings)
{
    Defaults defaults;
    EXPECT_EQ(WallpaperManager::latitude(defaults), 50.0);
    defaults.setString(QStringLiteral("latitude"), QStringLiteral("north"));
    EXPECT_EQ(WallpaperManager::latitude(defaults), 50.0);
    defaults.setDouble(QStringLiteral("latitude"), -33.9);
    EXPECT_EQ(WallpaperManager::latitude(defaults), -33.9);
    // Cape Town's winter morning: at 05:00 UTC in June the sun is still far down there,
    // while at latitude 50 it is well up.
    const QDateTime date = utc(2025, 6, 21, 5, 0);
    EXPECT_EQ(WallpaperManager::variant(date, QTimeZone(3600), 50), QStringLiteral("day"));
    EXPECT_EQ(WallpaperManager::variant(date, QTimeZone(3600), -33.9), QStringLiteral("night"));
}

TEST(Sun, CurrentVariantFollowsTheGivenClockAndZone)
{
    Defaults defaults;
    ManualClock clock(utc(2025, 6, 21, 3, 0).toSecsSinceEpoch());
    WallpaperManager manager(defaults, std::make_shared<MemoryDesktopPicture>(),
                             std::make_shared<FixedDesktopScreens>(), std::nullopt, clock, QTimeZone(3600));
    EXPECT_EQ(manager.currentVariant(), QStringLiteral("dawn"));
    clock.set(utc(2025, 6, 21, 19, 30).toSecsSinceEpoch());
    EXPECT_EQ(manager.currentVariant(), QStringLiteral("dusk"));
    defaults.setDouble(QStringLiteral("latitude"), 0.0);
    clock.set(utc(2025, 12, 21, 5, 0).toSecsSinceEpoch());
    EXPECT_EQ(manager.currentVariant(), QStringLiteral("dawn")); // at 50 degrees it is still night
}
