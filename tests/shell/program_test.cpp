// The velmora executable run as a process: options, migration, start and stop.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment(bool display = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
        if (!display)
            env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    void start(QProcess& process, const QStringList& args, bool display = true) const
    {
        process.setProcessEnvironment(environment(display));
        process.start(QStringLiteral(VELMORA_BINARY), args);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    Outcome run(const QStringList& args, bool display = true, int timeoutMs = 20000) const
    {
        QProcess process;
        start(process, args, display);
        Outcome result;
        EXPECT_TRUE(process.waitForFinished(timeoutMs));
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QJsonObject storedDefaults() const
    {
        QFile file(home.filePath(QStringLiteral("config/velmora/defaults.json")));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

    QTemporaryDir home;
};

} // namespace

TEST_F(Program, RenderTestWithoutFolderPrintsUsage)
{
    const Outcome r = run({QStringLiteral("--render-test")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QByteArray("usage: Velmora --render-test <outdir> [background]\n"));
}

TEST_F(Program, SiteTestsRefuseBadValuesWithTheUsageLineWithoutADisplay)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* usage;
    };
    const Case cases[] = {
        {"TOLVEK_SITE_FRAMES", "lodge,night,48,0", "TOLVEK_SITE_FRAMES=scene,time,count,fps\n"},
        {"TOLVEK_SITE_FIRE", "lodge,100000,24,520,380,400,300", "TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h\n"},
    };
    const QString folder = home.filePath(QStringLiteral("site"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        QProcess process;
        QProcessEnvironment env = environment(false);
        env.insert(QLatin1String(c.variable), QLatin1String(c.value));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--render-test"), folder});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray(c.usage));
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(Program, JobsNotBuiltYetExitSilently)
{
    const QStringList cases[] = {
        {QStringLiteral("--lofi-test")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = run(args, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(Program, RenderWelcomeWritesEveryPageWithoutADisplay)
{
    const QString folder = home.filePath(QStringLiteral("w"));
    // Five pages with their waits (5.4 s) and every picture decoded: generous on a loaded machine.
    const Outcome r = run({QStringLiteral("--render-welcome"), folder, QStringLiteral("--bench")}, false, 120000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QByteArray("wrote page0\nwrote page1\nwrote page2\nwrote page3\nwrote page0-dark\n"));
    for (const char* name : {"page0", "page1", "page2", "page3", "page0-dark"})
        EXPECT_EQ(QImage(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")).size(),
                  QSize(1640, 1160)) << name;
}

TEST_F(Program, LofiTestRendersAScenesPictureOrExplainsARefusedNumber)
{
    const QString folder = home.filePath(QStringLiteral("renders/lofi"));
    // Refused before anything is drawn: no display is needed and no folder is made.
    Outcome r = run({QStringLiteral("--lofi-test"), folder, QStringLiteral("study"), QStringLiteral("0"),
                     QStringLiteral("64"), QStringLiteral("-2")}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("--lofi-test: the frame count")) << r.out.constData();
    EXPECT_FALSE(QFileInfo::exists(folder));

    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    r = run({QStringLiteral("--lofi-test"), folder, QStringLiteral("study"), QStringLiteral("0.1"), QStringLiteral("64")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QByteArray("rendered study\n"));
    const QImage picture(folder + QStringLiteral("/study.png"));
    EXPECT_EQ(picture.size(), QSize(64, 36));
    EXPECT_FALSE(picture.hasAlphaChannel());
}

TEST_F(Program, RefusedSoundSecondsAreExplained)
{
    const Outcome r = run({QStringLiteral("--sound-wav"), QStringLiteral("rain"), QStringLiteral("-inf"),
                       home.filePath(QStringLiteral("o.wav"))}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("--sound-wav"));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("o.wav"))));
}

TEST_F(Program, SoundJobsRenderWithoutADisplay)
{
    const QString path = home.filePath(QStringLiteral("city.wav"));
    Outcome r = run({QStringLiteral("--sound-wav"), QStringLiteral("city"), QStringLiteral("10"), path}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 44 + 938 * 2048);

    r = run({QStringLiteral("--sound-wav"), QStringLiteral("rain"), QStringLiteral("10"), home.filePath(QStringLiteral("rain.wav"))}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QByteArray("no such layer\n"));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("rain.wav"))));

    r = run({QStringLiteral("--sound-test"), QStringLiteral("vinyl")}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("vinyl         rms ")) << r.out.constData();
    EXPECT_TRUE(r.out.endsWith(" dBFS\n")) << r.out.constData();
    EXPECT_EQ(r.out.count('\n'), 1);
}

TEST_F(Program, MigratesThePrototypeOnceOnFirstStart)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/tolvek")));
    QFile proto(home.filePath(QStringLiteral("config/tolvek/defaults.json")));
    ASSERT_TRUE(proto.open(QIODevice::WriteOnly));
    proto.write(R"({"fuel": 1234, "roomScene": "maple", "someone.else": 1})");
    proto.close();

    // A developer mode that ends at once (its usage line): the migration runs before any.
    ASSERT_EQ(run({QStringLiteral("--render-test")}, false).status, 0);
    QJsonObject stored = storedDefaults();
    EXPECT_EQ(stored.value(QStringLiteral("fuel")).toDouble(), 1234);
    EXPECT_EQ(stored.value(QStringLiteral("roomScene")).toString(), QStringLiteral("maple"));
    EXPECT_FALSE(stored.contains(QStringLiteral("someone.else")));
    EXPECT_EQ(stored.value(QStringLiteral("migratedFromTolvek")).toBool(), true);

    // The prototype changes, we change a key; the second start copies nothing.
    ASSERT_TRUE(proto.open(QIODevice::WriteOnly | QIODevice::Truncate));
    proto.write(R"({"fuel": 99, "snowAmount": 3.0})");
    proto.close();
    ASSERT_EQ(run({QStringLiteral("--render-test")}, false).status, 0);
    stored = storedDefaults();
    EXPECT_EQ(stored.value(QStringLiteral("fuel")).toDouble(), 1234);
    EXPECT_FALSE(stored.contains(QStringLiteral("snowAmount")));
}

TEST_F(Program, WithoutADisplayTheNormalStartSaysSo)
{
    const Outcome r = run({QStringLiteral("--sound-wav"), QStringLiteral("rain")}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("display"));
}

TEST_F(Program, NormalStartStaysUpUntilSigtermAndASecondStartLeavesQuietly)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    QProcess first;
    // Unknown arguments and options missing their arguments start the program normally.
    start(first, {QStringLiteral("--no-such-option"), QStringLiteral("--fire-test")});
    EXPECT_FALSE(first.waitForFinished(1500)) << first.readAllStandardError().constData();
    ASSERT_EQ(first.state(), QProcess::Running);

    const Outcome second = run({});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The unknown option was said; the option missing its folder is the table's to skip.
    const QByteArray err = first.readAllStandardError();
    EXPECT_TRUE(err.startsWith("velmora: unknown option --no-such-option")) << err.constData();
    EXPECT_FALSE(err.contains("--fire-test")) << err.constData();
}

namespace {

// The viewable windows named `title` that process `pid` has on the display, counted over the
// whole window tree (a window manager may have reparented them).
int windowsOf(qint64 pid, const QByteArray& title)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return -1;
    }
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const auto property = [c](xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 256), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    };
    int found = 0;
    std::vector<xcb_window_t> pending{xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
    while (!pending.empty()) {
        const xcb_window_t w = pending.back();
        pending.pop_back();
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        const QByteArray owner = property(w, pidAtom, XCB_ATOM_CARDINAL);
        if (owner.size() != 4 || *reinterpret_cast<const uint32_t*>(owner.constData()) != uint32_t(pid))
            continue;
        if (property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) != title)
            continue;
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            ++found;
        std::free(a);
    }
    xcb_disconnect(c);
    return found;
}

