// The program as a user gets it from `cmake --install`: what lands under the prefix, the
// desktop entry and AppStream file as the freedesktop validators see them, and the
// installed program drawing the lodge from its installed assets on a throw-away desktop.
#include "TestDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

const QString kSource = QStringLiteral(VELMORA_SOURCE_DIR);

// Runs a command to its end; its exit code, -1 when it did not run or crashed.
int runCommand(const QString& program, const QStringList& args, QString* output = nullptr, int ms = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    process.waitForFinished(ms);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every file below `root`, as paths relative to it.
QSet<QString> filesBelow(const QString& root)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// One prefix for the whole test program: installing copies some 25 MB.
class Installed : public X11Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/velmora-prefix-XXXXXX"));
        installed_ = runCommand(QStringLiteral(VELMORA_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix_->path()},
                                &installLog_) == 0;
    }
    static void TearDownTestSuite()
    {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(installed_) << installLog_.toStdString();
    }
    static QString path(const QString& relative) { return prefix_->filePath(relative); }

    static QTemporaryDir* prefix_;
    static bool installed_;
    static QString installLog_;
};
QTemporaryDir* Installed::prefix_ = nullptr;
bool Installed::installed_ = false;
QString Installed::installLog_;

TEST_F(Installed, TheProgramTheAssetsTheDesktopEntryAndTheIconsAndNothingElse)
{
    const QSet<QString> files = filesBelow(prefix_->path());
    // Every development asset the program reads, under the name its lookups use.
    const std::map<QString, QString> assets = {{QStringLiteral("rooms"), QStringLiteral("Rooms")},
                                               {QStringLiteral("scenes"), QStringLiteral("Scenes")},
                                               {QStringLiteral("sounds"), QStringLiteral("Sounds")},
                                               {QStringLiteral("leaves"), QStringLiteral("Leaves")}};
    QSet<QString> expected = {QStringLiteral("bin/velmora"),
                              QStringLiteral("share/applications/org.velmora.Velmora.desktop"),
                              QStringLiteral("share/metainfo/org.velmora.Velmora.metainfo.xml"),
                              QStringLiteral("share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg")};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected.insert(QStringLiteral("share/icons/hicolor/%1x%1/apps/org.velmora.Velmora.png").arg(size));
    int assetCount = 0;
    for (const auto& [from, to] : assets) {
        const QString folder = kSource + QStringLiteral("/assets/") + from;
        for (const QString& file : filesBelow(folder)) {
            expected.insert(QStringLiteral("share/velmora/") + to + QLatin1Char('/') + file);
            ++assetCount;
        }
    }
    EXPECT_GT(assetCount, 100);
    EXPECT_TRUE(files.contains(QStringLiteral("share/velmora/Rooms/lodge/layout.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("share/velmora/Sounds/wind.m4a")));
    EXPECT_TRUE(files.contains(QStringLiteral("share/velmora/Leaves/leaves.png")));

    QStringList missing, extra;
    for (const QString& file : expected)
        if (!files.contains(file))
            missing << file;
    for (const QString& file : files)
        if (!expected.contains(file))
            extra << file; // tools, tests, headers or libraries would show here
    missing.sort();
    extra.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(extra.isEmpty()) << extra.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("bin/velmora"))).isExecutable());
}

