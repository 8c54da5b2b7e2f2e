#include "shell/UpdateTest.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/updates/StandardUserDriver.h"
#include "shell/SettingsKeys.h"
#include "shell/Updates.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace UpdateTest {

void Delegate::didFindValidUpdate(const UpdateItem& item)
{
    print(QStringLiteral("found %1 (%2)").arg(item.displayVersion, item.version));
}

void Delegate::didNotFindUpdate()
{
    print(QStringLiteral("no update"));
    finish(2);
}

bool Delegate::willInstallOnQuit(const UpdateItem&, const std::function<void()>& installNow)
{
    print(QStringLiteral("downloaded and verified, installing"));
    installNow();  // a failed install aborts: the test ends with status 1 there
    if (installed)
        installed();
    return true;
}

void Delegate::didAbort(const QString& error)
{
    print(QStringLiteral("aborted: ") + error);
    finish(1);
}

int run(const QString& feed, const Options& options)
{
    // The updater needs an event loop, not a display.
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    // A settings scope of its own: the automatic checks and installs it switches on never
    // reach the user's settings.
    Defaults scope;
    scope.setBool(SettingsKeys::updateLaunchedBefore, true);
    scope.setBool(SettingsKeys::updateAutomaticChecks, true);
    scope.setBool(SettingsKeys::updateAutomaticInstall, true);

    QEventLoop loop;
    bool done = false;
    int status = 0;
    // Nothing more is said once the outcome is known (the updater's last calls as it goes).
    auto print = [&done](const QString& line) {
        if (done)
            return;
        std::printf("update-test: %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    auto finish = [&](int code) {
        if (done)
            return;
        done = true;
        status = code;
        loop.exit(code);
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        print(QStringLiteral("timed out"));
        finish(3);
    });

    Delegate delegate(feed);
    delegate.print = print;
    delegate.finish = finish;
    delegate.installed = [&] {
        if (done)
            return;
        // Installed: that is the outcome, whatever the clock says now.
        deadline.stop();
        QTimer::singleShot(options.quitDelayMs, &loop, [&] {
            print(QStringLiteral("quitting"));
            finish(0);
        });
    };

    UpdaterSetup setup = options.setup ? *options.setup : Updates::programSetup(scope);
    setup.settings = &scope;
    setup.transferTimeoutMs = 0;  // the deadline alone bounds the wait
    StandardUserDriver driver(setup.currentVersion, nullptr);
    Updater updater(std::move(setup), &delegate, &driver);

    QString why;
    if (!updater.start(&why)) {
        print(why);
        return 1;
    }
    updater.checkForUpdatesInBackground();
    deadline.start(options.deadlineMs);
    if (!done)
        loop.exec();
    return status;
}

void run(const QString& feed)
{
    Options options;
    // Test builds of the program take a shorter deadline from the environment.
    if (Bundle::updateTestBuild()) {
        bool ok = false;
        const double seconds = qEnvironmentVariable("VELMORA_UPDATE_TEST_DEADLINE").toDouble(&ok);
        if (ok && seconds > 0 && seconds <= 120)
            options.deadlineMs = int(seconds * 1000);
    }
    const int status = run(feed, options);
    std::fflush(stdout);
    std::exit(status);
}

} // namespace UpdateTest
