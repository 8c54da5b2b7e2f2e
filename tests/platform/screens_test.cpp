#include "platform/Screens.h"

#include <gtest/gtest.h>

// The first screen sits right of and below the X screen's origin, as when a second
// monitor is placed left of the primary one.
const QRectF firstAwayFromOrigin(1000, 200, 1600, 900);

TEST(ScreenSpace, GlobalCoordinatesStartAtTheBottomLeftOfTheFirstScreen)
{
    const ScreenSpace space(firstAwayFromOrigin);
    EXPECT_EQ(space.globalFromQt(QPointF(1000, 1100)), QPointF(0, 0));
    EXPECT_EQ(space.globalFromQt(QPointF(1000, 200)), QPointF(0, 900));
    EXPECT_EQ(space.globalFromQt(QPointF(2600, 200)), QPointF(1600, 900));
    EXPECT_EQ(space.globalFromQt(QPointF(0, 0)), QPointF(-1000, 1100));
    EXPECT_EQ(space.globalFromQt(firstAwayFromOrigin), QRectF(0, 0, 1600, 900));
    EXPECT_EQ(space.firstScreenHeight(), 900);
}

TEST(ScreenSpace, WindowServerCoordinatesStartAtTheTopLeftOfTheFirstScreen)
{
    const ScreenSpace space(firstAwayFromOrigin);
    EXPECT_EQ(space.serverFromQt(QPointF(1100, 300)), QPointF(100, 100));
    EXPECT_EQ(space.serverFromQt(firstAwayFromOrigin), QRectF(0, 0, 1600, 900));
    // y = height of the first screen - global y.
    EXPECT_EQ(space.serverFromGlobal(QPointF(100, 800)), QPointF(100, 100));
    EXPECT_EQ(space.serverFromGlobal(QRectF(100, 700, 200, 100)), QRectF(100, 100, 200, 100));
    EXPECT_EQ(space.globalFromServer(QRectF(100, 100, 200, 100)), QRectF(100, 700, 200, 100));
}

TEST(ScreenSpace, ConversionsAgreeAndGoBothWays)
{
    const QRectF firsts[] = {QRectF(0, 0, 1920, 1080), firstAwayFromOrigin,
                             QRectF(-1280, 0, 1280, 1024), QRectF(0, 1080, 2560, 1440)};
    const QPointF points[] = {{0, 0}, {12.5, 700.25}, {-300, 2000}, {2559, 1439}};
    for (const QRectF& first : firsts) {
        const ScreenSpace space(first);
        for (const QPointF& qt : points) {
            const QPointF global = space.globalFromQt(qt);
            EXPECT_EQ(space.qtFromGlobal(global), qt);
            EXPECT_EQ(space.serverFromGlobal(global), space.serverFromQt(qt));
            EXPECT_EQ(space.globalFromServer(space.serverFromGlobal(global)), global);
            const QRectF rect(qt, QSizeF(33, 44));
            EXPECT_EQ(space.qtFromGlobal(space.globalFromQt(rect)), rect);
            EXPECT_EQ(space.serverFromGlobal(space.globalFromQt(rect)), space.serverFromQt(rect));
        }
    }
}

TEST(Screens, DescribeGivesFramesInEveryCoordinateSystem)
{
    const ScreenSpace space(firstAwayFromOrigin);
    // The second screen, left of the first and taller, with a 40-point panel at its bottom.
    const ScreenInfo left = Screens::describe(QStringLiteral("left"), QRectF(0, 0, 1000, 1200),
                                              QRectF(0, 0, 1000, 1160), 1, space);
    EXPECT_EQ(left.frame, QRectF(-1000, -100, 1000, 1200));
    EXPECT_EQ(left.visibleFrame, QRectF(-1000, -60, 1000, 1160));
    EXPECT_EQ(left.serverFrame, QRectF(-1000, -200, 1000, 1200));
    EXPECT_EQ(left.serverVisibleFrame, QRectF(-1000, -200, 1000, 1160));
    // What the surface listing works out from them: no menu bar, a 40-point dock strip.
    EXPECT_EQ(left.frame.bottom() - left.visibleFrame.bottom(), 0);
    EXPECT_EQ(left.visibleFrame.top() - left.frame.top(), 40);

    const ScreenInfo first = Screens::describe(QStringLiteral("first"), firstAwayFromOrigin,
                                               firstAwayFromOrigin.adjusted(0, 28, 0, 0), 1, space);
    EXPECT_EQ(first.frame, QRectF(0, 0, 1600, 900));
    EXPECT_EQ(first.visibleFrame, QRectF(0, 0, 1600, 872));
    EXPECT_EQ(first.serverVisibleFrame, QRectF(0, 28, 1600, 872));
}

TEST(Screens, NativePixelsBecomePointsThroughTheirScreen)
{
    const ScreenSpace space(QRectF(0, 0, 960, 540));
    // A doubled first screen (1920 x 1080 pixels) and a plain one right of it.
    const std::vector<ScreenInfo> screens = {
        Screens::describe(QStringLiteral("hidpi"), QRectF(0, 0, 960, 540), QRectF(0, 0, 960, 540),
                          2, space),
        Screens::describe(QStringLiteral("plain"), QRectF(1920, 0, 1280, 1024),
                          QRectF(1920, 0, 1280, 1024), 1, space)};
    EXPECT_EQ(screens[0].nativeFrame(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(Screens::qtFromNative(QPointF(100, 200), screens), QPointF(50, 100));
    EXPECT_EQ(Screens::qtFromNative(QPointF(2000, 100), screens), QPointF(2000, 100));
    EXPECT_EQ(Screens::qtFromNative(QRectF(200, 200, 400, 300), screens),
              QRectF(100, 100, 200, 150));
    // Off every screen: the nearest one's scale.
    EXPECT_EQ(Screens::qtFromNative(QPointF(100, 1200), screens), QPointF(50, 600));
    // Without screens, nothing changes.
    EXPECT_EQ(Screens::qtFromNative(QPointF(7, 9), {}), QPointF(7, 9));
}

TEST(Screens, WithoutAGuiApplicationThereAreNone)
{
    EXPECT_TRUE(Screens::all().empty());
    EXPECT_EQ(Screens::space().firstScreenHeight(), 0);
}
