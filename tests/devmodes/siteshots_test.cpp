// The site tests of the render test and the room fire test without a GPU: which values
// they take, which they refuse with the usage line (drawing nothing), their crops and the
// fire test's jobs.
#include "devmodes/EffectShots.h"
#include "devmodes/FireShots.h"
#include "devmodes/RoomShots.h"
#include "devmodes/SiteShots.h"
#include "room/RoomScene.h"

#include "DevEnvironment.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <optional>

namespace {

using Vars = DevEnvironment::Vars;

using Environment = DevEnvironment;

} // namespace

TEST(SiteFrames, ValuesTakenAndRefused)
{
    struct Case {
        const char* value;
        bool taken;
        int count = 0;
        double fps = 0;
        const char* time = "";
    };
    const Case cases[] = {
        {"lodge,night,48,24", true, 48, 24, "night"},
        {"lodge,night,0,24", true, 0, 24, "night"},
        {"lodge,night,3,12.5", true, 3, 12.5, "night"},
        {"lodge,noon,+2,1e1", true, 2, 10, "noon"},           // any time: the view falls back
        {",lodge,,dusk,2,24,", true, 2, 24, "dusk"},          // empty pieces dropped
        {"lodge,night,720,24", true, 720, 24, "night"},
        // Empty time piece: three pieces left.
        {"lodge,,48,24", false},
        {"lodge,night,48", false},
        {"lodge,night,48,24,1", false},
        {"", false},
        {"nosuchroom,night,48,24", false},
        {"../lodge,night,48,24", false},
        {"lodge,night,4.5,24", false},
        {"lodge,night,x,24", false},
        {"lodge,night, 4,24", false},
        {"lodge,night,4,24fps", false},
        {"lodge,night,+-4,24", false},
        // Bad rates.
        {"lodge,night,4,0", false},
        {"lodge,night,4,-0", false},
        {"lodge,night,4,-24", false},
        {"lodge,night,4,nan", false},
        {"lodge,night,4,inf", false},
        {"lodge,night,4,-inf", false},
        {"lodge,night,4,1e999", false},
        {"lodge,night,4,1e-320", false},   // the last frame lies beyond any time
        // Negative and huge counts.
        {"lodge,night,-1,24", false},
        {"lodge,night,721,24", false},
        {"lodge,night,2147483648,24", false},
        {"lodge,night,99999999999999999999999,24", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto job = RenderTest::siteFramesJob(QString::fromUtf8(c.value));
        ASSERT_EQ(job.has_value(), c.taken);
        if (!job)
            continue;
        EXPECT_EQ(job->scene->name(), QStringLiteral("lodge"));
        EXPECT_EQ(job->count, c.count);
        EXPECT_EQ(job->fps, c.fps);
        EXPECT_EQ(job->time, QString::fromUtf8(c.time));
    }
}

TEST(SiteFire, ValuesTakenAndRefused)
{
    struct Case {
        const char* value;
        bool taken;
        int count = 0;
        long long x = 0, y = 0, w = 0, h = 0;
    };
    const Case cases[] = {
        {"lodge,24,24,520,380,400,300", true, 24, 520, 380, 400, 300},
        {"lodge,0,24,520,380,400,300", true, 0, 520, 380, 400, 300},
        {"lodge,1,12.5,-20,-30,-400,-300", true, 1, -20, -30, -400, -300},
        {"lodge,1,24,9223372036854775807,0,9223372036854775807,1", true, 1, 9223372036854775807LL, 0,
         9223372036854775807LL, 1},
        {"lodge,24,24,520,380,400", false},
        {"lodge,24,24,520,380,400,300,1", false},
        // Empty pieces are dropped before counting.
        {"lodge,24,24,520,,380,400,300", true, 24, 520, 380, 400, 300},
        {"lodge,24,24,520.5,380,400,300", false},
        {"lodge,24,24,520,380,400,3e2", false},
        {"lodge,24,24,520,380,400,99999999999999999999", false},
        {"nosuchroom,24,24,520,380,400,300", false},
        {"lodge,24,0,520,380,400,300", false},
        {"lodge,24,-1,520,380,400,300", false},
        {"lodge,24,nan,520,380,400,300", false},
        {"lodge,24,inf,520,380,400,300", false},
        {"lodge,-2,24,520,380,400,300", false},
        {"lodge,721,24,520,380,400,300", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto job = RenderTest::siteFireJob(QString::fromUtf8(c.value));
        ASSERT_EQ(job.has_value(), c.taken);
        if (!job)
            continue;
        EXPECT_EQ(job->count, c.count);
        EXPECT_EQ(job->x, c.x);
        EXPECT_EQ(job->y, c.y);
        EXPECT_EQ(job->w, c.w);
        EXPECT_EQ(job->h, c.h);
    }
}

TEST(SiteTests, RefusedValuesPrintTheUsageLineAndDrawNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* variable;
        const char* value;
        const char* usage;
    };
    const Case cases[] = {
        {"TOLVEK_SITE_FRAMES", "lodge,,48,24", "TOLVEK_SITE_FRAMES=scene,time,count,fps"},
        {"TOLVEK_SITE_FRAMES", "lodge,night,48,0", "TOLVEK_SITE_FRAMES=scene,time,count,fps"},
        {"TOLVEK_SITE_FRAMES", "lodge,night,100000000,24", "TOLVEK_SITE_FRAMES=scene,time,count,fps"},
        {"TOLVEK_SITE_FRAMES", "", "TOLVEK_SITE_FRAMES=scene,time,count,fps"},
        {"TOLVEK_SITE_FIRE", "lodge,24,nan,520,380,400,300", "TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h"},
        {"TOLVEK_SITE_FIRE", "lodge,24,24,520,380,400", "TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h"},
        {"TOLVEK_SITE_FIRE", "lodge,-1,24,520,380,400,300", "TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h"},
        {"TOLVEK_SITE_FIRE", "attic,24,24,520,380,400,300", "TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // A later test's variable does not change which test runs.
        Environment env(Vars {{c.variable, c.value}, {"TOLVEK_SNOWBALL_TEST", ""}});
        EXPECT_FALSE(RenderTest::draws());
        QStringList printed;
        const QString folder = dir.filePath(QStringLiteral("out"));
        RenderTest::run({"velmora", "--render-test", folder}, [&](const QString& line) { printed << line; });
        EXPECT_EQ(printed, QStringList {QString::fromUtf8(c.usage)});
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    Environment good(Vars {{"TOLVEK_SITE_FIRE", "lodge,24,24,520,380,400,300"}});
    EXPECT_TRUE(RenderTest::draws());
}

TEST(SiteTests, FrameTimesFromTenSecondsOn)
{
    EXPECT_FLOAT_EQ(RenderTest::siteTime(0, 24), 10);
    EXPECT_FLOAT_EQ(RenderTest::siteTime(47, 24), float(10 + 47.0 / 24));
    EXPECT_NEAR(RenderTest::siteTime(47, 24), 11.958f, 0.001f);
    EXPECT_FLOAT_EQ(RenderTest::siteTime(5, 12.5), 10.4f);
}

TEST(RoomShots, FireCropGrowsTheFireboxToWholePixelsInsideThePicture)
{
    struct Case {
        QRectF firebox;
        double scale;
        QSize picture;
        QRect crop;
    };
    const Case cases[] = {
        // 100 x 50 grown by 12 and 6 on each side.
        {{200, 300, 100, 50}, 1, {1440, 900}, {188, 294, 124, 62}},
        // Fractions extend outward: 187.7 .. 314.8 becomes 187 .. 315.
        {{200, 300, 102.5, 50}, 1, {1440, 900}, {187, 294, 128, 62}},
        // Pixels per point scale the rectangle.
        {{200, 300, 100, 50}, 2, {2880, 1800}, {376, 588, 248, 124}},
        // Past the edges: clipped to the picture.
        {{-10, 860, 100, 50}, 1, {1440, 900}, {0, 854, 102, 46}},
        {{1400, 10, 100, 50}, 1, {1440, 900}, {1388, 4, 52, 62}},
        // Wholly outside, or no area: nothing.
        {{2000, 300, 100, 50}, 1, {1440, 900}, {}},
        {{200, 300, 0, 0}, 1, {1440, 900}, {}},
        {{200, 300, std::nan(""), 50}, 1, {1440, 900}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firebox.x() << ", " << c.firebox.y() << " x" << c.scale);
        EXPECT_EQ(RoomShots::fireCrop(c.firebox, c.scale, c.picture), c.crop);
    }
}

TEST(RoomShots, AskedCropIsClippedToThePicture)
{
    struct Case {
        long long x, y, w, h;
        QRect crop;
    };
    constexpr long long big = 9223372036854775807LL;
    const Case cases[] = {
        {520, 380, 400, 300, {520, 380, 400, 300}},
        {1300, 800, 400, 300, {1300, 800, 140, 100}},
        {-100, -50, 400, 300, {0, 0, 300, 250}},
        // A negative size spans back from the corner.
        {920, 680, -400, -300, {520, 380, 400, 300}},
        {1500, 300, 400, 300, {}},
        {0, 0, 0, 300, {}},
        {0, 0, big, big, {0, 0, 1440, 900}},
        {big, big, big, big, {}},
        {-big - 1, -big - 1, big, big, {}},
        {-big, 0, big, 1, {}},
        {-big, 0, big, big, {}},   // ends at x = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        EXPECT_EQ(RoomShots::clippedCrop(c.x, c.y, c.w, c.h, QSize(1440, 900)), c.crop);
    }
}

TEST(FireTest, JobsFromTheEnvironment)
{
    using Bench::FireJob;
    {
        Environment env(Vars {{"TOLVEK_FIRE_TIME", "dusk"}});   // no effect on the built-in list
        const std::vector<FireJob> jobs = Bench::fireJobs();
        const std::vector<FireJob> expected = {
            {"lodge_full", "lodge", "night", 1.0f, 3, 0.35f},
            {"lodge_long", "lodge", "night", 0.85f, 3, 0.95f},
            {"pixelcabin_low", "pixelcabin", "dusk", 0.3f, 2, 0.8f},
            {"maple_full", "maple", "night", 1.0f, 3, 0.4f},
            {"pixelcamp_full", "pixelcamp", "night", 1.0f, 3, 0.4f},
            {"pixelvillage_day", "pixelvillage", "day", 0.9f, 3, 0.5f},
        };
        EXPECT_EQ(jobs, expected);
    }
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<FireJob> jobs;
    };
    const Case cases[] = {
        {{{"TOLVEK_FIRE_TEST", "maple"}},
         {{"maple_full", "maple", "night", 1.0f, 3, 0.4f}, {"maple_low", "maple", "night", 0.35f, 2, 0.8f}}},
        {{{"TOLVEK_FIRE_TEST", ",maple,,lodge,"}, {"TOLVEK_FIRE_TIME", "dusk"}},
         {{"maple_full", "maple", "dusk", 1.0f, 3, 0.4f},
          {"maple_low", "maple", "dusk", 0.35f, 2, 0.8f},
          {"lodge_full", "lodge", "dusk", 1.0f, 3, 0.4f},
          {"lodge_low", "lodge", "dusk", 0.35f, 2, 0.8f}}},
        {{{"TOLVEK_FIRE_TEST", ""}}, {}},
        {{{"TOLVEK_FIRE_TEST", ",,"}, {"TOLVEK_FIRE_TIME", "day"}}, {}},
    };
    for (const Case& c : cases) {
        Environment env(c.env);
        EXPECT_EQ(Bench::fireJobs(), c.jobs) << c.env.begin()->second;
    }
}
