#include "platform/Defaults.h"
#include "room/WallpaperManager.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString originalsKey = QStringLiteral("originalWallpapers");

class Wallpaper : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath(QStringLiteral("data"));
        screens->set({{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080)},
                      {QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024)}});
        manager = std::make_unique<WallpaperManager>(defaults, desktop, screens, data);
    }

    // A small JPEG at a path under the temporary folder.
    QString picture(const QString& relative, QRgb colour = qRgb(200, 80, 20))
    {
        const QString path = tmp.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }
    QString room(const QString& name) { return picture(QStringLiteral("rooms/") + name); }
    QString user(const QString& name) { return picture(QStringLiteral("home/Pictures/") + name); }
    QString folder() const { return data + QStringLiteral("/Velmora/Wallpapers"); }
    QString copyOf(const QString& name) const { return folder() + QLatin1Char('/') + name; }
    static QString url(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }
    Defaults::StringMap saved() const { return defaults.stringMap(originalsKey).value_or(Defaults::StringMap{}); }
    void touch(const QString& path, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir tmp;
    QString data;
    Defaults defaults;
    std::shared_ptr<MemoryDesktopPicture> desktop = std::make_shared<MemoryDesktopPicture>();
    std::shared_ptr<FixedDesktopScreens> screens = std::make_shared<FixedDesktopScreens>();
    std::unique_ptr<WallpaperManager> manager;
};

} // namespace

TEST_F(Wallpaper, ShowRoomCopiesThePictureAndFillsEveryScreenWithTheCopy)
{
    const QString beach = user(QStringLiteral("beach.jpg"));
    const QString forest = user(QStringLiteral("forest.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}, {QStringLiteral("HDMI-1"), forest}};
    const QString painting = room(QStringLiteral("lodge-day-lit.jpg"));

    manager->showRoom(painting);

    const QString copy = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    ASSERT_TRUE(QFileInfo(copy).isFile());
    QFile a(painting), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    ASSERT_EQ(desktop->calls.size(), 1u);
    ASSERT_EQ(desktop->calls[0].size(), 2u);
    for (const PictureAssignment& p : desktop->calls[0]) {
        EXPECT_EQ(p.file, copy);
        EXPECT_EQ(p.scaling, PictureScaling::fill);
    }
    EXPECT_EQ(desktop->calls[0][1].screen.frame, QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(manager->roomPicture(), copy);
    EXPECT_EQ(saved(), (Defaults::StringMap{{QStringLiteral("DP-1"), url(beach)}, {QStringLiteral("HDMI-1"), url(forest)}}));
}

TEST_F(Wallpaper, ShowingTheSamePictureTwiceDoesNothingTheSecondTime)
{
    const QString painting = room(QStringLiteral("lodge-day-lit.jpg"));
    manager->showRoom(painting);
    ASSERT_EQ(desktop->calls.size(), 1u);
    // Neither remembering nor clean-up may run again.
    touch(copyOf(QStringLiteral("maple-night-cold.jpg")));
    defaults.remove(originalsKey);

    manager->showRoom(painting);

    EXPECT_EQ(desktop->calls.size(), 1u);
    EXPECT_TRUE(QFile::exists(copyOf(QStringLiteral("maple-night-cold.jpg"))));
    EXPECT_FALSE(defaults.has(originalsKey));
}

TEST_F(Wallpaper, AScreenThatNoLongerShowsTheCopyGetsItAgain)
{
    const QString painting = room(QStringLiteral("lodge-day-lit.jpg"));
    manager->showRoom(painting);
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown[QStringLiteral("HDMI-1")] = beach; // the user changed one screen meanwhile

    manager->showRoom(painting);

    ASSERT_EQ(desktop->calls.size(), 2u);
    EXPECT_EQ(saved().at(QStringLiteral("HDMI-1")), url(beach));
    EXPECT_EQ(desktop->shown.at(QStringLiteral("HDMI-1")), copyOf(QStringLiteral("lodge-day-lit.jpg")));
}

TEST_F(Wallpaper, AfterRestoreMyWallpaperTheSamePictureIsSetAgain)
{
    desktop->shown = {{QStringLiteral("DP-1"), user(QStringLiteral("beach.jpg"))},
                      {QStringLiteral("HDMI-1"), user(QStringLiteral("forest.jpg"))}};
    const QString painting = room(QStringLiteral("lodge-day-lit.jpg"));
    manager->showRoom(painting);
    manager->restoreOriginals();
    EXPECT_EQ(manager->roomPicture(), copyOf(QStringLiteral("lodge-day-lit.jpg"))); // unchanged

    manager->showRoom(painting);

    ASSERT_EQ(desktop->calls.size(), 3u);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), copyOf(QStringLiteral("lodge-day-lit.jpg")));
}

TEST_F(Wallpaper, CleanUpRemovesOurOtherCopiesOnly)
{
    manager->setSceneIds({QStringLiteral("study"), QStringLiteral("harbor")});
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const struct {
        const char* name;
        bool stays;
    } cases[] = {
        {"lodge-day-lit.jpg", false},  {"maple-night-cold.jpg", false}, {"harbor.jpg", false},
        {"study.jpg", true},           {"notes.txt", true},             {"holiday.jpg", true},
        {"lodge-day-lit.jpeg", true},  {"lodge-day-lit.jpg.bak", true}, {"studyroom.jpg", true},
    };
    for (const auto& c : cases)
        if (!QFile::exists(copyOf(QString::fromLatin1(c.name))))
            touch(copyOf(QString::fromLatin1(c.name)));

    // From the room's lit painting to a lofi scene's still.
    manager->showRoom(picture(QStringLiteral("scenes/study/study.jpg")));

    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(copyOf(QString::fromLatin1(c.name))), c.stays) << c.name;
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), copyOf(QStringLiteral("study.jpg")));
}