QByteArray firstLine(const QByteArray& text) { return text.left(text.indexOf('\n')); }

} // namespace

// A second start says Velmora is running and leaves; given --show-welcome, it has the running
// one open its tour.
TEST_F(Program, ASecondStartSaysVelmoraIsRunningAndHandsOverTheTour)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    QProcess first;
    start(first, {});
    // Up once it answers later starts: its socket is there.
    QElapsedTimer up;
    up.start();
    const QString door = home.filePath(QStringLiteral("run/velmora.socket"));
    while (!QFileInfo::exists(door) && first.state() == QProcess::Running && up.elapsed() < 60000)
        first.waitForFinished(100);
    ASSERT_TRUE(QFileInfo::exists(door)) << first.readAllStandardError().constData();
    const QByteArray title = "Welcome to Velmora";
    EXPECT_EQ(windowsOf(first.processId(), title), 0);

    const Outcome plain = run({}, true, 60000);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(firstLine(plain.err), QByteArray("Velmora is already running.")) << plain.err.constData();

    const Outcome tour = run({QStringLiteral("--show-welcome")}, true, 60000);
    EXPECT_EQ(tour.status, 0) << tour.err.constData();
    EXPECT_EQ(firstLine(tour.err), QByteArray("Velmora is already running: the welcome tour opens in it."));
    QElapsedTimer shown;
    shown.start();
    // Generous: the tour is built on a software renderer, on a machine that may be loaded.
    while (windowsOf(first.processId(), title) < 1 && shown.elapsed() < 90000)
        QThread::msleep(100);
    EXPECT_EQ(windowsOf(first.processId(), title), 1);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    // The socket goes with the program.
    EXPECT_FALSE(QFileInfo::exists(door));
}

