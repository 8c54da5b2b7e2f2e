// The updater against a feed on the loopback address: checks, refusals, automatic and
// attended installs, and what it tells its delegate and its user driver.
#include "platform/Defaults.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/Updater.h"
#include "support/UpdateTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace UpdateTestSupport;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "velmora_updates_tests";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Recorder : UpdaterDelegate, UserDriver {
    std::vector<std::string> events;
    bool takeInstall = true;    // the delegate handles an automatic install (installs at once)
    bool answerInstall = true;  // the user's answer to a found update

    void add(const QString& e) { events.push_back(e.toStdString()); }
    void didFindValidUpdate(const UpdateItem& item) override { add(QStringLiteral("found ") + item.displayVersion); }
    void didNotFindUpdate() override { add(QStringLiteral("no update")); }
    bool willInstallOnQuit(const UpdateItem&, const std::function<void()>& installNow) override
    {
        add(QStringLiteral("install on quit"));
        if (takeInstall)
            installNow();
        return takeInstall;
    }
    void didAbort(const QString& error) override { add(QStringLiteral("aborted: ") + error); }
    void didFinishUpdateCycle() override { add(QStringLiteral("cycle ends")); }

    void showUpdateFound(const UpdateItem& item, bool userInitiated, std::function<void(bool)> reply) override
    {
        add(QStringLiteral("show %1%2").arg(item.version, userInitiated ? QStringLiteral(" asked") : QString()));
        reply(answerInstall);
    }
    void showUpToDate() override { add(QStringLiteral("show up to date")); }
    void showError(const QString&) override { add(QStringLiteral("show error")); }
    void showInstalled(const UpdateItem&, bool mayRelaunch, std::function<void(bool)>) override
    {
        add(mayRelaunch ? QStringLiteral("show installed, restart") : QStringLiteral("show installed"));
    }
    void dismiss() override {}

    bool has(const std::string& prefix) const
    {
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
};

// The application exists before the fixture's server does.
struct AppFirst {
    AppFirst() { app(); }
};

class UpdaterTest : public ::testing::Test, private AppFirst {
protected:
    void SetUp() override
    {
        QDir().mkpath(prefix.filePath(QStringLiteral("bin")));
        QDir().mkpath(prefix.filePath(QStringLiteral("share/velmora")));
        QFile program(prefix.filePath(QStringLiteral("bin/velmora")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("old program");
        program.close();
        QFile marker(prefix.filePath(QStringLiteral("share/velmora/marker")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("old data\n");
    }

    UpdaterSetup setup()
    {
        UpdaterSetup s;
        s.feed = server.url(QStringLiteral("/feed.json"));
        s.publicKey = keys.publicKey;
        s.currentVersion = QStringLiteral("0.1.0");
        s.installPrefix = prefix.path();
        s.settings = &settings;
        s.loopbackHttp = true;
        s.transferTimeoutMs = 0;
        return s;
    }

    // Serves a package and a feed that announces it.
    void publish(const QString& advertised, const QByteArray& package, QByteArray signature = {})
    {
        if (signature.isEmpty())
            signature = UpdateSignature::sign(package, keys.secretKey);
        server.serve(QStringLiteral("/velmora.tar.gz"), package);
        server.serve(QStringLiteral("/feed.json"),
                     feed(advertised, server.url(QStringLiteral("/velmora.tar.gz")), package.size(), signature, advertised + QStringLiteral(" beta")));
    }

    void waitForCycle(Recorder& r)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.has("cycle ends"); }, 20000));
    }

