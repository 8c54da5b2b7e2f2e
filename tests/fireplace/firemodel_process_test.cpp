#include "fireplace/FireModel.h"

#include "platform/Defaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
