// The program as a user gets it from `cmake --install`: what lands under the prefix, the
// desktop entry and AppStream file as the freedesktop validators see them, every asset the
// program looks up found where it looks, and the installed program, with the source tree out
// of its reach and a fresh home, drawing the first scene on a throw-away desktop and the
// tour's pages with every scene's painting.
#include "TestDisplay.h"

#include "fireplace/SoundLoops.h"
#include "lofi/Lofi.h"
#include "lofiaudio/LofiLayers.h"
#include "overlay/LeafField.h"
#include "platform/audio/AudioCodecs.h"
#include "room/RoomScene.h"
#include "scenes/LofiCatalog.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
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
    if (!process.waitForStarted(60000))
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
                                &installLog_, 300000) == 0;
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
    // Every development asset the program reads, under the name its lookups use: the
    // folders keep their files, a scene's painting leaves the folder it is made in.
    const std::map<QString, QString> assets = {{QStringLiteral("rooms"), QStringLiteral("Rooms")},
                                               {QStringLiteral("sounds"), QStringLiteral("Sounds")},
                                               {QStringLiteral("leaves"), QStringLiteral("Leaves")}};
    QSet<QString> expected = {QStringLiteral("bin/velmora"),
                              QStringLiteral(VELMORA_CODECS_SUBDIR "/libvelmora_codecs.so"),
                              QStringLiteral("share/applications/org.velmora.Velmora.desktop"),
                              QStringLiteral("share/metainfo/org.velmora.Velmora.metainfo.xml"),
                              QStringLiteral("share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg"),
                              QStringLiteral("share/man/man1/velmora.1.gz"),
                              QStringLiteral("share/doc/velmora/copyright"),
                              QStringLiteral("share/doc/velmora/changelog.gz")};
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
    int paintings = 0;
    for (const QString& file : filesBelow(kSource + QStringLiteral("/assets/scenes"))) {
        const QStringList parts = file.split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 2) << file.toStdString();
        ASSERT_EQ(parts[1], parts[0] + QStringLiteral(".jpg")) << file.toStdString();
        expected.insert(QStringLiteral("share/velmora/Scenes/") + parts[1]);
        ++paintings;
    }
    EXPECT_GT(assetCount, 100);
    EXPECT_EQ(paintings, 24);
    EXPECT_TRUE(files.contains(QStringLiteral("share/velmora/Rooms/lodge/layout.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("share/velmora/Scenes/study.jpg")));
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

// The program's own lookups, pointed at the installed data folder and at a development
// folder that does not exist, find every asset the catalogues name.
TEST_F(Installed, EveryAssetTheProgramLooksUpIsFoundInTheInstalledData)
{
    const QString data = path(QStringLiteral("share/velmora"));
    const QString noDev = path(QStringLiteral("no-dev-assets"));
    QStringList lost;
    const auto expectFound = [&](const std::optional<QString>& found, const QString& what) {
        if (!found || !QFileInfo(*found).isFile() || !found->startsWith(data + QLatin1Char('/')))
            lost << what;
    };

    ASSERT_EQ(LofiCatalog::all().size(), 24u);
    for (const LofiSpec& spec : LofiCatalog::all()) {
        expectFound(LofiSpec::imageFile(spec.id, data, noDev), QStringLiteral("painting of ") + spec.id);
        if (!spec.atlas.isEmpty())
            expectFound(LeafField::findAtlas(spec.atlas + QStringLiteral(".png"), data, noDev),
                        QStringLiteral("atlas of ") + spec.id);
    }
    for (const LeafField::Style& style : {LeafField::Style::leaves(), LeafField::Style::petals()})
        expectFound(LeafField::findAtlas(style.atlas, data, noDev), QStringLiteral("overlay atlas ") + style.atlas);
    for (const auto& [layer, file] : LofiLayers::files())
        expectFound(SoundLoops::findIn(QString::fromStdString(file), data, noDev),
                    QStringLiteral("loop of the layer ") + QString::fromStdString(layer));

    for (const QString& id : RoomScene::roomIds()) {
        QString error;
        const auto room = RoomScene::load(id, {data + QStringLiteral("/Rooms")}, &error);
        if (!room) {
            lost << QStringLiteral("room %1 (%2)").arg(id, error);
            continue;
        }
        EXPECT_TRUE(room->folder().startsWith(data + QLatin1Char('/'))) << room->folder().toStdString();
        const auto source = RoomScene::load(id, {kSource + QStringLiteral("/assets/rooms")});
        ASSERT_TRUE(source) << id.toStdString();
        EXPECT_EQ(room->times(), source->times()) << id.toStdString();
        for (const QString& time : room->times()) {
            expectFound(room->url(time, false), QStringLiteral("%1 at %2").arg(id, time));
            if (const auto loop = room->ambience(time))
                expectFound(SoundLoops::findIn(*loop, data, noDev), QStringLiteral("ambience of %1 at %2").arg(id, time));
        }
        for (const QString& sprite : room->logSpriteURLs())
            expectFound(sprite, QStringLiteral("log of ") + id);
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Installed, TheDesktopEntryAndTheAppStreamFileValidate)
{
    const QString desktopValidate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(desktopValidate.isEmpty()) << "desktop-file-utils is not installed (tools/install-deps.sh --tests)";
    ASSERT_FALSE(appstream.isEmpty()) << "appstream is not installed (tools/install-deps.sh --tests)";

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

// The manual page and the changelog are gzip files (as Debian wants them) whose version and
// maintainer were filled in.
TEST_F(Installed, TheManualPageAndTheChangelogAreConfigured)
{
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    ASSERT_FALSE(gzip.isEmpty());
    QString page, changelog;
    ASSERT_EQ(runCommand(gzip, {QStringLiteral("-dc"), path(QStringLiteral("share/man/man1/velmora.1.gz"))}, &page), 0);
    ASSERT_EQ(runCommand(gzip, {QStringLiteral("-dc"), path(QStringLiteral("share/doc/velmora/changelog.gz"))},
                         &changelog),
              0);
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH VELMORA 1 "))) << page.left(80).toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("@PROJECT_VERSION@")));
    EXPECT_TRUE(changelog.startsWith(QStringLiteral("velmora ("))) << changelog.left(80).toStdString();
    for (const QString& text : {page, changelog})
        EXPECT_FALSE(QRegularExpression(QStringLiteral("@[A-Z_]+@")).match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(changelog.contains(QStringLiteral("localhost")));
    // Every developer mode the program has is described.
    for (const char* mode : {"--render-welcome", "--lofi-test", "--sound-wav", "--sound-test", "--render-test",
                             "--fire-test", "--bench", "--list-surfaces", "--show-welcome"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(mode).replace(QLatin1Char('-'), QStringLiteral("\\-"))))
            << mode;
}

// A picture at the coarse scale pictures are compared at, where snowflakes, raindrops and
// the fire's flicker average out.
QImage coarse(const QImage& image)
{
    return image.scaled(QSize(96, 54), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// How far two coarse pictures are apart: the mean difference of their colour channels (0…255).
double distance(const QImage& x, const QImage& y)
{
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i)
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i]))
                + std::abs(qBlue(p[i]) - qBlue(q[i]));
    }
    return sum / (3.0 * x.width() * x.height());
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
    if (runCommand(prefix.front(), probe, &out, 60000) != 0)
        return {};
    return prefix;
}

// A first start as a new user makes it: an empty home of its own, no sound device, the
// source tree (and the build folder in it) out of reach where the system allows it.
struct NewUser {
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/velmora-home-XXXXXX")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    NewUser()
    {
        for (const char* sub : {"config", "data", "cache", "run"})
            QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
    }
    // Starts the installed program with these arguments.
    void start(QProcess& program, const QString& executable, const QStringList& args)
    {
        QStringList command = hidingSourceTree();
        if (command.isEmpty())
            std::fprintf(stderr, "the source tree cannot be hidden here (no mount namespace); the installed "
                                 "program runs beside it\n");
        command << executable << args;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(command.front(), command.mid(1));
    }
};

// The scenes' paintings, by id, from the source tree: what the installed program should show.
std::map<QString, QImage> scenePaintings()
{
    std::map<QString, QImage> paintings;
    for (const QString& id : QDir(kSource + QStringLiteral("/assets/scenes")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paintings.emplace(id, QImage(kSource + QStringLiteral("/assets/scenes/%1/%1.jpg").arg(id)));
    return paintings;
}

// The same pictures, each cut to the part of it that is compared, at the coarse scale.
std::map<QString, QImage> coarseParts(const std::map<QString, QImage>& pictures,
                                      const std::function<QRect(const QImage&)>& part)
{
    std::map<QString, QImage> out;
    for (const auto& [id, picture] : pictures)
        out.emplace(id, coarse(picture.copy(part(picture))));
    return out;
}

// The coarse picture nearest to one, and how near it and the next nearest are.
struct Nearest {
    QString id;
    double best = 1e9, second = 1e9;
};
Nearest nearest(const QImage& picture, const std::map<QString, QImage>& candidates)
{
    const QImage x = coarse(picture);
    Nearest n;
    for (const auto& [id, candidate] : candidates) {
        const double d = distance(x, candidate);
        if (d < n.best) {
            n.second = n.best;
            n.best = d;
            n.id = id;
        } else if (d < n.second) {
            n.second = d;
        }
    }
    return n;
}

TEST_F(Installed, TheFirstStartShowsTheStudyFromItsInstalledPainting)
{
    if (!TestDisplay::available())
        GTEST_SKIP() << "no X server: " << TestDisplay::whyUnavailable().toStdString();
    NewUser user;
    ASSERT_TRUE(user.home.isValid());
    user.env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(TestDisplay::name()));
    user.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    user.start(program, path(QStringLiteral("bin/velmora")), {});
    ASSERT_TRUE(program.waitForStarted(60000));

    // Every scene's painting and every room's, to tell the study from the rest.
    std::map<QString, QImage> pictures = scenePaintings();
    ASSERT_EQ(pictures.size(), 24u);
    QDirIterator it(kSource + QStringLiteral("/assets/rooms"), {QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        pictures.emplace(QStringLiteral("room ") + QFileInfo(file).completeBaseName(), QImage(file));
    }
    ASSERT_GT(pictures.size(), 24u + 8u);
    pictures = coarseParts(pictures, [](const QImage& picture) { return picture.rect(); });

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    Nearest shown;
    QImage grab;
    QElapsedTimer waited;
    waited.start();
    // The scene shows within seconds; a loaded machine with a software renderer may take longer.
    while (waited.elapsed() < 120000 && program.state() == QProcess::Running) {
        TestDisplay::settle(1000);
        grab = screen->grabWindow(0).toImage();
        shown = nearest(grab, pictures);
        if (shown.id == QStringLiteral("study") && shown.best < 30 && shown.best * 2 < shown.second)
            break;
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    if (const QByteArray keep = qgetenv("VELMORA_TEST_SHOTS"); !keep.isEmpty())
        grab.save(QString::fromLocal8Bit(keep) + QStringLiteral("/installed-study.png"));
    EXPECT_EQ(shown.id.toStdString(), "study") << "at " << shown.best;
    EXPECT_LT(shown.best, 30) << "the screen does not show the study; nearest " << shown.id.toStdString();
    EXPECT_LT(shown.best * 2, shown.second) << "nearest " << shown.best << ", next " << shown.second;

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    // A painting or any other asset the program could not find is said on stderr.
    EXPECT_FALSE(err.contains(QStringLiteral("missing"))) << err.toStdString();
}

// The sound decoder is a module of its own, loaded with the first sound file read: it is
// installed where the installed program looks for it, and it loads and decodes from there.
TEST_F(Installed, TheSoundDecoderIsWhereTheInstalledProgramLooks)
{
    const QStringList folders = AudioCodecs::moduleFolders(path(QStringLiteral("bin/velmora")));
    QString error;
    const AudioCodecs::Api* codecs = AudioCodecs::load(folders, &error);
    ASSERT_NE(codecs, nullptr) << error.toStdString();
    auto decoder = codecs->openDecoder(path(QStringLiteral("share/velmora/Sounds/wind.m4a")), &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    std::vector<std::vector<float>> samples;
    EXPECT_GT(decoder->read(samples, &error), 0) << error.toStdString();
}

// The tour's pages as the installed program draws them: the first page shows the study's
// painting, the second the grid of all 24 scenes, each tile a different scene's painting.
TEST_F(Installed, TheInstalledTourShowsEveryScenesPainting)
{
    NewUser user;
    ASSERT_TRUE(user.home.isValid());
    const QString folder = user.home.filePath(QStringLiteral("pages"));
    QProcess program;
    user.start(program, path(QStringLiteral("bin/velmora")), {QStringLiteral("--render-welcome"), folder});
    ASSERT_TRUE(program.waitForStarted(60000));
    ASSERT_TRUE(program.waitForFinished(240000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    ASSERT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("missing"))) << err.toStdString();

    const std::map<QString, QImage> paintings = scenePaintings();
    ASSERT_EQ(paintings.size(), 24u);

    // Pages are drawn at twice their 820 x 580 points.
    constexpr int scale = 2;
    const QImage first(folder + QStringLiteral("/page0.png"));
    ASSERT_EQ(first.size(), QSize(820 * scale, 580 * scale));
    // The picture area (820 x 318 points) is covered by the painting, cropped top and bottom;
    // its top 160 points, above the fade into the page, are compared.
    const Nearest welcome = nearest(first.copy(0, 0, 820 * scale, 160 * scale),
                                    coarseParts(paintings, [](const QImage& painting) {
                                        const double perPoint = painting.width() / 820.0;
                                        const double hidden = (painting.height() / perPoint - 318) / 2;
                                        return QRect(0, int(hidden * perPoint), painting.width(), int(160 * perPoint));
                                    }));
    EXPECT_EQ(welcome.id.toStdString(), "study") << welcome.best;

    const QImage grid(folder + QStringLiteral("/page1.png"));
    ASSERT_EQ(grid.size(), QSize(820 * scale, 580 * scale));
    if (const QByteArray keep = qgetenv("VELMORA_TEST_SHOTS"); !keep.isEmpty())
        grid.save(QString::fromLocal8Bit(keep) + QStringLiteral("/installed-tour-scenes.png"));
    // Six tiles of 112 x 63 points a row, 10 apart, centred, 28 points from the top.
    constexpr int tileW = 112, tileH = 63, gap = 10, perRow = 6;
    const int left = (820 - (perRow * tileW + (perRow - 1) * gap)) / 2;
    // Inside the rounded corners and the hairline border.
    const int insetX = 8, insetY = 6;
    const std::map<QString, QImage> inner = coarseParts(paintings, [&](const QImage& painting) {
        const int dx = painting.width() * insetX / tileW, dy = painting.height() * insetY / tileH;
        return QRect(dx, dy, painting.width() - 2 * dx, painting.height() - 2 * dy);
    });
    QSet<QString> seen;
    QStringList faults;
    for (int i = 0; i < 24; ++i) {
        const QRect tile((left + (i % perRow) * (tileW + gap)) * scale, (28 + (i / perRow) * (tileH + gap)) * scale,
                         tileW * scale, tileH * scale);
        const Nearest n = nearest(grid.copy(tile.adjusted(insetX * scale, insetY * scale, -insetX * scale,
                                                          -insetY * scale)),
                                  inner);
        if (n.best >= 30 || n.best * 1.5 >= n.second || seen.contains(n.id))
            faults << QStringLiteral("tile %1: %2 at %3, next at %4").arg(i).arg(n.id).arg(n.best).arg(n.second);
        seen.insert(n.id);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(seen.size(), 24);
}

} // namespace
