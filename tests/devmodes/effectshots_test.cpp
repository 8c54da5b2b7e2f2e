// The render test's driver (which test an environment picks, the room list, the usage
// line) and its picture routines, without a GPU.
#include "devmodes/EffectShots.h"
#include "devmodes/ShotKit.h"

#include "DevEnvironment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using Environment = DevEnvironment;

QColor at(const QImage& picture, int x, int y) { return QColor::fromRgba(picture.pixel(x, y)); }

void expectColor(const QImage& picture, int x, int y, double r, double g, double b, double tolerance = 2.5 / 255)
{
    const QColor c = at(picture, x, y);
    EXPECT_NEAR(c.redF(), r, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(c.greenF(), g, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(c.blueF(), b, tolerance) << "at " << x << ", " << y;
    EXPECT_EQ(c.alpha(), 255) << "at " << x << ", " << y;
}

} // namespace

TEST(RenderTestDriver, FirstPresentVariableChoosesTheTest)
{
    using S = RenderTest::Special;
    struct Case {
        std::map<std::string, std::string> env;
        S kind;
        const char* value;
    };
    const Case cases[] = {
        {{}, S::none, ""},
        {{{"TOLVEK_TEST_SCENES", "lodge"}}, S::none, ""},
        // Present with an empty value still counts.
        {{{"TOLVEK_SNOWBALL_TEST", ""}}, S::snowballTest, ""},
        {{{"TOLVEK_SNOWBALL_TEST", "blizzard"}}, S::snowballTest, "blizzard"},
        {{{"TOLVEK_BURN_TEST", "lodge,12,a.png"}, {"TOLVEK_SNOWBALL_TEST", "1"}}, S::burnTest, "lodge,12,a.png"},
        {{{"TOLVEK_BURN_VIDEO", "v"}, {"TOLVEK_BURN_TEST", "b"}}, S::burnTest, "b"},
        {{{"TOLVEK_SITE_FIRE", "f"}, {"TOLVEK_BURN_VIDEO", "v"}}, S::siteFire, "f"},
        {{{"TOLVEK_SITE_FRAMES", ""}, {"TOLVEK_SITE_FIRE", "f"}, {"TOLVEK_SNOWBALL_TEST", "x"}}, S::siteFrames, ""},
        {{{"TOLVEK_BURN_VIDEO", "lodge,1,c,30,4,2"}}, S::burnVideo, "lodge,1,c,30,4,2"},
    };
    for (const Case& c : cases) {
        Environment env(c.env);
        const RenderTest::Choice choice = RenderTest::special();
        EXPECT_EQ(choice.kind, c.kind) << "value " << c.value;
        EXPECT_EQ(choice.value, QString::fromUtf8(c.value));
    }
}

TEST(RenderTestDriver, RoomListFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> scenes;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, {"pixelcamp", "lodge", "pixelcabin", "maple", "pixelstudy", "pixellake"}},
        {"lodge,,maple", {"lodge", "maple"}},
        {",,", {}},
        {"", {}},
        // Pieces are taken as they are.
        {" lodge", {" lodge"}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> set;
        if (c.scenes)
            set["TOLVEK_TEST_SCENES"] = *c.scenes;
        Environment env(set);
        EXPECT_EQ(RenderTest::rooms(), c.expected) << c.scenes.value_or("(unset)");
    }
}

