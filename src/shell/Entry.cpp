#include "shell/Entry.h"

#include "devmodes/Bench.h"
#include "devmodes/FireTest.h"
#include "devmodes/LofiTest.h"
#include "devmodes/RenderTest.h"
#include "devmodes/SoundTest.h"
#include "lofiaudio/LofiAudio.h"
#include "platform/App.h"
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
    if (!App::hasDisplay(&why)) {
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
    job();
    return 0;
}

// Without a folder nothing is drawn, so no display is asked for.
int runLofiTest(const QStringList& args)
{
    if (!LofiTest::options(args))
        return 0;
    return withGui([&] { LofiTest::run(args); });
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
        return withGui([&] { RenderTest::run(args); });
    }
    case K::listSurfaces:
        return SurfaceListing::run(argc, argv);
    case K::soundWav: {
        // Only the fire follows its flag: neon, tube and crossing-bell events stay off.
        LofiFlags flags;
        flags.fireOn = true;
        LofiAudio::wav(job.layer.toStdString(), job.seconds, flags, job.path);
        return 0;
    }
    case K::soundTest:
        LofiTest::sound(args);
        return 0;
    case K::lofiTest:
        return runLofiTest(args);
    case K::bench:
        return withGui([] { Bench::run(); });
    case K::renderWelcome:
        return WelcomeRender::main(job.path);
    case K::fireTest:
        return withGui([&] { Bench::fireTest(job.path); });
    case K::none:
        return 0;
    }
    return 0;
}

} // namespace Entry
