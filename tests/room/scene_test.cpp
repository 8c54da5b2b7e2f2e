#include "room/RoomScene.h"

#include "platform/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const minimal = R"({"firebox":[0.4,0.5,0.2,0.25],"basket":[0.1,0.7,0.1,0.1],"matchbox":[0.6,0.45]})";

QByteArray layoutWith(const char* extra)
{
    QByteArray json(minimal);
    json.chop(1);
    return json + ',' + extra + '}';
}

// A real picture, as small as one gets: paintings are read far enough to know they are.
QByteArray tinyPainting()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class RoomSceneTest : public ::testing::Test {
protected:
    // Two folders of rooms: the installed one, then the development one.
    QString installed() const { return root.filePath(QStringLiteral("installed/Rooms")); }
    QString development() const { return root.filePath(QStringLiteral("assets/rooms")); }
    QStringList roots() const { return {installed(), development()}; }

    void write(const QString& path, const QByteArray& bytes = tinyPainting())
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A room folder with a layout and cold paintings for the given times.
    QString room(const QString& base, const QString& name, const QByteArray& layout, const QStringList& times)
    {
        const QString folder = QDir(base).filePath(name);
        write(QDir(folder).filePath(QStringLiteral("layout.json")), layout);
        for (const QString& time : times)
            write(QDir(folder).filePath(name + QLatin1Char('-') + time + QStringLiteral("-cold.jpg")));
        return folder;
    }
    std::shared_ptr<const RoomScene> load(const QString& name)
    {
        QString error;
        auto scene = RoomScene::load(name, roots(), &error);
        if (!scene) {
            EXPECT_FALSE(error.isEmpty());
        }
        return scene;
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(RoomSceneTest, LoadsFromTheInstalledFolderFirst)
{
    room(installed(), QStringLiteral("lodge"), minimal, RoomScene::timesOfDay());
    room(development(), QStringLiteral("lodge"), layoutWith(R"("weather":"rain")"), {QStringLiteral("day")});
    const auto scene = load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->name(), QStringLiteral("lodge"));
    EXPECT_EQ(QDir(scene->folder()).canonicalPath(), QDir(installed() + QStringLiteral("/lodge")).canonicalPath());
    EXPECT_EQ(scene->times(), RoomScene::timesOfDay());
    EXPECT_EQ(scene->weather(), Weather::snow);
}

TEST_F(RoomSceneTest, FallsBackToTheDevelopmentFolder)
{
    // An installed folder without a layout does not count.
    write(installed() + QStringLiteral("/lodge/lodge-day-cold.jpg"));
    room(development(), QStringLiteral("lodge"), minimal, {QStringLiteral("day")});
    const auto scene = load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->folder().startsWith(development()));
}

TEST_F(RoomSceneTest, ABrokenLayoutFailsEvenWithAGoodOneFurtherOn)
{
    room(installed(), QStringLiteral("lodge"), R"({"firebox":[0,0,1,1]})", RoomScene::timesOfDay());
    room(development(), QStringLiteral("lodge"), minimal, RoomScene::timesOfDay());
    EXPECT_FALSE(load(QStringLiteral("lodge")));
}

TEST_F(RoomSceneTest, FailsWithoutAnyColdPaintingOrAnyFolder)
{
    const QString folder = room(development(), QStringLiteral("lodge"), minimal, {});
    write(folder + QStringLiteral("/lodge-day-lit.jpg"));
    write(folder + QStringLiteral("/lodge-noon-cold.jpg"));
    EXPECT_FALSE(load(QStringLiteral("lodge")));
    EXPECT_FALSE(load(QStringLiteral("cabin")));
}