// With its sound off the program never reads a sound file, so the sound decoder and FFmpeg
// with it (~90 libraries) stay out of its memory: a lofi scene, and a room with its fire lit.
TEST_F(Program, WithItsSoundOffTheProgramMapsNoSoundDecoder)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    struct Case {
        const char* title;
        QJsonObject defaults;
    };
    const Case cases[] = {
        {"Velmora Scene",
         {{QStringLiteral("migratedFromTolvek"), true}, {QStringLiteral("roomOn"), false},
          {QStringLiteral("lofiScene"), QStringLiteral("study")}, {QStringLiteral("lofiSound"), false},
          {QStringLiteral("sound"), false}, {QStringLiteral("rainSound"), false}}},
        {"Velmora Room",
         {{QStringLiteral("migratedFromTolvek"), true}, {QStringLiteral("roomOn"), true},
          {QStringLiteral("roomScene"), QStringLiteral("lodge")}, {QStringLiteral("lit"), true},
          {QStringLiteral("fuel"), 5400}, {QStringLiteral("sound"), false}, {QStringLiteral("rainSound"), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case as a new user: what the case before saved would win over its defaults.
        QDir(home.filePath(QStringLiteral("config"))).removeRecursively();
        QDir(home.filePath(QStringLiteral("data"))).removeRecursively();
        QDir().mkpath(home.filePath(QStringLiteral("config/velmora")));
        QFile file(home.filePath(QStringLiteral("config/velmora/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(c.defaults).toJson());
        file.close();
        QProcess program;
        start(program, {});
        QElapsedTimer shown;
        shown.start();
        // Generous: the first frame is compiled and drawn by a software renderer, on a
        // machine that may be loaded.
        // Waiting on the process, so that one that has ended is seen at once.
        while (windowsOf(program.processId(), c.title) < 1 && !program.waitForFinished(100)
               && shown.elapsed() < 90000) {
        }
        ASSERT_EQ(program.state(), QProcess::Running)
            << "exit " << program.exitCode() << ": " << program.readAllStandardError().constData();
        ASSERT_EQ(windowsOf(program.processId(), c.title), 1) << program.readAllStandardError().constData();
        QThread::msleep(2000); // its first frames drawn and the rest of the start done
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        EXPECT_FALSE(mapped.contains("libvelmora_codecs")) << "the sound decoder is loaded";
        EXPECT_FALSE(mapped.contains("libavcodec")) << "FFmpeg is loaded";
        EXPECT_TRUE(mapped.contains("libQt6Gui")); // the maps are the program's
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0);
        QThread::msleep(1000); // the display done with the program that ended
    }
}

// ---------------------------------------------------------------- the fire across runs

namespace {

class FireRuns : public Program {
protected:
    void writeDefaults(const QJsonObject& values) const
    {
        QDir().mkpath(home.filePath(QStringLiteral("config/velmora")));
        QFile file(home.filePath(QStringLiteral("config/velmora/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(values).toJson());
    }

    static double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; }

    // A fire stored as burning since `savedAgo` seconds, not a first run (a room is stored).
    QJsonObject burning(double fuel, double speed, double savedAgo) const
    {
        return QJsonObject{{QStringLiteral("migratedFromTolvek"), true},
                           {QStringLiteral("roomScene"), QStringLiteral("lodge")},
                           {QStringLiteral("fuel"), fuel},
                           {QStringLiteral("lit"), true},
                           {QStringLiteral("warmth"), 0.8},
                           {QStringLiteral("speed"), speed},
                           {QStringLiteral("savedAt"), nowSeconds() - savedAgo}};
    }

    // Generous waits: on a loaded machine the first frame's shader compilation alone can take
    // several seconds, and the signal is handled after it.
    void terminate(QProcess& process) const
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }

    // Waits until the stored "savedAt" is later than `after`; the stored values then.
    QJsonObject waitForSave(double after, int milliseconds) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < milliseconds) {
            const QJsonObject stored = storedDefaults();
            if (stored.value(QStringLiteral("savedAt")).toDouble() > after)
                return stored;
            QThread::msleep(100);
        }
        return {};
    }
};

} // namespace

TEST_F(FireRuns, TheFireBurnsInRealTimeAndIsSavedAtSigterm)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    writeDefaults(burning(3000, 1, 0));
    const double started = nowSeconds();
    QProcess process;
    start(process, {});
    // Timed from the first periodic save: the save at start is on disk before the start-up
    // (which may stall the main thread on a busy machine) is through.
    const QJsonObject atStart = waitForSave(started, 20000);
    ASSERT_FALSE(atStart.isEmpty());
    const QJsonObject first = waitForSave(atStart.value(QStringLiteral("savedAt")).toDouble() + 1, 20000);
    ASSERT_FALSE(first.isEmpty()) << "no periodic save within 20 s";
    QThread::msleep(3000);
    const double before = nowSeconds();
    terminate(process);
    const QJsonObject stored = storedDefaults();
    EXPECT_GT(stored.value(QStringLiteral("savedAt")).toDouble(), before);
    const double gap = stored.value(QStringLiteral("savedAt")).toDouble() - first.value(QStringLiteral("savedAt")).toDouble();
    const double burnt = first.value(QStringLiteral("fuel")).toDouble() - stored.value(QStringLiteral("fuel")).toDouble();
    // A second of wood for every second between the two saves, less any start-up after the
    // first save that stalled the main thread (each step counts at most a second).
    EXPECT_GT(gap, 2.5);
    EXPECT_GT(burnt, 1);
    EXPECT_LT(burnt, gap + 0.5);
    EXPECT_TRUE(stored.value(QStringLiteral("lit")).toBool());
}

TEST_F(FireRuns, AtTimeSpeed120TheStateIsSavedEveryFifteenSeconds)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    writeDefaults(burning(5000, 120, 0));
    const double started = nowSeconds();
    QProcess process;
    start(process, {});
    // The start saves the replayed state once; the periodic saves follow every 15 s. The rate is
    // taken between two periodic saves, after the start-up.
    const QJsonObject atStart = waitForSave(started, 20000);
    ASSERT_FALSE(atStart.isEmpty());
    const QJsonObject first = waitForSave(atStart.value(QStringLiteral("savedAt")).toDouble() + 1, 20000);
    ASSERT_FALSE(first.isEmpty()) << "no periodic save within 20 s";
    const double firstAt = first.value(QStringLiteral("savedAt")).toDouble();
    const QJsonObject periodic = waitForSave(firstAt + 1, 20000);
    ASSERT_FALSE(periodic.isEmpty()) << "no save within 20 s";
    const double gap = periodic.value(QStringLiteral("savedAt")).toDouble() - firstAt;
    EXPECT_GT(gap, 14);
    EXPECT_LT(gap, 17.5);
    // 120 seconds of wood for every second.
    const double burnt = first.value(QStringLiteral("fuel")).toDouble() - periodic.value(QStringLiteral("fuel")).toDouble();
    EXPECT_NEAR(burnt / gap, 120, 12);
    terminate(process);
}

TEST_F(FireRuns, ARestartReplaysTheAbsenceInRealSeconds)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // Away for ten minutes at time speed 120: the absence counts in real seconds.
    writeDefaults(burning(3000, 120, 600));
    const double started = nowSeconds();
    QProcess process;
    start(process, {});
    const QJsonObject replayed = waitForSave(started, 20000);
    ASSERT_FALSE(replayed.isEmpty());
    const double fuel = replayed.value(QStringLiteral("fuel")).toDouble();
    EXPECT_LT(fuel, 3000 - 600 + 1);
    EXPECT_GT(fuel, 3000 - 600 - 5 * 120);  // at most a few seconds of running at speed 120
    terminate(process);
}

