#include "shell/Entry.h"

#include "devmodes/Bench.h"
#include "devmodes/EffectShots.h"
#include "devmodes/FireShots.h"
#include "devmodes/LofiShots.h"
#include "devmodes/OutputFolder.h"
#include "devmodes/SoundLevels.h"
#include "lofiaudio/LofiAudio.h"
#include "platform/Bundle.h"
#include "platform/x11/DisplayCheck.h"
#include "shell/SurfaceListing.h"
#include "welcome/WelcomeRender.h"

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace Entry {

QString filePath(const QString& argument) { return QFileInfo(QDir::current(), argument).absoluteFilePath(); }

std::optional<float> soundSeconds(std::string_view text, QString* why)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool whole = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    if (error == std::errc::result_out_of_range) {
        if (why)
            *why = QStringLiteral("--sound-wav: %1 seconds is out of range").arg(QString::fromUtf8(text.data(), int(text.size())));
        return std::nullopt;
    }
    if (!whole)
        return 60.0f;
    if (!std::isfinite(value) || value < 0 || value > maxSoundSeconds) {
        if (why)
            *why = QStringLiteral("--sound-wav: the seconds must be a number from 0 to %1, not %2")
                       .arg(static_cast<double>(maxSoundSeconds))
                       .arg(QString::fromUtf8(text.data(), int(text.size())));
        return std::nullopt;
    }
    return value;
}

DevJob findDevJob(const QStringList& args)
{
    using K = DevJob::Kind;
    const auto indexOf = [&](const char* option) { return args.indexOf(QLatin1String(option)); };
    const auto has = [&](const char* option) { return indexOf(option) >= 0; };
    DevJob job;

    if (const int i = indexOf("--render-welcome"); i >= 0 && i + 1 < args.size()) {
        job.kind = K::renderWelcome;
        job.path = filePath(args[i + 1]);
        return job;
    }
    if (has("--lofi-test")) {
        job.kind = K::lofiTest;
        LofiTest::options(args, &job.refusal);
        return job;
    }
    if (const int i = indexOf("--sound-wav"); i >= 0 && i + 3 < args.size()) {
        job.kind = K::soundWav;
        job.layer = args[i + 1];
        const QByteArray seconds = args[i + 2].toUtf8();
        if (const auto value = soundSeconds(std::string_view(seconds.constData(), size_t(seconds.size())), &job.refusal))
            job.seconds = *value;
        job.path = filePath(args[i + 3]);
        return job;
    }
    if (has("--sound-test")) {
        job.kind = K::soundTest;
        return job;
    }
    if (has("--render-test")) {
        job.kind = K::renderTest;
        return job;
    }
    if (const int i = indexOf("--fire-test"); i >= 0 && i + 1 < args.size()) {
        job.kind = K::fireTest;
        job.path = filePath(args[i + 1]);
        return job;
    }
    if (has("--bench")) {
        job.kind = K::bench;
        return job;
    }
    if (has("--list-surfaces")) {
        job.kind = K::listSurfaces;
        return job;
    }
    return job;
}

Answer findAnswer(const QStringList& args)
{
    const QStringList words = args.mid(1);
    if (words.contains(QLatin1String("--help")) || words.contains(QLatin1String("-h")))
        return Answer::help;
    if (words.contains(QLatin1String("--version")))
        return Answer::version;
    return Answer::none;
}

QString versionLine() { return QStringLiteral("Velmora ") + Bundle::version(); }

