// Update packages: what unpacks, what refuses the whole package, and the atomic swap
// into an installed prefix with its rollback.
#include "platform/updates/UpdateArchive.h"
#include "platform/updates/UpdateInstall.h"
#include "support/UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace UpdateTestSupport;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(UpdateArchive, UnpacksPlainAndCompressedPackages)
{
    for (const bool compressed : {false, true}) {
        QTemporaryDir dir;
        QString why;
        const QByteArray package = tar(packageEntries(QStringLiteral("0.2.0")));
        const auto version = UpdateArchive::unpack(compressed ? gzip(package) : package, dir.path(), &why);
        ASSERT_TRUE(version) << why.toStdString();
        EXPECT_EQ(*version, QStringLiteral("0.2.0"));
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("bin/velmora"))), QByteArray("#!/bin/sh\necho new\n"));
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("bin/velmora"))).isExecutable());
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("share/velmora/marker"))), QByteArray("new data\n"));
    }
}

TEST(UpdateArchive, LongNamesAndFilesWithoutFolderEntries)
{
    QTemporaryDir dir;
    const QString deep = QStringLiteral("share/velmora/") + QString(120, QLatin1Char('r')) + QStringLiteral("/layout.json");
    std::vector<TarEntry> entries{{QStringLiteral("./VERSION"), "1.0\n"},
                                  {QStringLiteral("./bin/velmora"), "x", '0', 0755},
                                  {deep, "{}"}};
    QString why;
    const auto version = UpdateArchive::unpack(tar(entries), dir.path(), &why);
    ASSERT_TRUE(version) << why.toStdString();
    EXPECT_EQ(readFile(dir.filePath(deep)), QByteArray("{}"));
}

TEST(UpdateArchive, UnpacksWhatTarMakes)
{
    // A package as a publisher makes it with GNU tar, in its own format and in POSIX's.
    QTemporaryDir source;
    const QString deep = QStringLiteral("share/velmora/Rooms/") + QString(90, QLatin1Char('r')) + QStringLiteral("/") +
                         QString(80, QLatin1Char('p')) + QStringLiteral(".png");
    writeFile(source.filePath(QStringLiteral("VERSION")), "0.3.0\n");
    writeFile(source.filePath(QStringLiteral("bin/velmora")), "program");
    QFile::setPermissions(source.filePath(QStringLiteral("bin/velmora")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(source.filePath(deep), "picture");
    for (const char* format : {"gnu", "posix", "ustar"}) {
        QTemporaryDir out;
        const QString archive = out.filePath(QStringLiteral("package.tar.gz"));
        QProcess tarTool;
        tarTool.start(QStringLiteral("tar"), {QStringLiteral("--format=") + QString::fromLatin1(format), QStringLiteral("-czf"), archive,
                                              QStringLiteral("-C"), source.path(), QStringLiteral("."),});
        ASSERT_TRUE(tarTool.waitForFinished(30000));
        if (tarTool.exitCode() != 0) {
            // ustar cannot hold the long name: the other two must.
            EXPECT_STREQ(format, "ustar");
            continue;
        }
        QTemporaryDir dir;
        QString why;
        const auto version = UpdateArchive::unpack(readFile(archive), dir.path(), &why);
        ASSERT_TRUE(version) << format << ": " << why.toStdString();
        EXPECT_EQ(*version, QStringLiteral("0.3.0"));
        EXPECT_EQ(readFile(dir.filePath(deep)), QByteArray("picture")) << format;
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("bin/velmora"))).isExecutable()) << format;
    }
}

TEST(UpdateArchive, RefusesLinksEscapesAndStrangers)
{
    struct Case {
        const char* what;
        TarEntry entry;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"symbolic link", {QStringLiteral("share/velmora/rooms"), {}, '2', 0777, QStringLiteral("/etc")}, "link"},
        {"hard link", {QStringLiteral("share/velmora/passwd"), {}, '1', 0644, QStringLiteral("/etc/passwd")}, "link"},
        {"parent folder", {QStringLiteral("../velmora"), "x"}, "outside"},
        {"parent inside", {QStringLiteral("share/velmora/../../../x"), "x"}, "outside"},
        {"absolute", {QStringLiteral("/tmp/velmora-escape"), "x"}, "outside"},
        {"other program", {QStringLiteral("bin/sh"), "x", '0', 0755}, "unexpected"},
        {"other folder", {QStringLiteral("etc/profile"), "x"}, "unexpected"},
        {"fifo", {QStringLiteral("share/velmora/pipe"), {}, '6'}, "neither"},
        {"program as folder", {QStringLiteral("bin/velmora/"), {}, '5', 0755}, "unexpected"},
        {"twice", {QStringLiteral("share/velmora/marker"), "again"}, "Could not unpack"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto entries = packageEntries(QStringLiteral("0.2.0"));
        entries.push_back(c.entry);
        QString why;
        EXPECT_FALSE(UpdateArchive::unpack(tar(entries), dir.path(), &why)) << c.what;
        EXPECT_TRUE(why.contains(QString::fromLatin1(c.reason))) << c.what << ": " << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/velmora-escape")));
        EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("../velmora"))));
    }
}