TEST(RenderTestDriver, UsageWithoutFolderAndSpecialTestsEndWithoutTheSuite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList printed;
    const auto print = [&](const QString& line) { printed << line; };

    {
        Environment env(std::map<std::string, std::string> {});
        RenderTest::run({"velmora", "--render-test"}, print);
        EXPECT_EQ(printed, QStringList {"usage: Velmora --render-test <outdir> [background]"});
    }

    // A special test creates the folder (with its parents) and prints only its own lines,
    // no closing line: here the burn test's usage, chosen over the snowball test.
    printed.clear();
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    {
        Environment env(std::map<std::string, std::string> {{"TOLVEK_BURN_TEST", "lodge,night"}, {"TOLVEK_SNOWBALL_TEST", ""}});
        RenderTest::run({"velmora", "--render-test", folder}, print);
    }
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(printed, QStringList {"TOLVEK_BURN_TEST=scene,time,file[,fps]"});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(RenderTestPictures, RunCropFollowsTheRunnerInsideTheFrame)
{
    struct Case {
        Float2 runner;
        QRect crop;
    };
    const Case cases[] = {
        // The runner 80 points in from the left and top edges of the crop.
        {{700, 400}, {1240, 640, 320, 560}},
        {{700.7f, 400.9f}, {1241, 641, 320, 560}},
        // Near the left edge and the top: the crop starts at the frame's corner.
        {{10, 5}, {0, 0, 320, 560}},
        // Near the right edge and the bottom: it ends inside the 2880 x 1800 frame.
        {{1439, 899}, {2560, 1200, 320, 560}},
    };
    for (const Case& c : cases) {
        const QRect crop = RenderTest::runCrop(c.runner);
        EXPECT_EQ(crop, c.crop) << c.runner.x << ", " << c.runner.y;
        EXPECT_TRUE(QRect(0, 0, 2880, 1800).contains(crop));
    }
}

TEST(RenderTestPictures, GradientDesktopWithMockWindowsAndMenuBand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAPicture = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    for (const QString& path : {QString(), notAPicture, dir.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(path.toStdString());
        const QImage bg = RenderTest::background(1440, 900, path);
        ASSERT_EQ(bg.size(), QSize(1440, 900));
        // The gradient at the top (under the menu band) and at the bottom.
        expectColor(bg, 700, 30, 0.05 + 0.15 * 30 / 900, 0.08 + 0.18 * 30 / 900, 0.18 + 0.24 * 30 / 900);
        expectColor(bg, 700, 899, 0.2, 0.26, 0.42, 3.0 / 255);
        // The menu band darkens by a quarter.
        expectColor(bg, 700, 10, 0.75 * (0.05 + 0.15 * 10 / 900), 0.75 * (0.08 + 0.18 * 10 / 900),
                    0.75 * (0.18 + 0.24 * 10 / 900));
        // Light window (30, 40, 560, 480), dark window (820, 80, 580, 560).
        expectColor(bg, 31, 41, 0.96, 0.96, 0.97);
        expectColor(bg, 589, 519, 0.96, 0.96, 0.97);
        EXPECT_NE(at(bg, 591, 300), at(bg, 589, 300));
        expectColor(bg, 821, 81, 0.12, 0.12, 0.13);
        expectColor(bg, 1399, 639, 0.12, 0.12, 0.13);
        EXPECT_NE(at(bg, 1401, 300), at(bg, 1399, 300));
        EXPECT_NE(at(bg, 1000, 641), at(bg, 1000, 639));
    }

    // The dark window sits 820 points above the bottom edge on any height.
    const QImage tall = RenderTest::background(1440, 1200);
    expectColor(tall, 821, 381, 0.12, 0.12, 0.13);
    EXPECT_NE(at(tall, 1000, 379), at(tall, 1000, 381));
}

TEST(RenderTestPictures, BackgroundPictureIsCroppedToFillNotStretched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 200 x 100: a green band on the outer 10 % of each side, red left half, blue right.
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(Qt::red);
    {
        QPainter p(&source);
        p.fillRect(100, 0, 100, 100, Qt::blue);
        p.fillRect(0, 0, 20, 100, Qt::green);
        p.fillRect(180, 0, 20, 100, Qt::green);
    }
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(source.save(path));

    const QImage bg = RenderTest::background(1440, 900, path);
    // Scale 9: 1800 x 900 drawn from x = -180, so the green bands lie exactly outside.
    expectColor(bg, 5, 700, 1, 0, 0);
    expectColor(bg, 1434, 700, 0, 0, 1);
    expectColor(bg, 700, 700, 1, 0, 0);
    expectColor(bg, 740, 700, 0, 0, 1);
    // The mock windows over it.
    expectColor(bg, 300, 300, 0.96, 0.96, 0.97);
    expectColor(bg, 1100, 300, 0.12, 0.12, 0.13);
}

TEST(RenderTestPictures, CompositeIsSourceOverAndSaturatesAddedLight)
{
    QImage bg(4, 2, QImage::Format_ARGB32_Premultiplied);
    bg.fill(qRgba(100, 100, 100, 255));
    QImage overlay(4, 2, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(0);
    overlay.setPixel(0, 0, qRgba(0, 0, 0, 0));          // nothing
    overlay.setPixel(1, 0, qRgba(128, 0, 0, 128));      // half red
    overlay.setPixel(2, 0, qRgba(200, 200, 0, 50));     // a glow: colour above alpha
    overlay.setPixel(3, 0, qRgba(10, 20, 30, 255));     // opaque

    const QImage out = RenderTest::composite(bg, overlay);
    ASSERT_EQ(out.size(), bg.size());
    const auto near = [](QRgb got, QRgb want) {
        return std::abs(qRed(got) - qRed(want)) <= 1 && std::abs(qGreen(got) - qGreen(want)) <= 1
               && std::abs(qBlue(got) - qBlue(want)) <= 1 && std::abs(qAlpha(got) - qAlpha(want)) <= 1;
    };
    EXPECT_TRUE(near(out.pixel(0, 0), qRgba(100, 100, 100, 255)));
    EXPECT_TRUE(near(out.pixel(1, 0), qRgba(128 + 50, 50, 50, 255)));
    // 200 + 100 x 205 / 255 saturates; blue 0 + 80 stays.
    EXPECT_TRUE(near(out.pixel(2, 0), qRgba(255, 255, 80, 255))) << std::hex << out.pixel(2, 0);
    EXPECT_TRUE(near(out.pixel(3, 0), qRgba(10, 20, 30, 255)));

    // An overlay of another size is stretched over the whole background.
    QImage small(1, 1, QImage::Format_ARGB32_Premultiplied);
    small.fill(qRgba(0, 0, 255, 255));
    const QImage stretched = RenderTest::composite(bg, small);
    EXPECT_TRUE(near(stretched.pixel(0, 0), qRgba(0, 0, 255, 255)));
    EXPECT_TRUE(near(stretched.pixel(3, 1), qRgba(0, 0, 255, 255)));
}

TEST(RenderTestPictures, DockBarAndDarkenedDoubleSize)
{
    QImage bg(1440, 900, QImage::Format_ARGB32_Premultiplied);
    bg.fill(qRgba(0, 0, 0, 255));

    const QImage dock = RenderTest::dockPicture(bg, 1440, 900);
    ASSERT_EQ(dock.size(), QSize(1440, 900));
    // The bar: 600 x 68 at x 420 ... 1020, square at the bottom edge (its lower corners
    // fall outside), rounded at the top.
    expectColor(dock, 720, 870, 0.55 * 0.85, 0.55 * 0.87, 0.55 * 0.92);
    expectColor(dock, 421, 899, 0.55 * 0.85, 0.55 * 0.87, 0.55 * 0.92);
    expectColor(dock, 421, 833, 0, 0, 0);
    expectColor(dock, 720, 830, 0, 0, 0);
    expectColor(dock, 418, 870, 0, 0, 0);
    expectColor(dock, 1022, 870, 0, 0, 0);

    const QImage dark = RenderTest::darkenedDouble(RenderTest::filled(1440, 900, Qt::white), 1440, 900);
    ASSERT_EQ(dark.size(), QSize(2880, 1800));
    for (const QPoint p : {QPoint(0, 0), QPoint(2879, 1799), QPoint(1440, 900)})
        expectColor(dark, p.x(), p.y(), 0.18 + 0.82 * 0.02, 0.18 + 0.82 * 0.04, 0.18 + 0.82 * 0.1);
}

TEST(RenderTestPictures, PngKeepsStraightAlpha)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgba(64, 32, 0, 128));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(RenderTest::write(picture, QDir(dir.path()), QStringLiteral("p.png")));

    const QImage read(dir.filePath(QStringLiteral("p.png")));
    ASSERT_FALSE(read.isNull());
    ASSERT_TRUE(read.hasAlphaChannel());
    const QRgb straight = read.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
    EXPECT_EQ(qAlpha(straight), 128);
    EXPECT_NEAR(qRed(straight), 128, 1);
    EXPECT_NEAR(qGreen(straight), 64, 1);
    EXPECT_EQ(qAlpha(read.convertToFormat(QImage::Format_ARGB32).pixel(1, 0)), 0);

    // A folder that does not exist: nothing written, no crash.
    EXPECT_FALSE(RenderTest::write(picture, QDir(dir.filePath(QStringLiteral("none"))), QStringLiteral("p.png")));
}
