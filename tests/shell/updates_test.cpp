// The update glue and the headless self-test: in this process against a loopback feed,
// and as the program's test builds run in a temporary installed prefix.
#include "MenuTestSupport.h"

#include "platform/Defaults.h"
#include "platform/updates/UpdateSignature.h"
#include "shell/StatusMenu.h"
#include "shell/UpdateTest.h"
#include "shell/Updates.h"
#include "support/UpdateTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace UpdateTestSupport;

namespace {

// Tests put a signed package and a feed on a local server, point an updater at a throwaway prefix,
// and judge it by its exit status, its printed lines and the bytes left in bin/velmora.
// UpdateFixture holds the prefix, the server and publish(). SelfTestInProcess adds a key pair and
// calls UpdateTest::run directly, while SelfTestProgram starts a real executable that gets the
// feed address from its environment. Both read the same statuses: 0 for installed, 1 for refused
// or unable to start, 2 for nothing newer and 3 for a passed deadline. What the server is to serve
// or stall must be set up before the run.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives a marker, not an empty array, so a lost file shows up in a failed
    // comparison and can't pass for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& data, bool executable = false)
{
    // Opening for writing does not create folders, so the parent path has to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as failure too, so a half-written fixture file stops SetUp.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    // The execute bits are added to the permissions the file already has, so read and write access
    // stay as they were.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

// The application exists before the fixture's server does.
struct AppFirst {
    // Base classes are constructed before members, so this runs before the server member of
    // UpdateFixture is built. Making it a member declared after the server would reverse that
    // order.
    AppFirst() { testApp(); }
};

// An installed program in a temporary prefix and a feed server.
class UpdateFixture : public ::testing::Test, private AppFirst {
protected:
    void SetUp() override
    {
        // These exact bytes are the baseline: the in-process tests compare against "old program"
        // to show that a refused or merely waiting update has replaced nothing.
        ASSERT_TRUE(writeFile(prefix.filePath(QStringLiteral("bin/velmora")), "old program", true));
        ASSERT_TRUE(writeFile(prefix.filePath(QStringLiteral("share/velmora/marker")), "old data\n"));
    }

    // The advertised version and the signing key are independent of what the package holds, so a
    // caller can forge a mismatch or a wrong signature while the size stays true.
    void publish(const QString& advertised, const QByteArray& package, const QByteArray& secretKey)
    {
        server.serve(QStringLiteral("/velmora.tar"), package);
        // The last argument is the short version shown to the user, cut from the full one: "0.2.0"
        // gives "0.2". This holds only while major and minor have one digit, since "0.10.0" would
        // give "0.1".
        server.serve(QStringLiteral("/feed.json"), feed(advertised, server.url(QStringLiteral("/velmora.tar")), package.size(),
                                                        UpdateSignature::sign(package, secretKey), advertised.left(3)));
    }

    QTemporaryDir prefix;
    LoopbackServer server;
};

// ---------------------------------------------------------------- in this process

class SelfTestInProcess : public UpdateFixture {
protected:
    UpdateTest::Options options(int deadlineMs = 120000)
    {
        UpdaterSetup s;
        s.publicKey = keys.publicKey;
        s.currentVersion = QStringLiteral("0.1.0");
        s.installPrefix = prefix.path();
        // This lets the updater accept the plain http address of the local server. It does not
        // open http to other hosts: example.org is still refused in a test below.
        s.loopbackHttp = true;
        UpdateTest::Options o;
        o.setup = s;
        o.deadlineMs = deadlineMs;
        o.quitDelayMs = 100;
        return o;
    }

    // The status is stored before the captured text is fetched, and fetching it ends the capture,
    // so consecutive calls in a loop get separate output.
    std::pair<int, std::string> run(const QString& feedUrl, const UpdateTest::Options& o)
    {
        testing::internal::CaptureStdout();
        const int status = UpdateTest::run(feedUrl, o);
        return {status, testing::internal::GetCapturedStdout()};
    }

    // The test framework builds a new fixture object for each test, so this pair is fresh each
    // time and its public half is what options() hands to the updater.
    UpdateSignature::KeyPair keys = UpdateSignature::makeKeyPair();
};

} // namespace

TEST_F(SelfTestInProcess, OutcomesAndTheirLines)
{
    // One package of version 0.2.0 serves all the cases; only the advertised version and the key
    // change. In the first case the feed says 0.1.0, equal to the current version, so the run ends
    // with status 2 although the package itself is newer.
    const QByteArray good = tar(packageEntries(QStringLiteral("0.2.0")));
    const auto stranger = UpdateSignature::makeKeyPair();
    struct Case {
        const char* what;
        QString advertised;
        QByteArray secretKey;
        int status;
        std::string out;
    };
    // The installing case must stay last. The cases share one prefix, and those before it expect
    // bin/velmora to hold "old program" still.
    const std::vector<Case> cases{
        {"no newer version", QStringLiteral("0.1.0"), keys.secretKey, 2, "update-test: no update\n"},
        {"bad signature", QStringLiteral("0.2.0"), stranger.secretKey, 1,
         "update-test: found 0.2 (0.2.0)\nupdate-test: aborted: The update's signature is not valid.\n"},
        {"not the advertised version", QStringLiteral("0.3.0"), keys.secretKey, 1,
         "update-test: found 0.3 (0.3.0)\nupdate-test: aborted: The update package is version 0.2.0, not the announced 0.3.0.\n"},
        {"installs", QStringLiteral("0.2.0"), keys.secretKey, 0,
         "update-test: found 0.2 (0.2.0)\nupdate-test: downloaded and verified, installing\nupdate-test: quitting\n"},
    };
    for (const Case& c : cases) {
        publish(c.advertised, good, c.secretKey);
        const auto [status, out] = run(server.url(QStringLiteral("/feed.json")), options());
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("bin/velmora"))),
                  c.status == 0 ? QByteArray("#!/bin/sh\necho new\n") : QByteArray("old program"))
            << c.what;
    }
}

