// The committed art is what its generators write: run again, on any machine, they give the
// same bytes, so a change to the art shows in review as a change of the code that draws it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "velmora_tools_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Runs a generator; its output goes into the test's log when it fails.
void run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ASSERT_TRUE(process.waitForStarted(30000)) << program.toStdString();
    ASSERT_TRUE(process.waitForFinished(15 * 60 * 1000)) << program.toStdString() << " did not finish";
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each named file of `written` is byte for byte the committed one.
void expectSame(const QDir& written, const QDir& committed, const QStringList& names)
{
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QByteArray ours = bytes(written.filePath(name));
        EXPECT_FALSE(ours.isEmpty()) << name.toStdString() << " was not written";
        EXPECT_TRUE(ours == bytes(committed.filePath(name)))
            << name.toStdString() << " differs from the committed file";
    }
}

const QString assets = QStringLiteral(VELMORA_SOURCE_DIR "/assets");

} // namespace

// A smooth room, every file: ten paintings, grate, glass mask, logs and layout.
TEST(ArtReproducible, TheLodgeIsWrittenAsCommitted)
{
    ensureApp();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    run(QStringLiteral(VELMORA_ROOMART), {QStringLiteral("write"), out.path(), QStringLiteral("lodge")});
    const QDir committed(assets + QStringLiteral("/rooms/lodge"));
    const QStringList names = committed.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(QDir(out.filePath(QStringLiteral("lodge"))).entryList(QDir::Files, QDir::Name), names);
    expectSame(QDir(out.filePath(QStringLiteral("lodge"))), committed, names);
}

// A pixel room's small pictures: its log pictures, grate, glass mask and layout.
TEST(ArtReproducible, APixelRoomsSmallPicturesAreWrittenAsCommitted)
{
    ensureApp();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    run(QStringLiteral(VELMORA_ROOMART), {QStringLiteral("write"), out.path(), QStringLiteral("pixelvillage")});
    const QDir committed(assets + QStringLiteral("/rooms/pixelvillage"));
    QStringList names = committed.entryList({QStringLiteral("*.png"), QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("pixelvillage-log1.png")));
    EXPECT_TRUE(names.contains(QStringLiteral("pixelvillage-grate.png")));
    expectSame(QDir(out.filePath(QStringLiteral("pixelvillage"))), committed, names);
}

TEST(ArtReproducible, TheLeafAtlasesAreWrittenAsCommitted)
{
    ensureApp();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    run(QStringLiteral(VELMORA_LEAFART), {QStringLiteral("write"), out.path()});
    expectSame(QDir(out.path()), QDir(assets + QStringLiteral("/leaves")),
               {QStringLiteral("leaves.png"), QStringLiteral("petals.png")});
}