QString usage()
{
    return QStringLiteral(
        "Usage: velmora [--show-welcome]\n"
        "       velmora DEVELOPER-OPTION [ARGUMENTS]\n"
        "       velmora --help | --version\n"
        "\n"
        "A fireplace, painted rooms as wallpaper, weather on the screen and animated lofi\n"
        "scenes for the X11 desktop. One instance runs per user; a later start says so,\n"
        "and hands --show-welcome to the running one.\n"
        "\n"
        "Options:\n"
        "  --show-welcome      open the welcome tour once the program is up\n"
        "  -h, --help          print this help and exit\n"
        "  --version           print the version and exit\n"
        "\n"
        "Developer options (each runs its job and exits; the first in this order wins):\n"
        "  --render-welcome DIR\n"
        "        write each tour page as a PNG file into DIR\n"
        "  --lofi-test DIR [SCENE|all [WARM-UP [WIDTH [FRAMES]]]]\n"
        "        render lofi scenes offscreen to PNG files (all, 6 s, 1920, 1)\n"
        "  --sound-wav LAYER SECONDS FILE\n"
        "        render one synthesised sound layer into a 16-bit stereo 48 kHz WAV file\n"
        "  --sound-test [LAYER]\n"
        "        print the loudness of each synthesised sound layer\n"
        "  --render-test DIR [BACKGROUND]\n"
        "        render every effect to PNG files\n"
        "  --fire-test DIR\n"
        "        render close-ups of room fires to PNG files\n"
        "  --bench\n"
        "        print GPU and CPU milliseconds per frame of every effect\n"
        "  --list-surfaces\n"
        "        print each screen and the snow surfaces found on it\n"
        "\n"
        "Environment:\n"
        "  DISPLAY                    the X display (under Wayland, the XWayland display)\n"
        "  TOLVEK_ROOM_FPS=N          frame rate of the room wallpaper\n"
        "  TOLVEK_OVERLAY_FPS=N       frame rate of the screen overlay\n"
        "  TOLVEK_NO_AUDIO            no sound\n"
        "  TOLVEK_DEBUG               debug messages on stderr and in the system log\n"
        "  VELMORA_DRAW_TIER=full|economical\n"
        "                             draw every surface at this tier\n"
        "  VELMORA_UPDATE_TEST=URL    check the update feed at URL headless, then exit\n"
        "  With --render-test (the first one set runs instead of the default shots):\n"
        "    TOLVEK_SITE_FRAMES=scene,time,count,fps\n"
        "    TOLVEK_SITE_FIRE=scene,count,fps,x,y,w,h\n"
        "    TOLVEK_BURN_TEST=scene,time,file[,fps]\n"
        "    TOLVEK_BURN_VIDEO=scene,time,file,fps,seconds,dropAt\n"
        "    TOLVEK_SNOWBALL_TEST[=blizzard]\n"
        "    TOLVEK_TEST_SCENES=room,...     the rooms of the default shots\n"
        "  With --fire-test:\n"
        "    TOLVEK_FIRE_TEST=room,...       these rooms, whole pictures too\n"
        "    TOLVEK_FIRE_TIME=time           their time of day (night)\n"
        "  With --lofi-test:\n"
        "    LOFI_MASKS                      draw the scenes' masks\n"
        "    LOFI_ONLY=effect,...            draw only these effects\n");
}

QStringList unknownOptions(const QStringList& args)
{
    // Ours, with how many words each one takes after it. The developer options that run
    // with any arguments never reach a normal start.
    struct Known {
        const char* name;
        int words;
    };
    static constexpr Known ours[] = {{"--show-welcome", 0}, {"--render-welcome", 1}, {"--sound-wav", 3},
                                     {"--fire-test", 1},    {"--lofi-test", 0},      {"--sound-test", 0},
                                     {"--render-test", 0},  {"--bench", 0},          {"--list-surfaces", 0}};
    // The toolkit's own, taken with one dash or two, and whether a value follows.
    static constexpr Known toolkit[] = {
        {"platform", 1}, {"platformpluginpath", 1}, {"platformtheme", 1}, {"plugin", 1},  {"qwindowgeometry", 1},
        {"qwindowicon", 1}, {"qwindowtitle", 1}, {"session", 1}, {"display", 1}, {"geometry", 1}, {"title", 1},
        {"icon", 1}, {"name", 1}, {"style", 1}, {"stylesheet", 1}, {"reverse", 0}, {"nograb", 0}, {"dograb", 0},
        {"sync", 0}, {"widgetcount", 0}, {"testability", 0}};

    QStringList unknown;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& word = args[i];
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") || word == QLatin1String("--"))
            continue;
        const auto known = [&]() -> std::optional<int> {
            for (const Known& k : ours)
                if (word == QLatin1String(k.name))
                    return k.words;
            QStringView bare = QStringView(word).mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
            if (bare.startsWith(QLatin1String("qmljsdebugger=")))
                return 0;
            const qsizetype equals = bare.indexOf(QLatin1Char('='));
            const bool inline_ = equals >= 0;
            if (inline_)
                bare = bare.left(equals);
            for (const Known& k : toolkit)
                if (bare == QLatin1String(k.name))
                    return inline_ ? 0 : k.words;
            return std::nullopt;
        }();
        if (!known)
            unknown << word;
        else
            i += *known;
    }
    return unknown;
}

