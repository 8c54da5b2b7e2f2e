// The user's desktop comes back as it was: the whole program on a throw-away X server of its
// own, with GNOME's settings in dconf on a private session bus, or a plain root colour set by
// xsetroot; quit, and kill -9 followed by the next start and quit. Room off is driven through
// the controller with the same real backends.
#include "ControllerFakes.h"
#include "support/PrivateXServer.h"

#include "platform/desktoppicture/GSettingsDesktopPicture.h"
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "platform/desktoppicture/ToolRunner.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.background");
constexpr QRgb plainColour = 0xff3a5f7a;

bool installed(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

// A session bus of the test's own, so dconf's service runs for this test only. It gets the
// test's folders: the service it starts writes where the test's readers look.
class PrivateBus {
public:
    explicit PrivateBus(const QProcessEnvironment& env)
    {
        process_.setProcessEnvironment(env);
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(15000))
            out += process_.readAllStandardOutput();
        address = QString::fromUtf8(out.trimmed());
    }
    ~PrivateBus()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    QString address;

private:
    QProcess process_;
};

class DesktopKept : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.running())
            GTEST_SKIP() << server.error;
        for (const char* dir : {"config", "data", "run"})
            QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        x = std::make_unique<XConnection>(server.display());
        ASSERT_TRUE(x->ok());
        // A room is stored and the fire burns: the room and its desktop picture come at start.
        QDir().mkpath(home.filePath(QStringLiteral("config/velmora")));
        QFile file(home.filePath(QStringLiteral("config/velmora/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("migratedFromTolvek"), true},
                                             {QStringLiteral("roomScene"), QStringLiteral("lodge")},
                                             {QStringLiteral("fuel"), 3000.0},
                                             {QStringLiteral("lit"), true},
                                             {QStringLiteral("savedAt"), double(QDateTime::currentSecsSinceEpoch())}})
                       .toJson());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("DISPLAY"), server.display());
        env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (bus) {
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address);
            env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        }
        return env;
    }

    // gsettings on the test's own store.
    QString gsettings(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("gsettings"), args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The user's own values in dconf, as `dconf dump` shows them.
    QString dconfDump() const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("dconf"), {QStringLiteral("dump"), QStringLiteral("/org/gnome/desktop/background/")});
        EXPECT_TRUE(p.waitForFinished(20000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString get(const char* key) const { return gsettings({QStringLiteral("get"), schema, QString::fromLatin1(key)}); }
    void set(const char* key, const char* value) const
    {
        gsettings({QStringLiteral("set"), schema, QString::fromLatin1(key), QString::fromLatin1(value)});
    }
    std::map<QString, QString> gnome() const
    {
        return {{"picture-uri", get("picture-uri")},
                {"picture-uri-dark", get("picture-uri-dark")},
                {"picture-options", get("picture-options")}};
    }

    // The colour the bare root shows (nothing else is on this server once the program is gone).
    QRgb rootColour() const { return x->read(x->screen->root, 8, 8).pixel(3, 3); }
    void xsetroot(QRgb colour) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QColor(colour).name()});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0);
    }

    void start(QProcess& program) const
    {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VELMORA_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    void quit(QProcess& program) const
    {
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 0);
    }
    void killHard(QProcess& program) const
    {
        ::kill(pid_t(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(10000));
    }
    // Until the condition holds (a room painting is up), at most 60 s on a busy machine.
    static bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (done())
                return true;
            QThread::msleep(250);
        }
        return done();
    }
    bool oursOnGnome() const { return get("picture-uri").contains(QStringLiteral("/Velmora/Wallpapers/")); }
    bool oursOnRoot() const { return x->pixmapProperty("_XROOTPMAP_ID").has_value(); }

    QTemporaryDir home;
    PrivateXServer server{640, 400};
    std::unique_ptr<XConnection> x;
    std::unique_ptr<PrivateBus> bus;
};

} // namespace

