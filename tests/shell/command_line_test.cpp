// The command line as a user meets it: the velmora executable run with a fresh home, its exit
// status and the first line it says.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// A display number no X server answers at: neither its socket nor its lock file exists.
QString freeDisplay()
{
    for (int n = 640; n < 1000; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return {};
}

QByteArray firstLine(const QByteArray& text) { return text.left(text.indexOf('\n')); }

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

enum class Display { none, unanswered, waylandOnly };
enum class Stream { out, err };

struct Case {
    const char* name;
    QStringList args;
    Display display;
    int status;
    Stream stream;
    QByteArray firstLine;   // the line starts with this
    QByteArray alsoSays = {}; // and the stream holds this somewhere
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        display = freeDisplay();
        ASSERT_FALSE(display.isEmpty());
    }

    QProcessEnvironment environment(Display kind) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                                 "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMORA_UPDATE_TEST"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("TOLVEK_NO_AUDIO"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
        if (kind == Display::unanswered)
            env.insert(QStringLiteral("DISPLAY"), display);
        if (kind == Display::waylandOnly)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-9"));
        return env;
    }

    QString runtime() const { return home.filePath(QStringLiteral("run")); }

    void check(const Case& c)
    {
        SCOPED_TRACE(c.name);
        QDir().mkpath(home.filePath(QStringLiteral("home")));
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess process;
        process.setProcessEnvironment(environment(c.display));
        process.setWorkingDirectory(home.path());
        process.start(QStringLiteral(VELMORA_BINARY), c.args);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Each case ends by itself long before this; generous for a loaded machine.
        ASSERT_TRUE(process.waitForFinished(60000)) << "still running";
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        const QByteArray& said = c.stream == Stream::out ? out : err;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.constData();
        EXPECT_EQ(process.exitCode(), c.status) << err.constData();
        EXPECT_TRUE(firstLine(said).startsWith(c.firstLine))
            << "first line: " << firstLine(said).constData() << "\nstdout: " << out.constData()
            << "\nstderr: " << err.constData();
        if (!c.alsoSays.isEmpty()) {
            EXPECT_TRUE(said.contains(c.alsoSays)) << said.constData();
        }
    }

    QTemporaryDir home;
    QString display;
};

} // namespace

TEST_F(CommandLine, HelpAndVersionAnswerAndWriteNothing)
{
    const QByteArray usage = "Usage: velmora [--show-welcome]";
    const Case cases[] = {
        {"help", {QStringLiteral("--help")}, Display::none, 0, Stream::out, usage, "VELMORA_UPDATE_TEST=URL"},
        {"short help", {QStringLiteral("-h")}, Display::none, 0, Stream::out, usage},
        // Neither opens the display: one that does not answer changes nothing.
        {"help with a display", {QStringLiteral("--help")}, Display::unanswered, 0, Stream::out, usage},
        {"help after a developer option", {QStringLiteral("--bench"), QStringLiteral("--help")}, Display::unanswered,
         0, Stream::out, usage},
        {"version", {QStringLiteral("--version")}, Display::none, 0, Stream::out, "Velmora 0."},
        {"version with a display", {QStringLiteral("--version")}, Display::unanswered, 0, Stream::out, "Velmora 0."},
    };
    for (const Case& c : cases)
        check(c);
    // No settings file, no lock, nothing at all.
    EXPECT_EQ(filesBelow(home.path()), QStringList());
}

TEST_F(CommandLine, UnknownOptionsAreSaidAndTheProgramStartsAsBefore)
{
    // The start goes on to look for a display, and says it found none.
    const Case cases[] = {
        {"unknown option", {QStringLiteral("--no-such-option")}, Display::none, 1, Stream::err,
         "velmora: unknown option --no-such-option", "needs an X11 desktop session"},
        {"with the tour", {QStringLiteral("--show-welcome"), QStringLiteral("-x")}, Display::none, 1, Stream::err,
         "velmora: unknown option -x", "needs an X11 desktop session"},
    };
    for (const Case& c : cases)
        check(c);
}

