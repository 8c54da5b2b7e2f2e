#include "fireplace/FireModel.h"

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

// A save in one process and the load in the next: this test runs its own executable
// again as the "next launch", which loads the fire from the same settings file at a
// later wall-clock time and reports what it restored.

namespace {

const char* const storeVariable = "VELMORA_FIRE_CHILD_STORE";
const char* const reportVariable = "VELMORA_FIRE_CHILD_REPORT";
const char* const timeVariable = "VELMORA_FIRE_CHILD_TIME";

QJsonObject report(const FireModel& m, const FireModel::Replay& replay)
{
    return {{"fuel", m.fuel},       {"lit", m.lit},         {"warmth", m.warmth},
            {"ember", m.ember},     {"catchUp", m.catchUp}, {"charAmt", m.charAmt},
            {"smoke", m.smoke},     {"frost", m.frost},     {"mist", m.mist},
            {"speed", m.speed()},   {"frostEnabled", m.frostEnabled()},
            {"replaySeconds", replay.seconds}, {"replaySteps", replay.steps}};
}

} // namespace

// The next launch. Skipped unless started by the test below.
TEST(FireModelNextLaunch, LoadsTheStoreItIsGiven)
{
    const QString path = qEnvironmentVariable(storeVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the second process of FireModelAcrossProcesses";
    Defaults store(path);
    ManualClock wall(qEnvironmentVariable(timeVariable).toDouble());
    FireModel model(store, wall);
    const FireModel::Replay replay = model.load();
    ASSERT_TRUE(store.sync());
    QFile out(qEnvironmentVariable(reportVariable));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(report(model, replay)).toJson());
}

TEST(FireModelAcrossProcesses, ANewProcessRestoresTheStateReplayedOverTheTimeBetween)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/defaults.json"));
    const double savedAt = 1.7e9;
    {
        Defaults store(path);
        ManualClock wall(savedAt);
        FireModel model(store, wall);
        model.fuel = 4000;
        model.warmth = 0.5;
        model.charAmt = 0.25;
        model.frost = 1.25;
        model.mist = 0.75;
        model.light();
        model.setSpeed(20);
        model.setFrostEnabled(false);
        ASSERT_TRUE(store.sync());
    }
    // What this process makes of the same file an hour later, for comparison.
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    ASSERT_TRUE(QFile::copy(path, copy));
    const double later = savedAt + 3600;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(storeVariable), path);
    env.insert(QString::fromLatin1(reportVariable), dir.filePath(QStringLiteral("report.json")));
    env.insert(QString::fromLatin1(timeVariable), QString::number(later, 'f', 3));
    child.setProcessEnvironment(env);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=FireModelNextLaunch.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    QFile file(dir.filePath(QStringLiteral("report.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject got = QJsonDocument::fromJson(file.readAll()).object();

    Defaults reference(copy);
    ManualClock wall(later);
    FireModel expected(reference, wall);
    const FireModel::Replay replay = expected.load();
    EXPECT_EQ(got, report(expected, replay));

    // An hour of real time, not of 20× time; the switches as they were left.
    EXPECT_EQ(got.value("replaySeconds").toDouble(), 3600);
    EXPECT_EQ(got.value("replaySteps").toInt(), 360);
    EXPECT_EQ(got.value("fuel").toDouble(), 400);
    EXPECT_TRUE(got.value("lit").toBool());
    EXPECT_EQ(got.value("speed").toDouble(), 20);
    EXPECT_FALSE(got.value("frostEnabled").toBool());
    // The child wrote the replayed state back.
    EXPECT_EQ(Defaults(path).doubleValue(QStringLiteral("fuel")), 400.0);
    EXPECT_EQ(Defaults(path).doubleValue(QStringLiteral("savedAt")), later);
}

// ---------------------------------------------------------------- killed right after a change

namespace {

const char* const killStoreVariable = "VELMORA_FIRE_KILL_STORE";
const char* const killActionVariable = "VELMORA_FIRE_KILL_ACTION";

// The changes that are saved at once, each from a stored fire that shows whether it landed.
struct KilledCase {
    const char* action;
    std::function<void(QJsonObject&)> stored;   // the fire on disk before
    std::function<void(const Defaults&)> check; // what must be on disk after the kill
};

std::vector<KilledCase> killedCases()
{
    const auto burning = [](QJsonObject& o) {
        o["fuel"] = 3000.0;
        o["lit"] = true;
        o["ember"] = 0.0;
    };
    return {
        {"putOut", burning, [](const Defaults& d) { EXPECT_EQ(d.boolValue("lit"), false); }},
        {"addLog", burning, [](const Defaults& d) { EXPECT_EQ(d.doubleValue("fuel"), 4800.0); }},
        {"light", [](QJsonObject& o) { o["fuel"] = 3000.0; o["lit"] = false; },
         [](const Defaults& d) { EXPECT_EQ(d.boolValue("lit"), true); }},
        {"speed", burning, [](const Defaults& d) { EXPECT_EQ(d.doubleValue("speed"), 120.0); }},
        {"frostSwitch", burning, [](const Defaults& d) { EXPECT_EQ(d.boolValue("frost"), false); }},
        {"douse", [](QJsonObject& o) { o["fuel"] = 0.0; o["lit"] = true; o["ember"] = 20.0; },
         [](const Defaults& d) { EXPECT_EQ(d.boolValue("lit"), false); }},
    };
}

} // namespace

// The program side: one change on a store with an event loop running (so that batched writes
// would wait), then "acted" on stdout and a wait for the kill. Skipped unless started below.
TEST(FireModelKilled, ChangesThenWaitsForTheKill)
{
    const QString path = qEnvironmentVariable(killStoreVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of FireModelKilledRightAfter";
    int argc = 1;
    char name[] = "child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Defaults store(path);
    ManualClock wall(1.7e9);
    FireModel model(store, wall);
    // Fields set by hand: load() would save and hide whether the change itself is written.
    model.fuel = store.doubleValue("fuel").value_or(0);
    model.lit = store.boolValue("lit").value_or(false);
    model.ember = store.doubleValue("ember").value_or(0);
    const QString action = qEnvironmentVariable(killActionVariable);
    if (action == "putOut")
        model.putOut();
    else if (action == "addLog")
        model.addLog();
    else if (action == "light")
        model.light();
    else if (action == "speed")
        model.setSpeed(120);
    else if (action == "frostSwitch")
        model.setFrostEnabled(false);
    else if (action == "douse")
        model.douse(1);
    std::fputs("acted\n", stdout);
    std::fflush(stdout);
    app.exec(); // until killed
}

TEST(FireModelKilledRightAfter, EveryImmediateChangeIsOnDiskWhenTheProgramIsKilled)
{
    for (const KilledCase& c : killedCases()) {
        SCOPED_TRACE(c.action);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("velmora/defaults.json"));
        QJsonObject before;
        c.stored(before);
        QDir().mkpath(dir.filePath(QStringLiteral("velmora")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(before).toJson());
        file.close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(killStoreVariable), path);
        env.insert(QString::fromLatin1(killActionVariable), QString::fromLatin1(c.action));
        child.setProcessEnvironment(env);
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                    {QStringLiteral("--gtest_filter=FireModelKilled.*")});
        QByteArray out;
        while (!out.contains("acted") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("acted")) << out.toStdString();
        ::kill(pid_t(child.processId()), SIGKILL); // at once: no batch could have run
        ASSERT_TRUE(child.waitForFinished(10000));
        c.check(Defaults(path));
    }
}
