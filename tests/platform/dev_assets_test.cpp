#include "platform/DevAssets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class DevAssetsTest : public ::testing::Test {
protected:
    QString make(const QString& relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(path);
        return QDir(path).canonicalPath();
    }
    QString touch(const QString& relative)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return QFileInfo(path).canonicalFilePath();
    }
    QTemporaryDir root;
};

TEST_F(DevAssetsTest, InstalledProgramNeverReadsDevelopmentAssets)
{
    make(QStringLiteral("prefix/assets/rooms"));
    const QString exe = touch(QStringLiteral("prefix/bin/velmora"));
    const QString data = make(QStringLiteral("prefix/share/velmora"));
    EXPECT_EQ(DevAssets::compute(exe, data), data + QStringLiteral("/no-dev-assets"));
}

TEST_F(DevAssetsTest, WalksUpToTheAssetsFolderThatHoldsRooms)
{
    const QString assets = make(QStringLiteral("project/assets"));
    make(QStringLiteral("project/assets/rooms"));
    // An "assets" folder without rooms on the way up is passed over.
    make(QStringLiteral("project/a/b/assets"));
    const QString exe = touch(QStringLiteral("project/a/b/c/velmora"));
    EXPECT_EQ(DevAssets::compute(exe, std::nullopt), assets);
}

TEST_F(DevAssetsTest, FollowsSymbolicLinksToTheExecutable)
{
    const QString assets = make(QStringLiteral("project/assets"));
    make(QStringLiteral("project/assets/rooms"));
    const QString exe = touch(QStringLiteral("project/build/velmora"));
    const QString link = root.filePath(QStringLiteral("elsewhere/velmora"));
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(exe, link));
    EXPECT_EQ(DevAssets::compute(link, std::nullopt), assets);
}

TEST_F(DevAssetsTest, WithoutAFolderWithinSixLevelsPointsNowhere)
{
    make(QStringLiteral("assets/rooms")); // seven levels up: too far
    const QString exe = touch(QStringLiteral("1/2/3/4/5/6/velmora"));
    const QString result = DevAssets::compute(exe, std::nullopt);
    EXPECT_EQ(result, QDir(root.path()).canonicalPath() + QStringLiteral("/1/assets"));
    EXPECT_FALSE(QFileInfo::exists(result));
}

TEST(DevAssets, IsWorkedOutOnce)
{
    EXPECT_EQ(&DevAssets::dir(), &DevAssets::dir());
}