TEST_F(SelfTestInProcess, AStalledServerTimesOut)
{
    server.stall(QStringLiteral("/feed.json"));
    // The short deadline of 1000 ms replaces the default of 120000, as this run can end in no
    // other way than by waiting it out.
    const auto [status, out] = run(server.url(QStringLiteral("/feed.json")), options(1000));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "update-test: timed out\n");
}

TEST_F(SelfTestInProcess, AnUpdaterThatCannotStartSaysWhyInOneLine)
{
    const auto [status, out] = run(QStringLiteral("http://example.org/feed.json"), options());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "update-test: The update feed http://example.org/feed.json is not an https address.\n");
}

TEST_F(UpdateFixture, AScheduledUpdateWaitsInTheMenuWithoutTakingTheFocus)
{
    const auto keys = UpdateSignature::makeKeyPair();
    publish(QStringLiteral("0.2.0"), tar(packageEntries(QStringLiteral("0.2.0"))), keys.secretKey);
    Defaults settings;
    UpdaterSetup s;
    s.feed = server.url(QStringLiteral("/feed.json"));
    s.publicKey = keys.publicKey;
    s.currentVersion = QStringLiteral("0.1.0");
    s.installPrefix = prefix.path();
    s.settings = &settings;
    s.loopbackHttp = true;
    Updates& updates = Updates::shared();
    // The shared object must not have a controller yet, so no other test in the same process may
    // start one before this.
    ASSERT_FALSE(updates.controller());
    updates.startController(s);
    ASSERT_TRUE(updates.controller());
    // The user works in another program.
    updates.driver()->immediateFocus = [] { return false; };

    updates.controller()->checkForUpdatesInBackground();
    // The check is asynchronous. Waiting this way keeps the event loop turning, so server and
    // updater can both progress, and it returns as soon as the condition holds; 20000 ms is just
    // the ceiling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.waiting.has_value(); }, 20000));
    EXPECT_EQ(*updates.waiting, QStringLiteral("0.2"));
    EXPECT_FALSE(updates.driver()->showing());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("bin/velmora"))), QByteArray("old program"));

    // The menu is built from a plain state value, filled here by hand from the updater, so no
    // status item or visible menu is needed.
    MenuState state;
    state.waitingUpdate = updates.waiting;
    state.hasUpdater = true;
    state.canCheckForUpdates = updates.canCheckForUpdates();
    EXPECT_TRUE(state.canCheckForUpdates);
    const MenuItems menu = buildStatusMenu(state);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().title, QStringLiteral("Update to Velmora 0.2…"));
    // The waiting entry uses the same action as an ordinary check; choosing it leads to the
    // checkNow() call below.
    EXPECT_EQ(menu.front().action, MenuAction::checkForUpdates);

    // The user attends to it: the update shows and leaves the menu.
    updates.checkNow();
    // Checking was possible while the update waited, but is blocked as soon as checkNow() returns,
    // before the update is on screen.
    EXPECT_FALSE(updates.canCheckForUpdates());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.driver()->showing(); }, 20000));
    EXPECT_FALSE(updates.waiting);
    EXPECT_FALSE(updates.driver()->holding());
}

// ---------------------------------------------------------------- the program's test builds

namespace {

// The status of -1 stands for a program that crashed or had to be killed, and can't be confused
// with the statuses 0 to 3 that the tests expect.
struct Outcome {
    int status = -1;
    QByteArray out;
};

class SelfTestProgram : public UpdateFixture {
protected:
    void SetUp() override
    {
        // The base version must run first: it creates the bin folder and the marker file that this
        // setup builds on.
        UpdateFixture::SetUp();
        // The old test build, installed.
        QFile::remove(prefix.filePath(QStringLiteral("bin/velmora")));
        // QFile::copy does not overwrite, so the copy would fail if the placeholder program from
        // the base fixture were still there.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_UPDATE_OLD), prefix.filePath(QStringLiteral("bin/velmora"))));
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        secretKey = readFile(QStringLiteral(VELMORA_UPDATE_SECRET));
        // A missing key file is caught here as well, since readFile would return the 9 bytes of
        // "<missing>".
        ASSERT_EQ(secretKey.size(), 64);
    }