TEST(UpdateArchive, RefusesIncompletePackages)
{
    const QByteArray whole = tar(packageEntries(QStringLiteral("0.2.0")));
    auto without = [](const QString& path) {
        auto entries = packageEntries(QStringLiteral("0.2.0"));
        std::erase_if(entries, [&](const TarEntry& e) { return e.path == path; });
        return tar(entries);
    };
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"truncated", whole.left(whole.size() - 1200)},
        {"no end blocks", tar(packageEntries(QStringLiteral("0.2.0")), false)},
        {"damaged gzip", gzip(whole).left(200)},
        {"damaged header", QByteArray(whole).replace(0, 7, "XXXXXXX")},
        {"no version", without(QStringLiteral("VERSION"))},
        {"no program", without(QStringLiteral("bin/velmora"))},
        {"empty", QByteArray()},
    };
    for (const auto& [what, package] : cases) {
        QTemporaryDir dir;
        QString why;
        EXPECT_FALSE(UpdateArchive::unpack(package, dir.path(), &why)) << what;
        EXPECT_FALSE(why.isEmpty()) << what;
    }
}

TEST(UpdateArchive, CleanPaths)
{
    EXPECT_EQ(UpdateArchive::cleanPath(QStringLiteral("./a//b/./c/")), QStringLiteral("a/b/c"));
    EXPECT_EQ(UpdateArchive::cleanPath(QStringLiteral("./")), QString());
    EXPECT_FALSE(UpdateArchive::cleanPath(QStringLiteral("a/../b")));
    EXPECT_FALSE(UpdateArchive::cleanPath(QStringLiteral("/a")));
}

class UpdateInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(prefix.filePath(QStringLiteral("bin/velmora")), "old program");
        writeFile(prefix.filePath(QStringLiteral("share/velmora/marker")), "old data\n");
        writeFile(prefix.filePath(QStringLiteral("share/velmora/Rooms/lodge/layout.json")), "{}");
        QString why;
        staging = UpdateInstall::makeStagingFolder(prefix.path(), &why);
        ASSERT_FALSE(staging.isEmpty()) << why.toStdString();
        ASSERT_TRUE(UpdateArchive::unpack(tar(packageEntries(QStringLiteral("0.2.0"))), staging, &why)) << why.toStdString();
    }

    QString installed(const char* path) const { return QString::fromUtf8(readFile(prefix.filePath(QString::fromLatin1(path)))); }

    QTemporaryDir prefix;
    QString staging;
};

TEST_F(UpdateInstallTest, SwapsProgramAndDataAndRemovesTheOld)
{
    EXPECT_TRUE(QFileInfo(staging).absolutePath() == prefix.filePath(QStringLiteral("share")));
    QString why;
    ASSERT_TRUE(UpdateInstall::install(staging, prefix.path(), &why)) << why.toStdString();
    EXPECT_EQ(installed("bin/velmora"), QStringLiteral("#!/bin/sh\necho new\n"));
    EXPECT_EQ(installed("share/velmora/marker"), QStringLiteral("new data\n"));
    EXPECT_FALSE(QFileInfo::exists(prefix.filePath(QStringLiteral("share/velmora/Rooms"))));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(QDir(prefix.filePath(QStringLiteral("share"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("velmora")});
}

TEST_F(UpdateInstallTest, AFailedProgramSwapPutsTheDataBack)
{
    int swaps = 0;
    const UpdateInstall::Swap failSecond = [&](const QString& a, const QString& b, QString* why) {
        if (++swaps == 2) {
            *why = QStringLiteral("disk full");
            return false;
        }
        return UpdateInstall::exchange(a, b, why);
    };
    QString why;
    EXPECT_FALSE(UpdateInstall::install(staging, prefix.path(), &why, failSecond));
    EXPECT_EQ(why, QStringLiteral("disk full"));
    EXPECT_EQ(swaps, 3);
    EXPECT_EQ(installed("bin/velmora"), QStringLiteral("old program"));
    EXPECT_EQ(installed("share/velmora/marker"), QStringLiteral("old data\n"));
    EXPECT_EQ(installed("share/velmora/Rooms/lodge/layout.json"), QStringLiteral("{}"));
}

TEST_F(UpdateInstallTest, RefusesWhatIsNotAnInstalledProgram)
{
    QFile::remove(prefix.filePath(QStringLiteral("bin/velmora")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/true"), prefix.filePath(QStringLiteral("bin/velmora"))));
    QString why;
    EXPECT_FALSE(UpdateInstall::install(staging, prefix.path(), &why));
    EXPECT_EQ(QFileInfo(prefix.filePath(QStringLiteral("bin/velmora"))).symLinkTarget(), QStringLiteral("/bin/true"));
    EXPECT_EQ(installed("share/velmora/marker"), QStringLiteral("old data\n"));
}