    bool untouched() const
    {
        return readFile(prefix.filePath(QStringLiteral("bin/velmora"))) == "old program" &&
               readFile(prefix.filePath(QStringLiteral("share/velmora/marker"))) == "old data\n" &&
               QDir(prefix.filePath(QStringLiteral("share"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList{QStringLiteral("velmora")};
    }

    QTemporaryDir prefix;
    Defaults settings;
    LoopbackServer server;
    UpdateSignature::KeyPair keys = UpdateSignature::makeKeyPair();
};

} // namespace

TEST_F(UpdaterTest, StartRefusesWhatCannotBeUpdatedSafely)
{
    struct Case {
        const char* what;
        std::function<void(UpdaterSetup&)> change;
    };
    const std::vector<Case> cases{
        {"plain http outside tests", [](UpdaterSetup& s) { s.loopbackHttp = false; }},
        {"no key", [](UpdaterSetup& s) { s.publicKey.clear(); }},
        {"no feed", [](UpdaterSetup& s) { s.feed.clear(); }},
        {"not installed", [](UpdaterSetup& s) { s.installPrefix.clear(); }},
        {"bad version", [](UpdaterSetup& s) { s.currentVersion = QStringLiteral("dev"); }},
    };
    for (const Case& c : cases) {
        UpdaterSetup s = setup();
        c.change(s);
        Updater updater(s, nullptr, nullptr);
        QString why;
        EXPECT_FALSE(updater.start(&why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        EXPECT_FALSE(updater.canCheckForUpdates()) << c.what;
    }
}

TEST_F(UpdaterTest, NothingNewerMeansNoUpdate)
{
    for (const char* version : {"0.1.0", "0.0.9"}) {
        Recorder r;
        publish(QString::fromLatin1(version), tar(packageEntries(QString::fromLatin1(version))));
        Updater updater(setup(), &r, &r);
        ASSERT_TRUE(updater.start(nullptr));
        updater.checkForUpdates();
        waitForCycle(r);
        EXPECT_EQ(r.events, (std::vector<std::string>{"no update", "show up to date", "cycle ends"})) << version;
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
    EXPECT_TRUE(untouched());
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheProgramAlone)
{
    const QByteArray good = gzip(tar(packageEntries(QStringLiteral("0.2.0"))));
    struct Case {
        const char* what;
        QString advertised;
        QByteArray package;
        QByteArray signature;
        const char* reason;
    };
    const auto other = UpdateSignature::makeKeyPair();
    auto withLink = packageEntries(QStringLiteral("0.2.0"));
    withLink.push_back({QStringLiteral("share/velmora/home"), {}, '2', 0777, QStringLiteral("/home")});
    const std::vector<Case> cases{
        {"signed by another key", QStringLiteral("0.2.0"), good, UpdateSignature::sign(good, other.secretKey), "signature"},
        {"not the advertised version", QStringLiteral("0.3.0"), good, {}, "not the announced"},
        {"a link inside", QStringLiteral("0.2.0"), tar(withLink), {}, "link"},
    };
    for (const Case& c : cases) {
        Recorder r;
        publish(c.advertised, c.package, c.signature);
        Updater updater(setup(), &r, &r);
        ASSERT_TRUE(updater.start(nullptr));
        updater.checkForUpdatesInBackground();
        waitForCycle(r);
        ASSERT_TRUE(r.has("aborted: ")) << c.what;
        const auto aborted = std::find_if(r.events.begin(), r.events.end(), [](const std::string& e) { return e.rfind("aborted", 0) == 0; });
        EXPECT_NE(aborted->find(c.reason), std::string::npos) << *aborted;
        EXPECT_TRUE(untouched()) << c.what;
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
}

TEST_F(UpdaterTest, APackageOfAnotherSizeIsRefused)
{
    Recorder r;
    const QByteArray package = tar(packageEntries(QStringLiteral("0.2.0")));
    publish(QStringLiteral("0.2.0"), package);
    server.serve(QStringLiteral("/velmora.tar.gz"), package + QByteArray(512, '\0'));
    Updater updater(setup(), &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdatesInBackground();
    waitForCycle(r);
    EXPECT_TRUE(r.has("aborted: The update is larger than announced")) << r.events.front() << " / " << r.events[1];
    EXPECT_TRUE(untouched());
}

TEST_F(UpdaterTest, AutomaticUpdateInstallsThroughTheDelegate)
{
    settings.setBool(QStringLiteral("updates.automaticInstall"), true);
    Recorder r;
    publish(QStringLiteral("0.2.0"), gzip(tar(packageEntries(QStringLiteral("0.2.0")))));
    Updater updater(setup(), &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdatesInBackground();
    EXPECT_FALSE(updater.canCheckForUpdates());
    waitForCycle(r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"found 0.2.0 beta", "install on quit", "cycle ends"}));
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("bin/velmora"))), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("share/velmora/marker"))), QByteArray("new data\n"));
    // Installed: nothing more to check until the new program runs.
    EXPECT_FALSE(updater.canCheckForUpdates());
}

TEST_F(UpdaterTest, AutomaticUpdateLeftToTheQuit)
{
    settings.setBool(QStringLiteral("updates.automaticInstall"), true);
    Recorder r;
    r.takeInstall = false;
    publish(QStringLiteral("0.2.0"), tar(packageEntries(QStringLiteral("0.2.0"))));
    Updater updater(setup(), &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdatesInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.has("install on quit"); }, 20000));
    EXPECT_TRUE(readFile(prefix.filePath(QStringLiteral("bin/velmora"))) == "old program");
    updater.installPendingOnQuit();
    EXPECT_TRUE(r.has("cycle ends"));
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("share/velmora/marker"))), QByteArray("new data\n"));
}

TEST_F(UpdaterTest, AttendedUpdateAsksTheUserFirst)
{
    for (const bool install : {false, true}) {
        Recorder r;
        r.answerInstall = install;
        publish(QStringLiteral("0.2.0"), tar(packageEntries(QStringLiteral("0.2.0"))));
        UpdaterSetup s = setup();
        s.relaunch = [](const QString&) {};
        Updater updater(s, &r, &r);
        ASSERT_TRUE(updater.start(nullptr));
        updater.checkForUpdates();
        waitForCycle(r);
        if (install)
            EXPECT_EQ(r.events, (std::vector<std::string>{"found 0.2.0 beta", "show 0.2.0 asked", "show installed, restart", "cycle ends"}));
        else {
            EXPECT_EQ(r.events, (std::vector<std::string>{"found 0.2.0 beta", "show 0.2.0 asked", "cycle ends"}));
            EXPECT_TRUE(untouched());
        }
    }
    EXPECT_EQ(readFile(prefix.filePath(QStringLiteral("bin/velmora"))), QByteArray("#!/bin/sh\necho new\n"));
}

