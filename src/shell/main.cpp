#include "platform/App.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/InstanceDoor.h"
#include "platform/Log.h"
#include "platform/Memory.h"
#include "platform/x11/DisplayCheck.h"
#include "shell/AppDelegate.h"
#include "shell/Entry.h"
#include "shell/Migration.h"
#include "shell/UpdateTest.h"
#include "shell/Updates.h"

#include <QApplication>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    Memory::mapLargeBlocks();

    // Read the raw arguments before any Qt application object exists: Qt strips some
    // options, and the audio jobs need no display.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Answered before anything is read or written, with or without a display.
    switch (Entry::findAnswer(args)) {
    case Entry::Answer::help:
        std::fputs(Entry::usage().toUtf8().constData(), stdout);
        return 0;
    case Entry::Answer::version:
        std::printf("%s\n", Entry::versionLine().toUtf8().constData());
        return 0;
    case Entry::Answer::none:
        break;
    }

    {
        const auto prototype = Defaults::readOnly(Defaults::prototypePath());
        Migration::run(Defaults::standard(), prototype.get(), Bundle::identifier(), Bundle::prototypeIdentifier());
    }

    // The headless update self-test ends the process itself.
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_TEST"))
        UpdateTest::run(qEnvironmentVariable("VELMORA_UPDATE_TEST"));

    const DevJob job = Entry::findDevJob(args);
    if (job.kind != DevJob::Kind::none)
        return Entry::runDevJob(job, args, argc, argv);

    // A mistyped option is said, and the program starts as it would without it.
    for (const QString& unknown : Entry::unknownOptions(args))
        std::fprintf(stderr, "velmora: unknown option %s (velmora --help lists the options)\n",
                     unknown.toLocal8Bit().constData());

    QString why;
    // Asked before the toolkit, which aborts the process when the display does not answer.
    if (!DisplayCheck::answers(&why)) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }
    // Velmora speaks X11; under a Wayland session it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // One normal instance per user. A second start says so and leaves; the one request it can
    // hand to the running instance is to open the welcome tour there.
    const QString lockPath = App::defaultLockPath();
    const QString doorPath = InstanceDoor::socketPath(lockPath);
    const auto lock = App::acquireSingleInstance(lockPath);
    if (!lock) {
        if (!args.contains(QStringLiteral("--show-welcome"))) {
            std::fprintf(stderr, "Velmora is already running.\n");
            return 0;
        }
        QCoreApplication core(argc, argv);
        QString why;
        if (!InstanceDoor::askToShowWelcome(doorPath, &why, 20000)) {
            std::fprintf(stderr, "Velmora is already running, but it did not take --show-welcome: %s\n",
                         why.toUtf8().constData());
            return 1;
        }
        std::fprintf(stderr, "Velmora is already running: the welcome tour opens in it.\n");
        return 0;
    }

    QApplication app(argc, argv);
    DisplayCheck::release();
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setDesktopFileName(Bundle::identifier());
    // An accessory program: it has no main window, and closing one of its windows never quits it.
    app.setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    App::onTerminationSignal(&delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    // Later starts are answered once launching is through.
    std::unique_ptr<QLocalServer> door;
    QTimer::singleShot(0, &delegate, [&delegate, &door, &doorPath] {
        delegate.applicationDidFinishLaunching();
        door = InstanceDoor::open(doorPath, &delegate, [&delegate] { delegate.showWelcome(); });
        if (!door)
            Log::error(QStringLiteral("Velmora: a later start cannot reach this one (no socket at %1)").arg(doorPath));
    });

    app.exec();
    Defaults::standard().sync();
    // Restarting into an installed update: the new program starts once this one has let go
    // of the one-instance lock.
    if (const QString program = Updates::shared().relaunchAfterQuit(); !program.isEmpty()) {
        // The socket goes first: closing it removes the name the new program will listen on.
        door.reset();
        lock->unlock();
        QProcess::startDetached(program, {});
    }
    return 0;
}