TEST_F(Installed, TheDesktopEntryAndTheAppStreamFileValidate)
{
    const QString desktopValidate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(desktopValidate.isEmpty()) << "desktop-file-utils is not installed (tools/install-deps.sh)";
    ASSERT_FALSE(appstream.isEmpty()) << "appstream is not installed (tools/install-deps.sh)";

    QString out;
    EXPECT_EQ(runCommand(desktopValidate, {path(QStringLiteral("share/applications/org.velmora.Velmora.desktop"))}, &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString(); // no warnings either
    EXPECT_EQ(runCommand(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                     path(QStringLiteral("share/metainfo/org.velmora.Velmora.metainfo.xml"))},
                         &out),
              0)
        << out.toStdString();

    // The entry starts the installed program by name and names the installed icon.
    QFile entry(path(QStringLiteral("share/applications/org.velmora.Velmora.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=velmora\n"));
    EXPECT_TRUE(text.contains("\nIcon=org.velmora.Velmora\n"));
    EXPECT_TRUE(text.contains("\nTerminal=false\n"));
    QFile meta(path(QStringLiteral("share/metainfo/org.velmora.Velmora.metainfo.xml")));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_FALSE(meta.readAll().contains('@')) << "a placeholder was left unconfigured";
}

// How far a screen grab is from a room picture: the mean difference of their colour
// channels (0…255) at a coarse scale, where snowflakes and the fire's flicker average out.
double distance(const QImage& a, const QImage& b)
{
    const QSize coarse(96, 54);
    const QImage x = a.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < coarse.height(); ++j) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < coarse.width(); ++i)
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i]))
                + std::abs(qBlue(p[i]) - qBlue(q[i]));
    }
    return sum / (3.0 * coarse.width() * coarse.height());
}

// The source tree can be hidden from a process when it may make a mount namespace of its
// own (as root, or through a user namespace); the command line that does it, else empty.
QStringList hidingSourceTree()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return {};
    QStringList prefix = {unshare, QStringLiteral("--mount")};
    if (getuid() != 0)
        prefix << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    prefix << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c")
           << QStringLiteral("mount -t tmpfs none \"$0\" && exec \"$@\"") << kSource;
    // The probe: the source tree's top file is gone inside.
    QString out;
    QStringList probe = prefix.mid(1);
    probe << QStringLiteral("sh") << QStringLiteral("-c") << QStringLiteral("test ! -e \"$0\"")
          << kSource + QStringLiteral("/CMakeLists.txt");
    if (runCommand(prefix.front(), probe, &out, 20000) != 0)
        return {};
    return prefix;
}

TEST_F(Installed, TheInstalledProgramDrawsTheLodgeFromItsInstalledAssets)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/velmora-home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"config", "data", "cache", "run"})
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(TestDisplay::name()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QStringList command = hidingSourceTree();
    if (command.isEmpty())
        std::fprintf(stderr, "the source tree cannot be hidden here (no mount namespace); the installed "
                             "program runs beside it\n");
    else
        RecordProperty("source_tree", "hidden");
    command << path(QStringLiteral("bin/velmora"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(command.front(), command.mid(1));
    ASSERT_TRUE(program.waitForStarted(10000));

    // Every painted time of day of every room, to tell the lodge from the others.
    std::vector<std::pair<QString, QImage>> pictures;
    QDirIterator it(path(QStringLiteral("share/velmora/Rooms")), {QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        pictures.emplace_back(QFileInfo(file).dir().dirName(), QImage(file));
    }
    ASSERT_GT(pictures.size(), 8u);

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QString best;
    double bestLodge = 1e9, bestOther = 1e9;
    QImage grab;
    QElapsedTimer waited;
    waited.start();
    // The room shows within seconds; a loaded machine with a software renderer may take longer.
    while (waited.elapsed() < 90000 && program.state() == QProcess::Running) {
        TestDisplay::settle(1000);
        grab = screen->grabWindow(0).toImage();
        bestLodge = bestOther = 1e9;
        for (const auto& [room, picture] : pictures) {
            const double d = distance(grab, picture);
            (room == QStringLiteral("lodge") ? bestLodge : bestOther) = std::min(
                room == QStringLiteral("lodge") ? bestLodge : bestOther, d);
        }
        if (bestLodge < 30 && bestLodge * 2 < bestOther)
            break;
    }
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    ASSERT_EQ(program.state(), QProcess::Running) << err.toStdString();
    if (const QByteArray keep = qgetenv("VELMORA_TEST_SHOTS"); !keep.isEmpty())
        grab.save(QString::fromLocal8Bit(keep) + QStringLiteral("/installed-lodge.png"));
    EXPECT_LT(bestLodge, 30) << "the screen does not show the lodge; nearest other room at " << bestOther;
    EXPECT_LT(bestLodge * 2, bestOther) << "lodge " << bestLodge << ", other rooms " << bestOther;

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
}

} // namespace
