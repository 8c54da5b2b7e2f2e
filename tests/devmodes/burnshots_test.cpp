// The burn test's, the burn video's and the snowball test's arithmetic without a GPU: what
// they read from their variables, what they refuse, their crops, frame counts, "clip.json"
// and printed numbers, also under a locale with a decimal comma.
#include "devmodes/BurnShots.h"

#include "GermanLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using RenderTest::BurnRequest;

TEST(BurnTestValue, PiecesAndFrameRate)
{
    struct Case {
        const char* value;
        bool read;
        double fps;
        int frames;
    };
    const Case cases[] = {
        {"lodge,night", false, 0, 0},
        {",,", false, 0, 0},
        {"lodge,night,/tmp/a.png", true, 12, 37},
        // Empty pieces are dropped, pieces after the fourth ignored.
        {",lodge,,night,/tmp/a.png,30,zz", true, 30, 94},
        // A fourth piece that is not wholly a number gives 12.
        {"lodge,night,a.png,abc", true, 12, 37},
        {"lodge,night,a.png,12x", true, 12, 37},
        {"lodge,night,a.png, 24", true, 12, 37},
        {"lodge,night,a.png,+24", true, 24, 75},
        {"lodge,night,a.png,2.5e1", true, 25, 78},
        {"lodge,night,a.png,0", true, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<BurnRequest> r = RenderTest::burnTestRequest(QString::fromUtf8(c.value));
        ASSERT_EQ(r.has_value(), c.read) << c.value;
        if (!r)
            continue;
        EXPECT_EQ(r->fps, c.fps) << c.value;
        EXPECT_EQ(RenderTest::burnTestFrames(r->fps), c.frames) << c.value;
        EXPECT_TRUE(RenderTest::burnTestRefusal(*r).isEmpty()) << c.value;
    }
    const std::optional<BurnRequest> r = RenderTest::burnTestRequest(QStringLiteral(",lodge,,night,/tmp/a.png"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->room, "lodge");
    EXPECT_EQ(r->time, "night");
    EXPECT_EQ(r->file, "/tmp/a.png");
}

TEST(BurnTestValue, FrameRatesThatCannotMakeFramesAreRefused)
{
    struct Case {
        const char* fps;
        bool refused;
    };
    const Case cases[] = {
        {"inf", true}, {"-inf", true}, {"nan", true}, {"infinity", true}, {"1e400", true}, {"-1", true},
        {"-0.001", true},
        // 3.14 x 6369 = 19998.7 frames is the most; one more frame per second is refused.
        {"6369", false}, {"6370", true}, {"1e9", true}, {"0", false}, {"0.5", false},
    };
    for (const Case& c : cases) {
        const std::optional<BurnRequest> r = RenderTest::burnTestRequest(QStringLiteral("lodge,night,a.png,") + c.fps);
        ASSERT_TRUE(r) << c.fps;
        const QString refusal = RenderTest::burnTestRefusal(*r);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.fps << ": " << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.startsWith("TOLVEK_BURN_TEST: ")) << refusal.toStdString();
        }
        // Whatever is asked, the count never goes negative or past the limit.
        const int frames = RenderTest::burnTestFrames(r->fps);
        EXPECT_GE(frames, 0);
        EXPECT_LE(frames, RenderTest::maxFrames);
    }
}

TEST(BurnVideoValue, SixPiecesEachNumberReadWhole)
{
    struct Case {
        const char* value;
        bool read;
        bool refused;
        int frames;
    };
    const Case cases[] = {
        {"lodge,night,a.png,30,4", false, false, 0},
        {"lodge,night,a.png,30,4,1,x", false, false, 0},
        {"lodge,night,a.png,30x,4,1", false, false, 0},
        {"lodge,night,a.png,30,,4,,1", true, false, 120},
        {"lodge,night,a.png,25,4,1", true, false, 100},
        {"lodge,night,a.png,30,0.5,0", true, false, 15},
        {"lodge,night,a.png,0,4,1", true, false, 0},
        // Thrown before the first frame, or never.
        {"lodge,night,a.png,30,1,-2", true, false, 30},
        {"lodge,night,a.png,30,1,5", true, false, 30},
        // Not finite, negative, or too many frames for the disk.
        {"lodge,night,a.png,inf,4,1", true, true, 0},
        {"lodge,night,a.png,30,nan,1", true, true, 0},
        {"lodge,night,a.png,30,-4,1", true, true, 0},
        {"lodge,night,a.png,-30,4,1", true, true, 0},
        {"lodge,night,a.png,30,4,nan", true, true, 0},
        {"lodge,night,a.png,30,4,-inf", true, true, 0},
        {"lodge,night,a.png,60,1000,1", true, true, 0},
        {"lodge,night,a.png,1e300,1e300,1", true, true, 0},
    };
    for (const Case& c : cases) {
        const std::optional<BurnRequest> r = RenderTest::burnVideoRequest(QString::fromUtf8(c.value));
        ASSERT_EQ(r.has_value(), c.read) << c.value;
        if (!r)
            continue;
        const QString refusal = RenderTest::burnVideoRefusal(*r);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.value << ": " << refusal.toStdString();
        if (!c.refused)
            EXPECT_EQ(RenderTest::burnVideoFrames(r->fps, r->seconds), c.frames) << c.value;
        else
            EXPECT_TRUE(refusal.startsWith("TOLVEK_BURN_VIDEO: ")) << refusal.toStdString();
    }
}