namespace {

// The GPU context needs a display and a Qt application: runs `job` inside one (or in the
// one there is). 1 without a display.
int withGui(const std::function<void()>& job)
{
    if (QGuiApplication::instance()) {
        job();
        return 0;
    }
    QString why;
    if (!DisplayCheck::answers(&why)) {
        std::fprintf(stderr, "%s\n", why.toUtf8().constData());
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt keeps the count and the words for the application's life; none of ours are for it.
    static int qtArgc = 1;
    static char name[] = "velmora";
    static char* qtArgv[] = { name, nullptr };
    QGuiApplication app(qtArgc, qtArgv);
    DisplayCheck::release();
    job();
    return 0;
}

// The folder a job writes into, made and tried before any work: what cannot be written there
// is said on stderr, and the job does not run.
bool writable(const QString& folder, const char* option)
{
    const QString why = OutputFolder::prepare(folder, QLatin1String(option));
    if (why.isEmpty())
        return true;
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return false;
}

// A job that drew: 1 when a picture could not be written after all.
int drawn(int status) { return status == 0 && RenderTest::failedWrites() > 0 ? 1 : status; }

// Without a folder nothing is drawn, so no display is asked for.
int runLofiTest(const QStringList& args)
{
    const auto options = LofiTest::options(args);
    if (!options)
        return 0;
    if (!writable(filePath(options->folder), "--lofi-test"))
        return 1;
    bool written = true;
    const int status = withGui([&] { written = LofiTest::run(args); });
    return status == 0 && !written ? 1 : status;
}

} // namespace

int runDevJob(const DevJob& job, const QStringList& args, int argc, char** argv)
{
    using K = DevJob::Kind;
    if (!job.refusal.isEmpty()) {
        std::printf("%s\n", job.refusal.toUtf8().constData());
        return 0;
    }
    switch (job.kind) {
    case K::renderTest: {
        const int i = args.indexOf(QStringLiteral("--render-test"));
        // The usage lines need no display.
        if (i + 1 >= args.size() || !RenderTest::draws()) {
            RenderTest::run(args);
            return 0;
        }
        if (!writable(filePath(args[i + 1]), "--render-test"))
            return 1;
        return drawn(withGui([&] { RenderTest::run(args); }));
    }
    case K::listSurfaces:
        return SurfaceListing::run(argc, argv);
    case K::soundWav: {
        // Only the fire follows its flag: neon, tube and crossing-bell events stay off.
        LofiFlags flags;
        flags.fireOn = true;
        // A file that could not be written is said by the job; the run failed.
        return LofiAudio::wav(job.layer.toStdString(), job.seconds, flags, job.path) == LofiAudio::WavResult::writeFailed
                   ? 1
                   : 0;
    }
    case K::soundTest:
        LofiTest::sound(args);
        return 0;
    case K::lofiTest:
        return runLofiTest(args);
    case K::bench:
        return withGui([] { Bench::run(); });
    case K::renderWelcome:
        if (!writable(job.path, "--render-welcome"))
            return 1;
        return WelcomeRender::main(job.path);
    case K::fireTest:
        if (!writable(job.path, "--fire-test"))
            return 1;
        return drawn(withGui([&] { Bench::fireTest(job.path); }));
    case K::none:
        return 0;
    }
    return 0;
}

} // namespace Entry