TEST_F(Wallpaper, WithoutTheSceneCatalogueStillsAreLeftAlone)
{
    touch(copyOf(QStringLiteral("harbor.jpg")));
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    EXPECT_TRUE(QFile::exists(copyOf(QStringLiteral("harbor.jpg"))));
}

// What a screen shows before our picture goes up, and what is remembered for it.
TEST_F(Wallpaper, RememberRules)
{
    const QString earlier = url(user(QStringLiteral("earlier.jpg")));
    const struct {
        const char* label;
        QString shows; // empty: the screen reports no picture
        QString remembered;
    } cases[] = {
        {"the user's picture", user(QStringLiteral("beach.jpg")), url(tmp.filePath(QStringLiteral("home/Pictures/beach.jpg")))},
        {"one of our copies", copyOf(QStringLiteral("lodge-night-cold.jpg")), earlier},
        {"the prototype's copy", data + QStringLiteral("/Tolvek/Wallpapers/lodge-day-lit.jpg"), earlier},
        {"a user folder called Velmora", user(QStringLiteral("Velmora/sunset.jpg")),
         url(tmp.filePath(QStringLiteral("home/Pictures/Velmora/sunset.jpg")))},
        {"our copy reached by a path with dots", data + QStringLiteral("/Velmora/Other/../Wallpapers/x-day-lit.jpg"), earlier},
        {"the root picture saved before ours", data + QStringLiteral("/Velmora/Originals/screen-DP-1.png"),
         url(data + QStringLiteral("/Velmora/Originals/screen-DP-1.png"))},
        {"nothing", QString(), earlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Defaults store;
        store.setStringMap(originalsKey, {{QStringLiteral("DP-1"), earlier}, {QStringLiteral("gone-1"), earlier}});
        auto pictures = std::make_shared<MemoryDesktopPicture>();
        if (!c.shows.isEmpty())
            pictures->shown[QStringLiteral("DP-1")] = c.shows;
        auto one = std::make_shared<FixedDesktopScreens>(std::vector<DesktopScreen>{{QStringLiteral("DP-1"), QRect(0, 0, 800, 600)}});
        WallpaperManager m(store, pictures, one, data);
        m.showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
        const auto map = store.stringMap(originalsKey).value_or(Defaults::StringMap{});
        EXPECT_EQ(map.at(QStringLiteral("DP-1")), c.remembered);
        EXPECT_EQ(map.at(QStringLiteral("gone-1")), earlier); // screens not connected now keep theirs
    }
}

TEST_F(Wallpaper, ARememberedValueOfAnotherTypeIsReplaced)
{
    defaults.setString(originalsKey, QStringLiteral("garbage"));
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown[QStringLiteral("DP-1")] = beach;
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    EXPECT_EQ(saved(), (Defaults::StringMap{{QStringLiteral("DP-1"), url(beach)}}));
}

TEST_F(Wallpaper, TwoScreensOfTheSameNameShareOneRememberedPicture)
{
    screens->set({{QStringLiteral("DELL"), QRect(0, 0, 100, 100)}, {QStringLiteral("DELL"), QRect(100, 0, 100, 100)}});
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown[QStringLiteral("DELL")] = beach;
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    EXPECT_EQ(saved().size(), 1u);
    manager->restoreOriginals();
    ASSERT_EQ(desktop->calls.back().size(), 2u);
    EXPECT_EQ(desktop->calls.back()[0].file, beach);
    EXPECT_EQ(desktop->calls.back()[1].file, beach);
}

TEST_F(Wallpaper, PutBackBeforeAnyShowRoomDoesNothing)
{
    // Our picture left from an earlier run is still up.
    desktop->shown = {{QStringLiteral("DP-1"), copyOf(QStringLiteral("lodge-day-lit.jpg"))}};
    defaults.setStringMap(originalsKey, {{QStringLiteral("DP-1"), url(user(QStringLiteral("beach.jpg")))}});
    manager->putBackTheirs();
    EXPECT_TRUE(desktop->calls.empty());
}

TEST_F(Wallpaper, PutBackRules)
{
    const QString beach = user(QStringLiteral("beach.jpg"));
    const QString forest = user(QStringLiteral("forest.jpg"));
    screens->set({{QStringLiteral("A"), QRect(0, 0, 10, 10)},
                  {QStringLiteral("B"), QRect(10, 0, 10, 10)},
                  {QStringLiteral("C"), QRect(20, 0, 10, 10)}});
    desktop->shown = {{QStringLiteral("A"), beach}, {QStringLiteral("B"), forest}};
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const QString copy = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    // Meanwhile the user puts a picture of their own on B; C never had one remembered.
    const QString mountains = user(QStringLiteral("mountains.jpg"));
    desktop->shown[QStringLiteral("B")] = mountains;

    manager->putBackTheirs();

    EXPECT_FALSE(manager->roomPicture());
    ASSERT_EQ(desktop->calls.size(), 2u);
    ASSERT_EQ(desktop->calls[1].size(), 1u);
    EXPECT_EQ(desktop->calls[1][0].screen.id, QStringLiteral("A"));
    EXPECT_EQ(desktop->calls[1][0].file, beach);
    EXPECT_EQ(desktop->calls[1][0].scaling, PictureScaling::standard);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("B")), mountains);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("C")), copy);

    manager->putBackTheirs(); // nothing set since: nothing to do
    EXPECT_EQ(desktop->calls.size(), 2u);
}