TEST_F(RoomSceneTest, RoomNamesCannotLeaveTheRoomsFolders)
{
    // A valid room beside the rooms folder, reachable only through "..".
    room(root.path(), QStringLiteral("elsewhere"), minimal, {QStringLiteral("day")});
    room(development(), QStringLiteral("ok"), minimal, {QStringLiteral("day")});
    write(development() + QStringLiteral("/layout.json"), minimal);
    write(development() + QStringLiteral("/..-day-cold.jpg"));
    write(development() + QStringLiteral("/.-day-cold.jpg"));
    for (const char* name : {"../../elsewhere", "..", ".", "", "ok/", "./ok", "ok\\x", "/tmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(load(QString::fromUtf8(name)));
    }
    EXPECT_TRUE(load(QStringLiteral("ok")));
}

TEST(RoomSceneNames, OnlyShippedRoomsFromTheSetting)
{
    struct Case {
        std::optional<QString> stored;
        const char* room;
    };
    const Case cases[] = {
        {std::nullopt, "lodge"},
        {QStringLiteral("pixellake"), "pixellake"},
        {QStringLiteral("maple"), "maple"},
        {QStringLiteral("Maple"), "lodge"},
        {QStringLiteral("../../etc"), "lodge"},
        {QStringLiteral("pixellake/../maple"), "lodge"},
        {QStringLiteral(""), "lodge"},
        {QStringLiteral("castle"), "lodge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(RoomScene::nameFromSetting(c.stored), QString::fromUtf8(c.room));
    }
    EXPECT_EQ(RoomScene::roomIds().size(), 8);
}

TEST_F(RoomSceneTest, BestTimeFollowsTheFallbacks)
{
    struct Case {
        QStringList times;
        const char* wanted;
        const char* shown;
    };
    const QString d = QStringLiteral("dawn"), y = QStringLiteral("day"), s = QStringLiteral("sunset"),
                  k = QStringLiteral("dusk"), n = QStringLiteral("night");
    const Case cases[] = {
        {{n}, "day", "night"},
        {{n}, "night", "night"},
        {{d, s}, "night", "dawn"},
        {{d, s}, "dusk", "sunset"},
        {{d, s}, "noon", "dawn"},
        {{d, s}, "../day", "dawn"},
        {{y, n}, "dawn", "day"},
        {{k, n}, "dawn", "dusk"},
        {{d, y, s, k, n}, "sunset", "sunset"},
        {{y, s}, "dusk", "sunset"},
        {{d, n}, "sunset", "night"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const QString name = QStringLiteral("r%1").arg(index++);
        room(development(), name, minimal, c.times);
        const auto scene = load(name);
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->times(), c.times);
        EXPECT_EQ(scene->bestTime(QString::fromUtf8(c.wanted)), QString::fromUtf8(c.shown));
    }
}

TEST_F(RoomSceneTest, PaintingFiles)
{
    const QString folder = room(development(), QStringLiteral("lodge"), minimal,
                                {QStringLiteral("night"), QStringLiteral("dusk")});
    write(folder + QStringLiteral("/lodge-night-lit.jpg"));
    const auto scene = load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    const QDir dir(scene->folder());
    EXPECT_EQ(scene->url(QStringLiteral("night"), true), dir.filePath(QStringLiteral("lodge-night-lit.jpg")));
    EXPECT_EQ(scene->url(QStringLiteral("night"), false), dir.filePath(QStringLiteral("lodge-night-cold.jpg")));
    EXPECT_EQ(scene->url(QStringLiteral("dusk"), true), dir.filePath(QStringLiteral("lodge-dusk-cold.jpg")));
    // Missing paintings are still named.
    EXPECT_EQ(scene->url(QStringLiteral("day"), false), dir.filePath(QStringLiteral("lodge-day-cold.jpg")));
    // A "time" that is a path gets the painting such a time is shown with.
    EXPECT_EQ(scene->url(QStringLiteral("x/../../night"), false), dir.filePath(QStringLiteral("lodge-dusk-cold.jpg")));
}

TEST_F(RoomSceneTest, AmbienceByTimeOfDay)
{
    struct Case {
        const char* extra;
        std::vector<std::pair<const char*, std::optional<QString>>> expected;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {R"("ambience":{"night":"crickets","*":"wind"})",
         {{"night", QStringLiteral("crickets")}, {"day", QStringLiteral("wind")}, {"dawn", QStringLiteral("wind")}}},
        {R"("ambience":{"night":"crickets"})", {{"night", QStringLiteral("crickets")}, {"day", none}}},
        {R"("weather":"rain")", {{"day", QStringLiteral("rain")}, {"night", QStringLiteral("rain")}}},
        {R"("weather":"Rain")", {{"day", none}}},
        {R"("weather":"rain","ambience":{})", {{"day", none}, {"night", none}}},
        {R"("season":"summer")", {{"day", none}}},
        // Loop names become file names in the sounds folder.
        {R"("ambience":{"day":"../../secret","night":"a/b","dusk":"..","*":"lake"})",
         {{"day", none}, {"night", none}, {"dusk", none}, {"dawn", QStringLiteral("lake")}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const QString name = QStringLiteral("a%1").arg(index++);
        room(development(), name, layoutWith(c.extra), {QStringLiteral("day")});
        const auto scene = load(name);
        ASSERT_TRUE(scene);
        for (const auto& [time, loop] : c.expected)
            EXPECT_EQ(scene->ambience(QString::fromUtf8(time)), loop) << time;
    }
}

TEST_F(RoomSceneTest, LogPicturesGrateAndGlassMaskStayInTheFolder)
{
    const QString folder = room(development(), QStringLiteral("lodge"),
                                layoutWith(R"("logSprites":["log1.png","gone.png","log2.png","../outside.png","sub/log3.png"],)"
                                           R"("glassMask":{"file":"../outside.png","rect":[0,0,1,1]})"),
                                {QStringLiteral("day")});
    write(folder + QStringLiteral("/log1.png"));
    write(folder + QStringLiteral("/log2.png"));
    write(folder + QStringLiteral("/sub/log3.png"));
    write(development() + QStringLiteral("/outside.png"));
    const auto scene = load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    const QDir dir(scene->folder());
    EXPECT_EQ(scene->logSpriteURLs(), (QStringList{dir.filePath(QStringLiteral("log1.png")),
                                                   dir.filePath(QStringLiteral("log2.png"))}));
    EXPECT_FALSE(scene->glassMaskURL());
    EXPECT_FALSE(scene->existing(QStringLiteral("../outside.png")));
    EXPECT_FALSE(scene->existing(QStringLiteral("..")));
    EXPECT_TRUE(scene->existing(QStringLiteral("log1.png")));
    EXPECT_FALSE(scene->grateURL());
    write(folder + QStringLiteral("/lodge-grate.png"));
    EXPECT_EQ(scene->grateURL(), dir.filePath(QStringLiteral("lodge-grate.png")));
}

TEST_F(RoomSceneTest, GlassMaskFoundWhenPresent)
{
    const QString folder = room(development(), QStringLiteral("lodge"),
                                layoutWith(R"("glassMask":{"file":"glass.png","rect":[0.1,0.1,0.3,0.3]})"),
                                {QStringLiteral("day")});
    const auto before = load(QStringLiteral("lodge"));
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->glassMaskURL());
    write(folder + QStringLiteral("/glass.png"));
    EXPECT_EQ(before->glassMaskURL(), QDir(before->folder()).filePath(QStringLiteral("glass.png")));
}

// A layout past what a screen can show is a layout that cannot be read: the room does
// not load and the error names the file and the key.
TEST_F(RoomSceneTest, AHostileLayoutIsNoRoom)
{
    room(development(), QStringLiteral("lodge"), layoutWith(R"("pixel":1e9)"), RoomScene::timesOfDay());
    QString error;
    EXPECT_FALSE(RoomScene::load(QStringLiteral("lodge"), roots(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("layout.json: pixel: "))) << error.toStdString();

    // A file far larger than any layout is refused without being read whole.
    QByteArray huge = layoutWith(R"("mood":")");
    huge.chop(1);
    huge += QByteArray(RoomScene::maxLayoutBytes, 'x') + "\"}";
    room(development(), QStringLiteral("maple"), huge, RoomScene::timesOfDay());
    EXPECT_FALSE(RoomScene::load(QStringLiteral("maple"), roots(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("larger than"))) << error.toStdString();
}

// A painting that cannot be read counts as missing, and the scene says which and why: a
// room whose every cold painting is damaged does not load at all.
TEST_F(RoomSceneTest, DamagedPaintingsAreLeftOutWithTheReason)
{
    const QString folder = room(development(), QStringLiteral("lodge"), minimal, RoomScene::timesOfDay());
    write(folder + QStringLiteral("/lodge-dawn-cold.jpg"), QByteArray());
    write(folder + QStringLiteral("/lodge-day-cold.jpg"), QByteArray(4096, '\x5a'));
    write(folder + QStringLiteral("/lodge-night-lit.jpg"), QByteArray());
    write(folder + QStringLiteral("/lodge-dusk-lit.jpg"));
    // Larger than any painting: a sparse file, nothing of it read.
    {
        QFile huge(folder + QStringLiteral("/lodge-sunset-cold.jpg"));
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(PictureFile::maxBytes + 1));
    }
    const auto scene = load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->times(), (QStringList{QStringLiteral("dusk"), QStringLiteral("night")}));
    const QDir dir(scene->folder());
    // Shown as if missing: the fallback time, and the cold painting for a damaged lit one.
    EXPECT_EQ(scene->bestTime(QStringLiteral("day")), QStringLiteral("night"));
    EXPECT_EQ(scene->url(QStringLiteral("night"), true), dir.filePath(QStringLiteral("lodge-night-cold.jpg")));
    EXPECT_EQ(scene->url(QStringLiteral("dusk"), true), dir.filePath(QStringLiteral("lodge-dusk-lit.jpg")));
    const QStringList damaged = scene->damagedPaintings();
    ASSERT_EQ(damaged.size(), 4) << damaged.join(QStringLiteral("\n")).toStdString();
    auto about = [&](const char* file) {
        for (const QString& line : damaged)
            if (line.startsWith(dir.filePath(QString::fromUtf8(file)) + QStringLiteral(": ")))
                return line;
        return QString();
    };
    EXPECT_TRUE(about("lodge-dawn-cold.jpg").endsWith(QStringLiteral("the file is empty")));
    EXPECT_TRUE(about("lodge-day-cold.jpg").contains(QStringLiteral("not a picture")));
    EXPECT_TRUE(about("lodge-sunset-cold.jpg").contains(QStringLiteral("more than a painting of 256 MB")));
    EXPECT_TRUE(about("lodge-night-lit.jpg").endsWith(QStringLiteral("the file is empty")));

    // Nothing readable left: no room, and the error names a damaged file.
    for (const QString& time : {QStringLiteral("dusk"), QStringLiteral("night")})
        write(folder + QStringLiteral("/lodge-") + time + QStringLiteral("-cold.jpg"), QByteArray());
    QString error;
    EXPECT_FALSE(RoomScene::load(QStringLiteral("lodge"), roots(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("-cold.jpg: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
}