// At start the fireplace window shows and the fire burns; at termination the fire and the
// fireplace's place are saved.
TEST_F(Program, TheFireBurnsFromItsSavedStateAndIsSavedWithTheFireplacesPlaceAtTheEnd)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    QDir().mkpath(home.filePath(QStringLiteral("config/velmora")));
    QFile file(home.filePath(QStringLiteral("config/velmora/defaults.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const double savedAt = double(QDateTime::currentSecsSinceEpoch()) - 100;
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("fuel"), 3000.0 }, { QStringLiteral("lit"), true },
                                           { QStringLiteral("savedAt"), savedAt }, { QStringLiteral("tolvekX"), 300.0 },
                                           { QStringLiteral("tolvekY"), 200.0 } })
                   .toJson());
    file.close();

    QProcess program;
    start(program, {});
    EXPECT_FALSE(program.waitForFinished(2500)) << program.readAllStandardError().constData();
    // On a loaded machine start-up can outlast those 2.5 s; the termination this test is about
    // comes once the program is up, which its first save shows.
    QElapsedTimer up;
    up.start();
    while (storedDefaults().value(QStringLiteral("savedAt")).toDouble() <= savedAt && up.elapsed() < 30000)
        QThread::msleep(100);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);

    const QJsonObject stored = storedDefaults();
    // About 100 s of absence and a few seconds of running burnt away.
    const double fuel = stored.value(QStringLiteral("fuel")).toDouble();
    EXPECT_LT(fuel, 2905);
    EXPECT_GT(fuel, 2850);
    EXPECT_TRUE(stored.value(QStringLiteral("lit")).toBool());
    EXPECT_GT(stored.value(QStringLiteral("savedAt")).toDouble(), savedAt + 100);
    EXPECT_EQ(stored.value(QStringLiteral("tolvekX")).toDouble(), 300);
    EXPECT_EQ(stored.value(QStringLiteral("tolvekY")).toDouble(), 200);
}