TEST_F(Wallpaper, RestoreOriginalsPutsEveryRememberedPictureBack)
{
    defaults.setBool(QStringLiteral("wallpaperOn"), true);
    const QString beach = user(QStringLiteral("beach.jpg"));
    const QString forest = user(QStringLiteral("forest.jpg"));
    defaults.setStringMap(originalsKey, {{QStringLiteral("DP-1"), url(beach)}, {QStringLiteral("HDMI-1"), url(forest)}});
    // Whatever the screens show now, and without any picture set in this run.
    desktop->shown = {{QStringLiteral("DP-1"), user(QStringLiteral("other.jpg"))}};

    manager->restoreOriginals();

    EXPECT_EQ(defaults.boolValue(QStringLiteral("wallpaperOn")), false);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("HDMI-1")), forest);
    EXPECT_EQ(desktop->calls.back()[0].scaling, PictureScaling::standard);
    EXPECT_FALSE(manager->roomPicture());
}

// Remembered strings come from a settings file: only local picture files that exist are
// ever handed to the desktop.
TEST_F(Wallpaper, OnlyLocalPictureFilesThatExistAreHandedOver)
{
    const QString good = user(QStringLiteral("beach.jpg"));
    const QString text = tmp.filePath(QStringLiteral("home/notes.txt"));
    touch(text, "just words\n");
    const QString folderPath = tmp.filePath(QStringLiteral("home/Pictures"));
    // GNOME's timed pictures are described in XML, with or without a declaration.
    const QString slideshow = tmp.filePath(QStringLiteral("home/timed.xml"));
    touch(slideshow, "<background>\n  <static><file>/usr/share/backgrounds/a.jpg</file></static>\n</background>\n");
    const QString declared = tmp.filePath(QStringLiteral("home/declared.xml"));
    touch(declared, "<?xml version=\"1.0\"?>\n<background></background>\n");
    const struct {
        const char* label;
        QString value;
        bool handed;
    } cases[] = {
        {"a local picture", url(good), true},
        {"a desktop slideshow", url(slideshow), true},
        {"a declared desktop slideshow", url(declared), true},
        {"a web address", QStringLiteral("https://example.com/beach.jpg"), false},
        {"a missing file", url(tmp.filePath(QStringLiteral("home/missing.jpg"))), false},
        {"not a URL", QStringLiteral("file://%%zz/beach.jpg"), false},
        {"a bare path", good, false},
        {"a file on another host", QStringLiteral("file://server/share/beach.jpg"), false},
        {"a text file", url(text), false},
        {"a folder", url(folderPath), false},
        {"the prototype's old location", QStringLiteral("file:///Users/someone/Pictures/beach.jpg"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        desktop->calls.clear();
        defaults.setStringMap(originalsKey, {{QStringLiteral("DP-1"), c.value}});
        manager->restoreOriginals();
        EXPECT_EQ(desktop->calls.size(), c.handed ? 1u : 0u);
    }
}

TEST_F(Wallpaper, AFailedCopyIsNeverShownAndTheLastGoodCopyStays)
{
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const QString good = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    ASSERT_EQ(desktop->calls.size(), 1u);
    // A folder where the copy should go, a source that is gone, a source that is no picture.
    QDir().mkpath(copyOf(QStringLiteral("lodge-night-lit.jpg")));
    const QString text = tmp.filePath(QStringLiteral("rooms/lodge-dusk-lit.jpg"));
    touch(text, "plain words, no picture at all\n");
    for (const QString& source : {room(QStringLiteral("lodge-night-lit.jpg")),
                                  tmp.filePath(QStringLiteral("rooms/lodge-dawn-lit.jpg")), text}) {
        SCOPED_TRACE(source.toStdString());
        manager->showRoom(source);
        EXPECT_EQ(desktop->calls.size(), 1u);
        EXPECT_TRUE(QFile::exists(good));
        EXPECT_EQ(manager->roomPicture(), good);
    }
}

TEST_F(Wallpaper, APictureTheDesktopRefusesLeavesTheShownCopyInPlace)
{
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const QString good = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    desktop->fails = true;

    manager->showRoom(room(QStringLiteral("lodge-night-lit.jpg")));

    EXPECT_TRUE(QFile::exists(good));
    EXPECT_EQ(manager->roomPicture(), good);
    desktop->fails = false;
    manager->showRoom(room(QStringLiteral("lodge-night-lit.jpg")));
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_EQ(manager->roomPicture(), copyOf(QStringLiteral("lodge-night-lit.jpg")));
}

TEST_F(Wallpaper, AnExistingCopyIsReusedButAnEmptyOneIsMadeAgain)
{
    touch(copyOf(QStringLiteral("lodge-day-lit.jpg")), "older copy");
    touch(copyOf(QStringLiteral("lodge-night-lit.jpg")), "");
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    QFile kept(copyOf(QStringLiteral("lodge-day-lit.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older copy"));

    const QString night = room(QStringLiteral("lodge-night-lit.jpg"));
    manager->showRoom(night);
    EXPECT_EQ(QFileInfo(copyOf(QStringLiteral("lodge-night-lit.jpg"))).size(), QFileInfo(night).size());
}

TEST_F(Wallpaper, WithoutADataFolderNothingIsShown)
{
    WallpaperManager m(defaults, desktop, screens, std::nullopt);
    m.showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    EXPECT_TRUE(desktop->calls.empty());
    EXPECT_FALSE(m.roomPicture());
}

TEST(DesktopPictures, TheFirstReadsEveryoneIsSetAndOneSuccessIsEnough)
{
    auto first = std::make_unique<MemoryDesktopPicture>();
    auto second = std::make_unique<MemoryDesktopPicture>();
    MemoryDesktopPicture* a = first.get();
    MemoryDesktopPicture* b = second.get();
    a->shown[QStringLiteral("S")] = QStringLiteral("/a.jpg");
    b->shown[QStringLiteral("S")] = QStringLiteral("/b.jpg");
    std::vector<std::unique_ptr<DesktopPicture>> list;
    list.push_back(std::move(first));
    list.push_back(std::move(second));
    DesktopPictures both(std::move(list));
    const DesktopScreen s{QStringLiteral("S"), QRect(0, 0, 1, 1)};
    EXPECT_EQ(both.picture(s), QStringLiteral("/a.jpg"));

    a->fails = true;
    EXPECT_TRUE(both.setPictures({{s, QStringLiteral("/c.jpg")}}));
    EXPECT_EQ(b->shown.at(QStringLiteral("S")), QStringLiteral("/c.jpg"));
    b->fails = true;
    EXPECT_FALSE(both.setPictures({{s, QStringLiteral("/d.jpg")}}));
    EXPECT_FALSE(DesktopPictures({}).setPictures({{s, QStringLiteral("/d.jpg")}}));
}

// ---------------------------------------------------------------- the desktop kept whole

TEST_F(Wallpaper, TheDesktopsSettingsAreKeptOnDiskBeforeTheFirstPictureAndPutBackWhole)
{
    desktop->keepsSettings = true;
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}};
    desktop->scaling = {{QStringLiteral("DP-1"), PictureScaling::fill}};
    const auto file = manager->keptDesktopFile();
    ASSERT_TRUE(file);
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    ASSERT_TRUE(QFileInfo::exists(*file));
    EXPECT_TRUE(manager->keepsDesktop());
    // A second picture keeps the first record (it would hold ours otherwise).
    QFile kept(*file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray first = kept.readAll();
    kept.close();
    manager->showRoom(room(QStringLiteral("lodge-night-lit.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), first);
    kept.close();

    manager->putBackTheirs();
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
    EXPECT_EQ(desktop->scaling.at(QStringLiteral("DP-1")), PictureScaling::fill); // as it was, not "standard"
    EXPECT_FALSE(QFileInfo::exists(*file));
    EXPECT_FALSE(manager->keepsDesktop());
}

TEST_F(Wallpaper, AfterAKillTheNextRunPutsTheDesktopBack)
{
    desktop->keepsSettings = true;
    const QString beach = user(QStringLiteral("beach.jpg"));
    const QString forest = user(QStringLiteral("forest.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}, {QStringLiteral("HDMI-1"), forest}};
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const QString copy = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    ASSERT_EQ(desktop->shown.at(QStringLiteral("DP-1")), copy);
    manager.reset(); // killed: nothing was put back

    struct Case {
        const char* name;
        bool roomAgain; // the next run shows the room again before it quits
    } cases[] = {{"the next run starts with the fireplace", false}, {"the next run shows the room, then quits", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto next = std::make_unique<WallpaperManager>(defaults, desktop, screens, data);
        EXPECT_TRUE(next->keepsDesktop());
        if (c.roomAgain) {
            next->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
            EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), copy);
        }
        next->putBackTheirs();
        EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
        EXPECT_EQ(desktop->shown.at(QStringLiteral("HDMI-1")), forest);
        EXPECT_FALSE(next->keepsDesktop());
        // Killed again for the next case.
        next->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    }
}

TEST_F(Wallpaper, WhatTheUserChangedSinceStaysAndADamagedRecordIsDropped)
{
    desktop->keepsSettings = true;
    const QString beach = user(QStringLiteral("beach.jpg"));
    const QString forest = user(QStringLiteral("forest.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}, {QStringLiteral("HDMI-1"), forest}};
    manager->showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const QString mountains = user(QStringLiteral("mountains.jpg"));
    desktop->shown[QStringLiteral("HDMI-1")] = mountains;
    manager->putBackTheirs();
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
    EXPECT_EQ(desktop->shown.at(QStringLiteral("HDMI-1")), mountains);

    touch(*manager->keptDesktopFile(), "{ not json");
    WallpaperManager next(defaults, desktop, screens, data);
    EXPECT_FALSE(next.keepsDesktop());
    EXPECT_FALSE(QFileInfo::exists(*next.keptDesktopFile()));
}

TEST_F(Wallpaper, ADesktopRecordThatCannotBeWrittenLeavesTheDesktopAlone)
{
    desktop->keepsSettings = true;
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}};
    const QString source = room(QStringLiteral("lodge-day-lit.jpg"));
    const QString copy = copyOf(QStringLiteral("lodge-day-lit.jpg"));
    // The copy is there already: only the record meets the full disk.
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::copy(source, copy));
    const QString record = *manager->keptDesktopFile();

    LogPipe log;
    {
        FullDisk full;
        manager->showRoom(source);
        manager->showRoom(source);  // told once, not at every picture
    }
    const std::string said = log.text();
    EXPECT_EQ(said.find("cannot write"), said.rfind("cannot write")) << said;
    EXPECT_TRUE(desktop->calls.empty());
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
    EXPECT_FALSE(manager->roomPicture());
    EXPECT_FALSE(manager->keepsDesktop());
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_NE(said.find("cannot write"), std::string::npos) << said;

    // With room again the record is written first, then the picture shown.
    manager->showRoom(source);
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), copy);
    manager->putBackTheirs();
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
}

TEST_F(Wallpaper, RememberedPicturesThatCannotBeWrittenLeaveTheDesktopAlone)
{
    // A file where the settings' folder should be: the settings cannot be written.
    touch(tmp.filePath(QStringLiteral("blocked")), "not a folder");
    Defaults blocked(tmp.filePath(QStringLiteral("blocked/defaults.json")));
    WallpaperManager m(blocked, desktop, screens, data);
    const QString beach = user(QStringLiteral("beach.jpg"));
    desktop->shown = {{QStringLiteral("DP-1"), beach}};
    LogPipe log;
    m.showRoom(room(QStringLiteral("lodge-day-lit.jpg")));
    const std::string said = log.text();
    EXPECT_TRUE(desktop->calls.empty());
    EXPECT_EQ(desktop->shown.at(QStringLiteral("DP-1")), beach);
    EXPECT_FALSE(m.roomPicture());
    EXPECT_NE(said.find("cannot write"), std::string::npos) << said;
}
