// The lofi test's command line: positions, defaults, and the numbers it refuses.
#include "devmodes/LofiShots.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QStringList argv(std::initializer_list<const char*> words)
{
    QStringList list{QStringLiteral("/usr/bin/velmora")};
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}

} // namespace

TEST(LofiTestOptions, PositionsDefaultsAndRefusals)
{
    struct Case {
        std::initializer_list<const char*> args;
        std::optional<LofiTest::Options> expected;   // nothing: refused or no folder
        bool refused = false;
    };
    using O = LofiTest::Options;
    const Case cases[] = {
        {{"--lofi-test"}, std::nullopt},
        {{"--lofi-test", "out"}, O{"out", "all", 6, 1920, 1}},
        {{"--lofi-test", "out", "study", "1.5", "1000", "3"}, O{"out", "study", 1.5f, 1000, 3}},
        {{"x", "--lofi-test", "out", "train", "+2", "+640", "+0", "more"}, O{"out", "train", 2, 640, 0}},
        // Counted from the first occurrence only.
        {{"--lofi-test", "a", "study", "--lofi-test", "b"}, O{"a", "study", 6, 1920, 1}},
        // Text that is no number as a whole gives the default.
        {{"--lofi-test", "out", "all", "six", "12.5", "1x"}, O{"out", "all", 6, 1920, 1}},
        {{"--lofi-test", "out", "all", " 1", "", "+-1"}, O{"out", "all", 6, 1920, 1}},
        // A warm-up of 0 or below means none; 2 pixels wide is the narrowest with a height.
        {{"--lofi-test", "out", "all", "-5", "2", "0"}, O{"out", "all", -5, 2, 0}},
        {{"--lofi-test", "out", "all", "3600", "8192", "86400"}, O{"out", "all", 3600, 8192, 86400}},
        {{"--lofi-test", "out", "all", "nan"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "inf"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "-infinity"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "3600.5"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "1e39"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "-1920"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "0"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "1"}, std::nullopt, true},   // 9/16 of 1 is no row
        {{"--lofi-test", "out", "all", "6", "8193"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "99999999999999999999"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "64", "-1"}, std::nullopt, true},
        {{"--lofi-test", "out", "all", "6", "64", "86401"}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const QStringList args = argv(c.args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        QString why;
        const auto made = LofiTest::options(args, &why);
        EXPECT_EQ(why.startsWith(QStringLiteral("--lofi-test: ")), c.refused) << why.toStdString();
        ASSERT_EQ(made.has_value(), c.expected.has_value());
        if (!made)
            continue;
        EXPECT_EQ(made->folder, c.expected->folder);
        EXPECT_EQ(made->scene, c.expected->scene);
        EXPECT_EQ(made->warmUp, c.expected->warmUp);
        EXPECT_EQ(made->width, c.expected->width);
        EXPECT_EQ(made->frames, c.expected->frames);
    }
}

TEST(LofiTestOptions, HeightIsNineSixteenthsTruncated)
{
    const std::pair<int, int> cases[] = {{1920, 1080}, {1000, 562}, {2, 1}, {17, 9}, {8192, 4608}};
    for (const auto& [width, height] : cases) {
        LofiTest::Options o;
        o.width = width;
        EXPECT_EQ(o.height(), height) << width;
    }
}

TEST(LofiTestOptions, FileNames)
{
    EXPECT_EQ(LofiTest::fileName(QStringLiteral("study"), 1, 0), QStringLiteral("study.png"));
    EXPECT_EQ(LofiTest::fileName(QStringLiteral("study"), 3, 0), QStringLiteral("study-000.png"));
    EXPECT_EQ(LofiTest::fileName(QStringLiteral("study"), 3, 2), QStringLiteral("study-002.png"));
    EXPECT_EQ(LofiTest::fileName(QStringLiteral("train"), 2000, 1234), QStringLiteral("train-1234.png"));
}