    // Runs a program with VELMORA_UPDATE_TEST, serving the feed meanwhile.
    Outcome run(const QString& program, const QString& feedUrl, const QString& deadline = {}, const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables point into a temporary folder, so the program reads and writes its
        // settings there, and a test can inspect them afterwards.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("VELMORA_UPDATE_TEST"), feedUrl);
        env.remove(QStringLiteral("DISPLAY"));  // headless
        if (!deadline.isEmpty())
            env.insert(QStringLiteral("VELMORA_UPDATE_TEST_DEADLINE"), deadline);
        QProcess process;
        process.setProcessEnvironment(env);
        // The feed is served from this process, so its event loop must run while the program does.
        // A blocking waitForFinished() would leave the program's requests unanswered.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when run() returns is
        // dropped along with the loop.
        QTimer::singleShot(150000, &loop, &QEventLoop::quit);
        process.start(program, args);
        loop.exec();
        Outcome o;
        // Still running here means that the 150000 ms timer ended the loop. The program is killed
        // and waited for before the QProcess goes away, and the default status of -1 is returned.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return o;
        }
        // An exit code has meaning only after a normal exit, so a crash is mapped to -1.
        o.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        o.out = process.readAllStandardOutput();
        return o;
    }

    QString installed() const { return prefix.filePath(QStringLiteral("bin/velmora")); }

    QTemporaryDir home;
    QByteArray secretKey;
};

} // namespace

TEST_F(SelfTestProgram, NoNewerVersion)
{
    publish(QStringLiteral("0.1.0"), tar(packageEntries(QStringLiteral("0.1.0"))), secretKey);
    const Outcome o = run(installed(), server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, QByteArray("update-test: no update\n"));
    // The self-test's settings never reach the user's.
    const QJsonObject stored = QJsonDocument::fromJson(readFile(home.filePath(QStringLiteral("config/velmora/defaults.json")))).object();
    // The check also passes when no settings file was written: "<missing>" is not JSON, so the
    // object is empty and there are no keys to go through.
    for (const QString& key : stored.keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("updates."))) << key.toStdString();
}

TEST_F(SelfTestProgram, RefusesABadSignatureAndAPackageOfAnotherVersion)
{
    const auto stranger = UpdateSignature::makeKeyPair();
    const QByteArray package = tar(packageEntries(QStringLiteral("0.2.0")));
    publish(QStringLiteral("0.2.0"), package, stranger.secretKey);
    Outcome o = run(installed(), server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, QByteArray("update-test: found 0.2 (0.2.0)\nupdate-test: aborted: The update's signature is not valid.\n"));

    publish(QStringLiteral("0.9.0"), package, secretKey);
    o = run(installed(), server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(o.status, 1);
    // Only the end is compared, because a line about the found version comes before it.
    EXPECT_TRUE(o.out.endsWith("update-test: aborted: The update package is version 0.2.0, not the announced 0.9.0.\n")) << o.out.constData();
    EXPECT_EQ(readFile(installed()), readFile(QStringLiteral(VELMORA_UPDATE_OLD)));
}

TEST_F(SelfTestProgram, AStalledServerEndsAtTheDeadline)
{
    server.stall(QStringLiteral("/feed.json"));
    const Outcome o = run(installed(), server.url(QStringLiteral("/feed.json")), QStringLiteral("2"));
    EXPECT_EQ(o.status, 3);
    // There is no "found" line, because the feed itself never arrived.
    EXPECT_EQ(o.out, QByteArray("update-test: timed out\n"));
}

TEST_F(SelfTestProgram, InstallsANewerBuildThatThenRuns)
{
    const QByteArray newProgram = readFile(QStringLiteral(VELMORA_UPDATE_NEW));
    // The real new build takes the place of the default script in the package, so that the result
    // can be run afterwards.
    auto entries = packageEntries(QStringLiteral("0.2.0"), newProgram);
    publish(QStringLiteral("0.2.0"), tar(entries), secretKey);
    const Outcome o = run(installed(), server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, QByteArray("update-test: found 0.2 (0.2.0)\nupdate-test: downloaded and verified, installing\nupdate-test: quitting\n"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole executables.
    EXPECT_TRUE(readFile(installed()) == newProgram);
    // The marker shows that the package's data files were replaced too, not just the program.
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("share/velmora/marker"))), QByteArray("new data\n"));

    // The replaced program runs and is the new version: the same feed has nothing newer for it.
    const Outcome again = run(installed(), server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.out, QByteArray("update-test: no update\n"));
}

TEST_F(SelfTestProgram, NeverUpdatesAProgramThatIsNotInstalled)
{
    // The update is newer and properly signed, so the program's location is the one thing left to
    // refuse.
    publish(QStringLiteral("0.2.0"), tar(packageEntries(QStringLiteral("0.2.0"))), secretKey);
    // A build-folder program, with a developer option that must not run.
    const Outcome o = run(QStringLiteral(VELMORA_UPDATE_OLD), server.url(QStringLiteral("/feed.json")), {}, {QStringLiteral("--bench")});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.startsWith("update-test: Velmora is not installed")) << o.out.constData();
    // A single line means that neither the update nor the developer option printed anything more.
    EXPECT_EQ(o.out.count('\n'), 1);
}
