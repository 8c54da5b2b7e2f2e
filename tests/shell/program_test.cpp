// The velmora executable run as a process: options, migration, start and stop.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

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

    Outcome run(const QStringList& args, bool display = true) const
    {
        QProcess process;
        start(process, args, display);
        Outcome result;
        EXPECT_TRUE(process.waitForFinished(20000));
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

TEST_F(Program, JobsNotBuiltYetExitSilently)
{
    const QStringList cases[] = {
        {QStringLiteral("--lofi-test")},
        {QStringLiteral("--sound-test")},
        {QStringLiteral("--render-welcome"), home.filePath(QStringLiteral("w")), QStringLiteral("--bench")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = run(args, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(Program, RefusedSoundSecondsAreExplained)
{
    const Outcome r = run({QStringLiteral("--sound-wav"), QStringLiteral("rain"), QStringLiteral("-inf"),
                       home.filePath(QStringLiteral("o.wav"))}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("--sound-wav"));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("o.wav"))));
}

TEST_F(Program, MigratesThePrototypeOnceOnFirstStart)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/tolvek")));
    QFile proto(home.filePath(QStringLiteral("config/tolvek/defaults.json")));
    ASSERT_TRUE(proto.open(QIODevice::WriteOnly));
    proto.write(R"({"fuel": 1234, "roomScene": "maple", "someone.else": 1})");
    proto.close();

    ASSERT_EQ(run({QStringLiteral("--bench")}, false).status, 0);
    QJsonObject stored = storedDefaults();
    EXPECT_EQ(stored.value(QStringLiteral("fuel")).toDouble(), 1234);
    EXPECT_EQ(stored.value(QStringLiteral("roomScene")).toString(), QStringLiteral("maple"));
    EXPECT_FALSE(stored.contains(QStringLiteral("someone.else")));
    EXPECT_EQ(stored.value(QStringLiteral("migratedFromTolvek")).toBool(), true);

    // The prototype changes, we change a key; the second start copies nothing.
    ASSERT_TRUE(proto.open(QIODevice::WriteOnly | QIODevice::Truncate));
    proto.write(R"({"fuel": 99, "snowAmount": 3.0})");
    proto.close();
    ASSERT_EQ(run({QStringLiteral("--bench")}, false).status, 0);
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
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// Until the controller lands the program shows the fireplace at start and burns the fire;
// at termination the fire and the fireplace's place are saved.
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
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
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
