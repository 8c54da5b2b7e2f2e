#include "platform/App.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "shell/AppDelegate.h"
#include "shell/Entry.h"
#include "shell/Migration.h"
#include "shell/UpdateTest.h"
#include "shell/Updates.h"

#include <QApplication>
#include <QLockFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Read the raw arguments before any Qt application object exists: Qt strips some
    // options, and the audio jobs need no display.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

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

    QString why;
    if (!App::hasDisplay(&why)) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }
    // Velmora speaks X11; under a Wayland session it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // One normal instance per user; a second start leaves quietly.
    const auto lock = App::acquireSingleInstance();
    if (!lock)
        return 0;

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setDesktopFileName(Bundle::identifier());
    // An accessory program: it has no main window, and closing one of its windows never quits it.
    app.setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    App::onTerminationSignal(&delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.terminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

    app.exec();
    Defaults::standard().sync();
    // Restarting into an installed update: the new program starts once this one has let go
    // of the one-instance lock.
    if (const QString program = Updates::shared().relaunchAfterQuit(); !program.isEmpty()) {
        lock->unlock();
        QProcess::startDetached(program, {});
    }
    return 0;
}