TEST_F(UpdaterTest, ScheduledChecksOnlyWhenSwitchedOnAndDue)
{
    Recorder r;
    publish(QStringLiteral("0.1.0"), tar(packageEntries(QStringLiteral("0.1.0"))));
    UpdaterSetup s = setup();
    s.firstScheduledCheckMs = 50;
    Updater updater(s, &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    QTest::qWait(300);
    EXPECT_EQ(server.requests(), 0);  // off until the user switches it on

    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(settings.boolValue(QStringLiteral("updates.automaticChecks")), std::optional<bool>(true));
    waitForCycle(r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"no update", "cycle ends"}));  // unasked: no "up to date" dialog
    EXPECT_EQ(server.requests(), 1);
    // Checked just now: the next one is a day away.
    QTest::qWait(300);
    EXPECT_EQ(server.requests(), 1);
}

namespace {

// The most memory the process has held so far, in bytes (Linux).
qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

std::string abortOf(const Recorder& r)
{
    const auto aborted = std::find_if(r.events.begin(), r.events.end(), [](const std::string& e) { return e.rfind("aborted: ", 0) == 0; });
    return aborted == r.events.end() ? std::string("(no abort)") : *aborted;
}

} // namespace

// A feed sent a byte at a time keeps no check open for ever: the user hears why it ended.
TEST_F(UpdaterTest, ADrippingFeedEndsByItsDeadline)
{
    Recorder r;
    server.drip(QStringLiteral("/feed.json"), 50);
    UpdaterSetup s = setup();
    s.feedDeadlineMs = 600;
    Updater updater(s, &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdates();
    waitForCycle(r);
    EXPECT_EQ(abortOf(r), "aborted: The update feed did not arrive within 0.6 seconds.");
    EXPECT_TRUE(r.has("show error"));
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(untouched());
}

// A package without end is written to the staging folder only up to its announced
// length, then refused; memory does not grow with it, and nothing stays behind.
TEST_F(UpdaterTest, AnEndlessPackageStopsAtItsAnnouncedLength)
{
    constexpr qint64 announced = 16 << 20;
    Recorder r;
    server.serve(QStringLiteral("/feed.json"),
                 feed(QStringLiteral("0.2.0"), server.url(QStringLiteral("/velmora.tar.gz")), announced, QByteArray(64, 'a')));
    server.endless(QStringLiteral("/velmora.tar.gz"));
    UpdaterSetup s = setup();
    s.maxPackageBytes = announced;
    const qint64 before = peakMemory();
    Updater updater(s, &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdates();
    waitForCycle(r);
    EXPECT_EQ(abortOf(r), "aborted: The update is larger than announced.");
    EXPECT_TRUE(r.has("show error"));
    // The reader stops: the server got rid of little more than the announced length.
    EXPECT_GE(server.bodyBytesSent(), announced);
    EXPECT_LT(server.bodyBytesSent(), announced + (8 << 20));
    ASSERT_GT(before, 0);
    EXPECT_LT(peakMemory() - before, announced / 2) << "the package is not held in memory";
    EXPECT_TRUE(untouched());
}

// A feed announcing a package larger than any is refused before the package is asked for.
TEST_F(UpdaterTest, APackageLargerThanAnyIsNotFetched)
{
    Recorder r;
    server.serve(QStringLiteral("/feed.json"), feed(QStringLiteral("0.2.0"), server.url(QStringLiteral("/velmora.tar.gz")),
                                                    qint64(1e12), QByteArray(64, 'a')));
    Updater updater(setup(), &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdates();
    waitForCycle(r);
    EXPECT_EQ(abortOf(r), "aborted: The update 0.2.0 announces 1000000000000 bytes, more than a package may hold (256 MB).");
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(untouched());
}

// Each failure says what happened: a feed announces no size, an address that is no
// address is not a missing one.
TEST_F(UpdaterTest, MessagesSayWhatHappened)
{
    Recorder r;
    server.serve(QStringLiteral("/feed.json"), QByteArray(2 << 20, ' '));
    Updater updater(setup(), &r, &r);
    ASSERT_TRUE(updater.start(nullptr));
    updater.checkForUpdates();
    waitForCycle(r);
    EXPECT_EQ(abortOf(r), "aborted: The update feed is larger than 1024 KB, more than any feed holds.");

    struct Case {
        QString feed;
        const char* why;
    };
    const Case cases[] = {
        {QString(), "No update feed is set."},
        {QStringLiteral("http://[::1"), "The update feed address \"http://[::1\" is not a valid address."},
        {QStringLiteral("feed.json"), "The update feed address \"feed.json\" is not a valid address."},
        {QStringLiteral("https:///feed.json"), "The update feed address \"https:///feed.json\" is not a valid address."},
    };
    for (const Case& c : cases) {
        UpdaterSetup s = setup();
        s.feed = c.feed;
        Updater refused(s, nullptr, nullptr);
        QString why;
        EXPECT_FALSE(refused.start(&why));
        EXPECT_EQ(why.toStdString(), c.why);
    }
}
