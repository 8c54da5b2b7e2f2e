// The text of the surface listing: number forms and lines.
#include "shell/SurfaceListing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SurfaceListing, NumbersReadBackExactlyAndKeepAFraction)
{
    const std::vector<std::pair<double, std::string>> cases = {
        {25, "25.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-3.5, "-3.5"},
        {627.5, "627.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1918, "1918.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0x1p53, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(SurfaceListing::number(value), text);
        EXPECT_EQ(std::stod(text), value);
    }
}

TEST(SurfaceListing, ScreenAndSurfaceLines)
{
    // A first screen with a 25-point top panel and a 48-point Dock strip, and a second screen
    // to its right, in Qt's coordinates.
    const QRectF firstQt(0, 0, 1440, 900);
    const ScreenSpace space(firstQt);
    const std::vector<ScreenInfo> screens = {
        Screens::describe(QStringLiteral("one"), firstQt, QRectF(0, 25, 1440, 827), 1, space),
        Screens::describe(QStringLiteral("two"), QRectF(1440, -100, 1280, 1024), QRectF(1440, -100, 1280, 1024), 1, space),
    };
    std::vector<WindowInfo> list(3);
    list[0].number = 41;
    list[0].bounds = QRectF(200.5, 100, 300, 200);
    list[1].number = 42;
    list[1].bounds = QRectF(100, 250, 800, 400);
    list[2].number = 43;
    list[2].layer = WindowLayer::dock;
    list[2].ownerName = QStringLiteral("Dock");
    list[2].bounds = QRectF(400, 852, 640, 48);
    for (WindowInfo& w : list)
        w.ownerPid = 100;
    list.push_back(list[0]);
    list.back().number = 44;
    list.back().bounds = QRectF(1500, 300, 400, 300);

    const std::vector<std::string> expected = {
        "screen (0.0, 0.0, 1440.0, 900.0) menu bar 25.0",
        "  id 41 top 100.0 x 200.5 w 300.0 dock false spans [202.5...498.5]",
        "  id 42 top 250.0 x 100.0 w 800.0 dock false spans [102.0...200.5, 500.5...898.0]",
        "  id 43 top 852.0 x 400.0 w 640.0 dock true spans [402.0...1038.0]",
        "screen (1440.0, -100.0, 1280.0, 1024.0) menu bar 0.0",
        "  id 44 top 400.0 x 60.0 w 400.0 dock false spans [62.0...458.0]",
    };
    EXPECT_EQ(SurfaceListing::lines(list, screens, 999), expected);
    EXPECT_TRUE(SurfaceListing::lines(list, {}, 999).empty());
}