TEST_F(DesktopKept, GnomesPicturesAndOptionsComeBackAtQuitAndAfterAKill)
{
    if (!installed("gsettings") || !installed("dconf") || !installed("dbus-daemon") || !QFileInfo::exists(QStringLiteral("/usr/libexec/dconf-service")))
        GTEST_SKIP() << "needs gsettings, dbus-daemon and dconf";
    bus = std::make_unique<PrivateBus>(environment());
    ASSERT_FALSE(bus->address.isEmpty());
    if (!gsettings({QStringLiteral("list-keys"), schema}).contains(QStringLiteral("picture-uri-dark")))
        GTEST_SKIP() << "no GNOME background schema with a dark picture";
    // Both pictures chosen, the scaling never touched (GNOME's default, 'zoom', which is ours too).
    set("picture-uri", "'file:///usr/share/backgrounds/light-day.jpg'");
    set("picture-uri-dark", "'file:///usr/share/backgrounds/dark-night.jpg'");
    xsetroot(plainColour);
    const auto before = gnome();
    const QString storedBefore = dconfDump();
    ASSERT_FALSE(storedBefore.contains(QStringLiteral("picture-options")));

    // Quit.
    {
        QProcess program;
        start(program);
        // The keys are written one after another: wait for all of them, not just the first.
        ASSERT_TRUE(waitFor([&] {
            return oursOnGnome() && get("picture-uri-dark") == get("picture-uri")
                && dconfDump().contains(QStringLiteral("picture-options='zoom'"));
        }))
            << "the room painting never went up: " << get("picture-uri").toStdString() << " "
            << QDir(home.filePath(QStringLiteral("data/Velmora/Wallpapers"))).entryList().join(' ').toStdString();
        EXPECT_EQ(get("picture-uri-dark"), get("picture-uri"));
        EXPECT_TRUE(dconfDump().contains(QStringLiteral("picture-options='zoom'")));
        quit(program);
        EXPECT_EQ(gnome(), before);
        EXPECT_EQ(dconfDump(), storedBefore); // what was never set is unset again
        EXPECT_EQ(rootColour(), plainColour);
    }
    // kill -9, then the next start and quit.
    {
        QProcess program;
        start(program);
        ASSERT_TRUE(waitFor([&] { return oursOnGnome(); }));
        killHard(program);
        EXPECT_TRUE(oursOnGnome()); // nothing could put it back
        QProcess next;
        start(next);
        // The room comes again over the kept settings; quitting puts the first ones back.
        QThread::msleep(1500);
        ASSERT_TRUE(waitFor([&] { return oursOnGnome(); }));
        quit(next);
        EXPECT_EQ(gnome(), before);
        EXPECT_EQ(dconfDump(), storedBefore);
        EXPECT_EQ(rootColour(), plainColour);
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/Velmora/Desktop Before.json"))));
    }
}

TEST_F(DesktopKept, APlainRootColourComesBackAtQuitAndAfterAKill)
{
    if (!installed("xsetroot"))
        GTEST_SKIP() << "needs xsetroot";
    xsetroot(plainColour);
    ASSERT_EQ(rootColour(), plainColour);
    {
        QProcess program;
        start(program);
        ASSERT_TRUE(waitFor([&] { return oursOnRoot(); })) << "the room painting never went up";
        quit(program);
        EXPECT_FALSE(oursOnRoot());
        EXPECT_EQ(rootColour(), plainColour);
    }
    {
        QProcess program;
        start(program);
        ASSERT_TRUE(waitFor([&] { return oursOnRoot(); }));
        killHard(program);
        EXPECT_TRUE(oursOnRoot()); // our picture outlives the process
        QProcess next;
        start(next);
        QThread::msleep(1500);
        ASSERT_TRUE(waitFor([&] { return oursOnRoot(); }));
        quit(next);
        EXPECT_FALSE(oursOnRoot());
        EXPECT_EQ(rootColour(), plainColour);
    }
}

// Room off through the controller, with the real root picture and GNOME's settings in GIO's
// key-file store (no bus needed at this level).
TEST_F(DesktopKept, TurningTheRoomOffPutsTheDesktopBackWhole)
{
    if (!installed("xsetroot") || !installed("gsettings"))
        GTEST_SKIP() << "needs xsetroot and gsettings";
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"), oldBackend = qgetenv("GSETTINGS_BACKEND");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    auto runner = std::make_shared<ProcessToolRunner>();
    const auto keyfileGet = [&](const char* key) {
        return QString::fromUtf8(runner->run(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, QString::fromLatin1(key)}).output).trimmed();
    };
    runner->run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), QStringLiteral("'file:///home/u/light.jpg'")});
    runner->run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), QStringLiteral("'file:///home/u/dark.jpg'")});
    runner->run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-options"), QStringLiteral("'scaled'")});
    xsetroot(plainColour);
    const std::map<QString, QString> before{{"uri", keyfileGet("picture-uri")},
                                           {"dark", keyfileGet("picture-uri-dark")},
                                           {"options", keyfileGet("picture-options")}};

    std::vector<std::unique_ptr<DesktopPicture>> backends;
    if (auto g = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner))
        backends.push_back(std::move(g));
    ASSERT_EQ(backends.size(), 1u);
    backends.push_back(std::make_unique<RootPixmapDesktopPicture>(home.filePath(QStringLiteral("data/Velmora/Originals")),
                                                                  server.display()));
    {
        ControllerRig rig;
        rig.withRooms = true;
        rig.desktop = std::make_shared<DesktopPictures>(std::move(backends));
        rig.defaults.setString(QStringLiteral("roomScene"), QStringLiteral("lodge"));
        rig.fire.fuel = 3000;
        AppDelegate& app = rig.launch();
        ASSERT_TRUE(app.wallpaper().roomPicture());
        EXPECT_TRUE(keyfileGet("picture-uri").contains(QStringLiteral("/Velmora/Wallpapers/")));
        EXPECT_TRUE(oursOnRoot());

        // The menu's room switch.
        rig.defaults.setBool(QStringLiteral("roomOn"), false);
        app.applyMode(false);
        EXPECT_EQ(keyfileGet("picture-uri"), before.at("uri"));
        EXPECT_EQ(keyfileGet("picture-uri-dark"), before.at("dark"));
        EXPECT_EQ(keyfileGet("picture-options"), before.at("options"));
        EXPECT_FALSE(oursOnRoot());
        EXPECT_EQ(rootColour(), plainColour);
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    if (oldBackend.isEmpty())
        qunsetenv("GSETTINGS_BACKEND");
    else
        qputenv("GSETTINGS_BACKEND", oldBackend);
}