// A burning fire killed with kill -9 loses at most the time since the last save: the periodic
// saves come no more than 15 s apart, and each is on disk when it is made.
TEST_F(FireRuns, UnderKillNineNoMoreThanFifteenSecondsOfTheFireAreLost)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    writeDefaults(burning(5000, 1, 0));
    const double started = nowSeconds();
    QProcess process;
    start(process, {});
    const QJsonObject atStart = waitForSave(started, 30000);
    ASSERT_FALSE(atStart.isEmpty());
    // Every save seen on disk for two and a half periods, then the kill at the worst moment
    // the test can pick: just before the next save is due.
    std::vector<double> saves{atStart.value(QStringLiteral("savedAt")).toDouble()};
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 50000) {
        const double at = storedDefaults().value(QStringLiteral("savedAt")).toDouble();
        if (at > saves.back())
            saves.push_back(at);
        if (saves.size() >= 3 && nowSeconds() - saves.back() > 14.6)
            break;
        QThread::msleep(50);
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    const double killedAt = nowSeconds();
    ASSERT_TRUE(process.waitForFinished(10000));
    const QJsonObject left = storedDefaults();
    ASSERT_GE(saves.size(), 3u) << "fewer than two periodic saves in 50 s";
    double widest = 0;
    for (std::size_t i = 2; i < saves.size(); ++i) // the gaps between periodic saves
        widest = std::max(widest, saves[i] - saves[i - 1]);
    const double lost = killedAt - left.value(QStringLiteral("savedAt")).toDouble();
    std::cout << "widest gap between saves " << widest << " s, lost at the kill " << lost << " s\n";
    // Slack for a tick that a loaded machine runs late; the schedule itself is under 15 s.
    EXPECT_LT(widest, 15.5);
    EXPECT_LT(lost, 15.5);
    EXPECT_TRUE(left.value(QStringLiteral("lit")).toBool());
}