TEST(BurnFrames, DiskSpaceIsCheckedAtTheFramesUncompressedSize)
{
    // 100 frames of 1472 x 920 take at most 541,696,000 bytes.
    EXPECT_TRUE(RenderTest::diskRefusal("TOLVEK_BURN_VIDEO", 100, {1472, 920}, 541'696'000).isEmpty());
    const QString refusal = RenderTest::diskRefusal("TOLVEK_BURN_VIDEO", 100, {1472, 920}, 541'695'999);
    EXPECT_EQ(refusal, "TOLVEK_BURN_VIDEO: 100 frames of 1472 x 920 may take up to 542 MB, and the output folder has "
                       "541 MB free");
    // Unknown free space, no frames, an empty crop: nothing to refuse.
    EXPECT_TRUE(RenderTest::diskRefusal("TOLVEK_BURN_TEST", 37, {500, 300}, -1).isEmpty());
    EXPECT_TRUE(RenderTest::diskRefusal("TOLVEK_BURN_TEST", 0, {500, 300}, 0).isEmpty());
    EXPECT_TRUE(RenderTest::diskRefusal("TOLVEK_BURN_TEST", 37, {0, 300}, 0).isEmpty());
}

TEST(BurnTestCrop, FireboxGrownAndKeptInsideThePicture)
{
    struct Case {
        QRectF firebox;
        QRect crop;
    };
    const Case cases[] = {
        // 35 % of the width each side, 30 % of the height above and below.
        {{600, 400, 200, 150}, {530, 355, 340, 240}},
        // Outward to whole points.
        {{100.5, 200.25, 100, 100}, {65, 170, 171, 161}},
        // At the painting's edges: clipped to 1440 x 900.
        {{10, 700, 300, 200}, {0, 640, 415, 260}},
        {{1300, 20, 200, 100}, {1230, 0, 210, 150}},
        // Wholly outside: nothing.
        {{1600, 1000, 100, 100}, {}},
    };
    for (const Case& c : cases) {
        const QRect crop = RenderTest::burnTestCrop(c.firebox);
        if (c.crop.isEmpty())
            EXPECT_TRUE(crop.isEmpty());
        else
            EXPECT_EQ(crop, c.crop) << c.firebox.x() << ", " << c.firebox.y();
    }
}

TEST(BurnVideoCrop, SixteenByTenAroundTheFireInsideTheFrame)
{
    // A firebox 400 points wide gives 1472 x 920 pixels.
    EXPECT_EQ(RenderTest::burnVideoCrop({520, 299, 400, 250}), QRect(416, 200, 1472, 920));
    // Wider than about 626 points: the whole frame.
    EXPECT_EQ(RenderTest::burnVideoCrop({300, 300, 700, 300}), QRect(0, 0, 2304, 1440));
    EXPECT_EQ(RenderTest::burnVideoCrop({300, 300, 627, 300}), QRect(0, 0, 2304, 1440));
    // Near the left edge x is 0; near the right and bottom edges the crop stays inside.
    EXPECT_EQ(RenderTest::burnVideoCrop({10, 400, 300, 200}).x(), 0);
    for (const QRectF f : {QRectF(1200, 700, 230, 190), QRectF(1339.7, 799.3, 100.1, 100.6), QRectF(-50, -50, 80, 60),
                           QRectF(1000.3, 600.7, 626.01, 299.9)}) {
        const QRect crop = RenderTest::burnVideoCrop(f);
        EXPECT_FALSE(crop.isEmpty());
        EXPECT_GE(crop.x(), 0);
        EXPECT_GE(crop.y(), 0);
        EXPECT_LE(crop.x() + crop.width(), 2304) << f.x();
        EXPECT_LE(crop.y() + crop.height(), 1440) << f.y();
    }
    // The drop point: a tenth of the width right of the middle, a third down the opening.
    const QPointF d = RenderTest::burnVideoDrop({520, 299, 400, 250});
    EXPECT_DOUBLE_EQ(d.x(), 760);
    EXPECT_DOUBLE_EQ(d.y(), 379);
    const QPointF inCrop = RenderTest::dropInCrop(d, {416, 200, 1472, 920});
    EXPECT_DOUBLE_EQ(inCrop.x(), 1.6 * 760 - 416);
    EXPECT_DOUBLE_EQ(inCrop.y(), 1.6 * 379 - 200);
}

