#include "platform/Defaults.h"
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "room/WallpaperManager.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

// The room's desktop picture on a throw-away X desktop with one 320 x 200 screen.

namespace {

const QString originalsKey = QStringLiteral("originalWallpapers");
const DesktopScreen screen{QStringLiteral("screen"), QRect(0, 0, 320, 200)};

QImage painting(QRgb wall, QRgb fire)
{
    QImage image(480, 270, QImage::Format_RGB32);
    image.fill(wall);
    QPainter p(&image);
    p.fillRect(180, 150, 120, 90, QColor(fire));
    p.fillRect(0, 0, 60, 270, QColor(40, 30, 20)); // cropped away on a 16:10 screen
    return image;
}

// The user's picture, put up by another program before ours.
QImage usersPicture()
{
    QImage image(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 199, 128));
    return image;
}

struct Session {
    Session(const QString& display, const QString& data, Defaults& defaults)
        : desktop(std::make_shared<RootPixmapDesktopPicture>(data + QStringLiteral("/Velmora/Originals"), display)),
          manager(defaults, desktop, std::make_shared<FixedDesktopScreens>(std::vector{screen}), data)
    {
    }
    std::shared_ptr<RootPixmapDesktopPicture> desktop;
    WallpaperManager manager;
};

class WallpaperOnX : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.running())
            GTEST_SKIP() << server.error;
        ASSERT_TRUE(tmp.isValid());
        data = tmp.filePath(QStringLiteral("data"));
        x = std::make_unique<XConnection>(server.display());
        ASSERT_TRUE(x->ok());
        QDir().mkpath(tmp.filePath(QStringLiteral("rooms")));
        lit = tmp.filePath(QStringLiteral("rooms/lodge-day-lit.jpg"));
        cold = tmp.filePath(QStringLiteral("rooms/lodge-day-cold.jpg"));
        ASSERT_TRUE(painting(qRgb(90, 60, 40), qRgb(255, 140, 20)).save(lit, "JPG", 95));
        ASSERT_TRUE(painting(qRgb(60, 70, 90), qRgb(30, 30, 30)).save(cold, "JPG", 95));
    }
    QString copyOf(const QString& file) const
    {
        return data + QStringLiteral("/Velmora/Wallpapers/") + QFileInfo(file).fileName();
    }
    static QString url(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    PrivateXServer server{320, 200};
    QTemporaryDir tmp;
    QString data, lit, cold;
    std::unique_ptr<XConnection> x;
};

} // namespace

TEST_F(WallpaperOnX, ShowingTheRoomSetsTheRootAndQuittingPutsTheOriginalBack)
{
    x->setForeignRoot(usersPicture());
    Defaults defaults;
    Session s(server.display(), data, defaults);

    s.manager.showRoom(lit);

    const QImage shown = x->rootPicture();
    EXPECT_LE(largestDifference(shown, RootPixmapDesktopPicture::fillAndCrop(QImage(lit), QSize(320, 200))), 1);
    if (qEnvironmentVariableIsSet("VELMORA_DUMP_ROOT"))
        shown.save(qEnvironmentVariable("VELMORA_DUMP_ROOT"));
    const auto saved = defaults.stringMap(originalsKey);
    ASSERT_TRUE(saved);
    const QString original = data + QStringLiteral("/Velmora/Originals/screen-screen.png");
    EXPECT_EQ(saved->at(QStringLiteral("screen")), url(original));

    s.manager.putBackTheirs(); // at quit

    EXPECT_EQ(largestDifference(x->rootPicture(), usersPicture()), 0);
}

TEST_F(WallpaperOnX, ShowingTheSamePictureTwiceDoesNothing)
{
    Defaults defaults;
    Session s(server.display(), data, defaults);
    s.manager.showRoom(lit);
    const auto first = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(first);
    const QByteArray mark = x->stringProperty(RootPixmapDesktopPicture::markProperty);

    s.manager.showRoom(lit);

    EXPECT_EQ(x->pixmapProperty("_XROOTPMAP_ID"), first);
    EXPECT_EQ(x->stringProperty(RootPixmapDesktopPicture::markProperty), mark);
    EXPECT_TRUE(x->pixmapExists(*first));
}

TEST_F(WallpaperOnX, FromLitToColdAndWithoutAnOriginalBackToAPlainRoot)
{
    Defaults defaults;
    Session s(server.display(), data, defaults);
    s.manager.showRoom(lit);
    s.manager.showRoom(cold);
    EXPECT_LE(largestDifference(x->rootPicture(), RootPixmapDesktopPicture::fillAndCrop(QImage(cold), QSize(320, 200))), 1);
    EXPECT_FALSE(QFile::exists(copyOf(lit)));
    s.manager.putBackTheirs();
    EXPECT_FALSE(x->pixmapProperty("_XROOTPMAP_ID"));
}

// The child half of the crash test: shows the room, then dies without any clean-up.
TEST(WallpaperCrashChild, ShowsTheRoomAndDies)
{
    const QStringList args = qEnvironmentVariable("VELMORA_CRASH_CHILD").split(QLatin1Char('\n'));
    if (args.size() != 4)
        GTEST_SKIP() << "runs only as the child of WallpaperOnX.OurPictureIsNeverTakenForTheUsersAfterACrash";
    Defaults defaults(args[2]);
    Session s(args[0], args[1], defaults);
    s.manager.showRoom(args[3]);
    std::raise(SIGKILL);
}

TEST_F(WallpaperOnX, OurPictureIsNeverTakenForTheUsersAfterACrash)
{
    x->setForeignRoot(usersPicture());
    const QString settings = tmp.filePath(QStringLiteral("defaults.json"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CRASH_CHILD"), QStringList{server.display(), data, settings, lit}.join(QLatin1Char('\n')));
    child.setProcessEnvironment(env);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=WallpaperCrashChild.ShowsTheRoomAndDies")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The crashed run's picture is still up.
    EXPECT_LE(largestDifference(x->rootPicture(), RootPixmapDesktopPicture::fillAndCrop(QImage(lit), QSize(320, 200))), 1);

    const QString original = data + QStringLiteral("/Velmora/Originals/screen-screen.png");
    {
        // The next run, with the settings the crashed one left.
        Defaults defaults(settings);
        Session s(server.display(), data, defaults);
        s.manager.showRoom(cold);
        EXPECT_EQ(defaults.stringMap(originalsKey)->at(QStringLiteral("screen")), url(original));
        EXPECT_EQ(largestDifference(QImage(original), usersPicture()), 0);
        s.manager.putBackTheirs();
        EXPECT_EQ(largestDifference(x->rootPicture(), usersPicture()), 0);
    }
    {
        // Even with the settings lost, our picture is not remembered as the user's.
        Defaults lost;
        Session first(server.display(), data, lost);
        first.manager.showRoom(lit);
        Defaults empty;
        Session s(server.display(), data, empty);
        s.manager.showRoom(cold);
        EXPECT_FALSE(empty.stringMap(originalsKey).value_or(Defaults::StringMap{}).contains(QStringLiteral("screen")));
    }
}