// A display that does not answer ends every start that needs one with the program's own line
// (not the toolkit's abort), naming that display.
TEST_F(CommandLine, ADisplayThatDoesNotAnswerIsNamedAndEveryStartEndsWithStatusOne)
{
    const QByteArray line = "Velmora needs an X11 desktop session, but the X display " + display.toUtf8()
                            + " did not answer";
    const QString out = home.filePath(QStringLiteral("out"));
    const Case cases[] = {
        {"normal start", {}, Display::unanswered, 1, Stream::err, line, "Start it from your desktop session."},
        {"with the tour", {QStringLiteral("--show-welcome")}, Display::unanswered, 1, Stream::err, line},
        {"unknown option first", {QStringLiteral("--nope")}, Display::unanswered, 1, Stream::err,
         "velmora: unknown option --nope", line},
        {"bench", {QStringLiteral("--bench")}, Display::unanswered, 1, Stream::err, line},
        {"render test", {QStringLiteral("--render-test"), out}, Display::unanswered, 1, Stream::err, line},
        {"lofi test", {QStringLiteral("--lofi-test"), out, QStringLiteral("study")}, Display::unanswered, 1,
         Stream::err, line},
        {"fire test", {QStringLiteral("--fire-test"), out}, Display::unanswered, 1, Stream::err, line},
        {"surface listing", {QStringLiteral("--list-surfaces")}, Display::unanswered, 1, Stream::err, line},
        // Under Wayland without XWayland: how Velmora runs there.
        {"wayland only", {}, Display::waylandOnly, 1, Stream::err,
         "Velmora needs an X11 desktop session, but no display was found (DISPLAY is not set). Under Wayland "
         "(WAYLAND_DISPLAY=wayland-9) Velmora runs through XWayland: turn XWayland on"},
        {"wayland only, a developer mode", {QStringLiteral("--bench")}, Display::waylandOnly, 1, Stream::err,
         "Velmora needs an X11 desktop session, but no display was found (DISPLAY is not set). Under Wayland"},
    };
    for (const Case& c : cases)
        check(c);
}

// The modes that draw without a display go on without one.
TEST_F(CommandLine, ModesThatNeedNoDisplayRunWithADisplayThatDoesNotAnswer)
{
    const Case cases[] = {
        {"sound test", {QStringLiteral("--sound-test"), QStringLiteral("vinyl")}, Display::unanswered, 0, Stream::out,
         "vinyl         rms "},
        {"render test usage", {QStringLiteral("--render-test")}, Display::unanswered, 0, Stream::out,
         "usage: Velmora --render-test <outdir> [background]"},
    };
    for (const Case& c : cases)
        check(c);
}

// A developer mode whose output cannot be written says what and ends with status 1, before it
// asks for a display or draws anything.
TEST_F(CommandLine, DeveloperModesThatCannotWriteTheirOutputSaySoAndEndWithStatusOne)
{
    // A file where the folder should be, a folder nobody may write into, and a folder no one
    // can make (not even root, who passes by permissions).
    const QString file = home.filePath(QStringLiteral("in-the-way"));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.close();
    const QString locked = home.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString below = locked + QStringLiteral("/out");
    const QString unmakeable = QStringLiteral("/proc/self/velmora-out");

    const auto cannot = [](const char* option, const QString& folder) {
        return QByteArray("velmora: ") + option + " cannot write into " + folder.toUtf8() + ": ";
    };
    const QString wav = home.filePath(QStringLiteral("missing/city.wav"));
    std::vector<Case> cases = {
        {"render welcome, file", {QStringLiteral("--render-welcome"), file}, Display::none, 1, Stream::err,
         cannot("--render-welcome", file) + "a file is in the way"},
        {"render welcome, unmakeable", {QStringLiteral("--render-welcome"), unmakeable}, Display::none, 1,
         Stream::err, cannot("--render-welcome", unmakeable)},
        {"lofi test, under a file", {QStringLiteral("--lofi-test"), file + QStringLiteral("/x"), QStringLiteral("study")},
         Display::unanswered, 1, Stream::err,
         cannot("--lofi-test", file + QStringLiteral("/x")) + "the file " + file.toUtf8() + " is in the way"},
        {"lofi test, unmakeable", {QStringLiteral("--lofi-test"), unmakeable}, Display::unanswered, 1, Stream::err,
         cannot("--lofi-test", unmakeable)},
        {"render test", {QStringLiteral("--render-test"), file}, Display::unanswered, 1, Stream::err,
         cannot("--render-test", file) + "a file is in the way"},
        {"fire test", {QStringLiteral("--fire-test"), unmakeable}, Display::unanswered, 1, Stream::err,
         cannot("--fire-test", unmakeable)},
        {"sound file", {QStringLiteral("--sound-wav"), QStringLiteral("city"), QStringLiteral("1"), wav}, Display::none,
         1, Stream::err, "velmora: --sound-wav could not write " + wav.toUtf8()},
    };
    if (::geteuid() != 0) {
        cases.push_back({"render welcome, no permission", {QStringLiteral("--render-welcome"), below}, Display::none,
                         1, Stream::err, cannot("--render-welcome", below) + "Permission denied"});
        cases.push_back({"lofi test, no permission", {QStringLiteral("--lofi-test"), locked}, Display::unanswered, 1,
                         Stream::err, cannot("--lofi-test", locked) + "Permission denied"});
        cases.push_back({"fire test, no permission", {QStringLiteral("--fire-test"), below}, Display::unanswered, 1,
                         Stream::err, cannot("--fire-test", below) + "Permission denied"});
    }
    for (const Case& c : cases)
        check(c);
    EXPECT_FALSE(QFileInfo::exists(wav));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