TEST(BurnVideoClip, JsonAndLineBytesUnderADecimalCommaLocale)
{
    testlocale::German german;
    ASSERT_TRUE(german.active()) << "no German locale (the locales package and localedef)";

    struct Case {
        QRect crop;
        QPointF drop;
        double fps, dropAt;
        const char* json;
    };
    const Case cases[] = {
        {{416, 200, 1472, 920}, {800, 406.4}, 30, 0.5,
         R"({"crop": [416, 200, 1472, 920], "drop": [800.0, 406.4], "fps": 30, "dropAt": 0.5})"},
        {{0, 0, 2304, 1440}, {1234.56, 7.04}, 29.97, 1.25,
         R"({"crop": [0, 0, 2304, 1440], "drop": [1234.6, 7.0], "fps": 29.97, "dropAt": 1.25})"},
        {{5, 6, 7, 8}, {-0.25, 0.05}, 12.5, -1,
         R"({"crop": [5, 6, 7, 8], "drop": [-0.2, 0.1], "fps": 12.5, "dropAt": -1})"},
        {{1, 2, 3, 4}, {1, 2}, 1234567, 1e-7,
         R"({"crop": [1, 2, 3, 4], "drop": [1.0, 2.0], "fps": 1.23457e+06, "dropAt": 1e-07})"},
        {{1, 2, 3, 4}, {1, 2}, 0, 0.1 + 0.2,
         R"({"crop": [1, 2, 3, 4], "drop": [1.0, 2.0], "fps": 0, "dropAt": 0.3})"},
    };
    for (const Case& c : cases) {
        const QByteArray json = RenderTest::clipJson(c.crop, c.drop, c.fps, c.dropAt);
        EXPECT_EQ(json.toStdString(), c.json);
    }

    EXPECT_EQ(RenderTest::burnVideoLine(100, {416, 200, 1472, 920}),
              "burn video: 100 frames, crop (416.0, 200.0, 1472.0, 920.0)");
    EXPECT_EQ(RenderTest::fixed(0.04, 1), "0.0");
    EXPECT_EQ(RenderTest::fixed(2.0 / 3, 3), "0.667");
    EXPECT_EQ(RenderTest::fixed(9.95, 1), "9.9");   // 9.95 lies below 9.95 as a double
    EXPECT_EQ(RenderTest::general(0.1), "0.1");
    EXPECT_EQ(RenderTest::shortest(12.5f), "12.5");
    EXPECT_EQ(RenderTest::shortest(0.1f), "0.1");
    EXPECT_EQ(RenderTest::shortest(17.0f), "17.0");
    EXPECT_EQ(RenderTest::shortest(0.0f), "0.0");
}

TEST(BurnVideoClip, NumbersAsTheCLocalePrintsThem)
{
    // The same formats as C's printf in the "C" locale, over a spread of values.
    const double values[] = {0, -0.0, 1, 0.5, 0.05, 0.15, 2.675, 123456.5, 1234567, 1e-5, 1e21, -3.25, 29.97, 1.0 / 3};
    for (const double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        EXPECT_EQ(RenderTest::general(v).toStdString(), text) << v;
        std::snprintf(text, sizeof text, "%.1f", v);
        EXPECT_EQ(RenderTest::fixed(v, 1).toStdString(), text) << v;
        std::snprintf(text, sizeof text, "%.3f", v);
        EXPECT_EQ(RenderTest::fixed(v, 3).toStdString(), text) << v;
    }
}

TEST(BurnVideoClip, DecimalReadsWholePiecesOnly)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"30", 30}, {"+1.5", 1.5}, {"-2", -2}, {"1e3", 1000}, {".5", 0.5}, {"5.", 5}, {"inf", inf}, {"-inf", -inf},
        {"1e999", inf}, {"-1e999", -inf}, {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"1.5x", std::nullopt},
        {"zwölf", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> v = RenderTest::decimal(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) {
            EXPECT_EQ(*v, *c.value) << c.text;
        }
    }
    const std::optional<double> nan = RenderTest::decimal(QStringLiteral("nan"));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}
