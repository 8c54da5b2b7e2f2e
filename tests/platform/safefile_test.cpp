#include "platform/SafeFile.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList names(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Small enough to sit in Qt's write buffer, so only its flush meets the full disk;
// large enough to need several writes.
const QByteArray small = "{\"fuel\": 1800}\n";
const QByteArray large(3 << 20, 'x');

} // namespace

TEST(SafeFile, AWriteThatCannotReachTheDiskKeepsTheOldFile)
{
    struct Case {
        const char* name;
        std::function<std::optional<QString>(const QString&)> write;
    };
    const Case cases[] = {
        {"small bytes", [](const QString& p) { return SafeFile::write(p, small); }},
        {"large bytes", [](const QString& p) { return SafeFile::write(p, large); }},
        {"filled in pieces", [](const QString& p) {
             return SafeFile::write(p, [](QIODevice& d) { return d.write("{") == 1 && d.write(small) == small.size(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        ASSERT_FALSE(SafeFile::write(path, "old settings"));
        std::optional<QString> why;
        {
            FullDisk full;
            why = c.write(path);
        }
        ASSERT_TRUE(why);
        EXPECT_FALSE(why->isEmpty());
        EXPECT_EQ(contents(path), QByteArray("old settings"));
        // No temporary file is left behind.
        EXPECT_EQ(names(dir), QStringList{QStringLiteral("defaults.json")});

        // With room again the new content replaces the old whole.
        EXPECT_FALSE(c.write(path));
        EXPECT_NE(contents(path), QByteArray("old settings"));
        EXPECT_EQ(names(dir), QStringList{QStringLiteral("defaults.json")});
    }
}

TEST(SafeFile, ContentThatGivesUpKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_FALSE(SafeFile::write(path, "old picture"));
    EXPECT_TRUE(SafeFile::write(path, [](QIODevice& d) { return d.write("half") == 4 && false; }));
    EXPECT_EQ(contents(path), QByteArray("old picture"));
    EXPECT_EQ(names(dir), QStringList{QStringLiteral("picture.png")});
    // A folder that does not exist: told, nothing made.
    EXPECT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("none/picture.png")), "x"));
}
