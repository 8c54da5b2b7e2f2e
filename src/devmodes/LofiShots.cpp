#include "devmodes/LofiShots.h"

#include "lofi/LofiRenderer.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "scenes/LofiCatalog.h"
#include "shaders/GPU.h"

#include <QDir>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace LofiTest {

namespace {

// A number argument: absent or not a number as a whole (the default applies), a value, or
// a number that no value can hold.
template <typename T> struct Parsed {
    enum { noNumber, value, outOfRange } state = noNumber;
    T number {};
};

// Digits with an optional leading sign and nothing around them. A "+" that from_chars does
// not take is dropped first; "+-1" stays no number.
template <typename T> Parsed<T> parse(const QString& argument)
{
    const std::string text = argument.toStdString();
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+')
        digits.remove_prefix(1);
    Parsed<T> parsed;
    T number {};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || end != digits.data() + digits.size())
        return parsed;
    if (error == std::errc::result_out_of_range)
        parsed.state = Parsed<T>::outOfRange;
    else if (error == std::errc()) {
        parsed.state = Parsed<T>::value;
        parsed.number = number;
    }
    return parsed;
}

void drawFrame(LofiRenderer& renderer, const GpuTexturePtr& target, QSize size, float time)
{
    const GPU& gpu = GPU::shared();
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    const GpuCommandBufferPtr commands = gpu.queue->commandBuffer();
    renderer.encode(pass, commands, size, 1, time, 1.0f / 24);
    commands->commit();
    commands->waitUntilCompleted();
}

} // namespace

std::optional<Options> options(const QStringList& args, QString* why)
{
    const qsizetype at = args.indexOf(QStringLiteral("--lofi-test"));
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    const auto argument = [&](int k) { return at + k < args.size() ? args[at + k] : QString(); };
    const auto refuse = [&](const QString& message) -> std::optional<Options> {
        if (why)
            *why = QStringLiteral("--lofi-test: ") + message;
        return std::nullopt;
    };

    Options o;
    o.folder = args[at + 1];
    if (at + 2 < args.size())
        o.scene = args[at + 2];

    // Not finite never ends (or never starts); above the hour the single-precision clock
    // soon stops advancing, and every frame costs a full render.
    if (const auto warmUp = parse<float>(argument(3)); warmUp.state != Parsed<float>::noNumber) {
        if (warmUp.state == Parsed<float>::outOfRange || !std::isfinite(warmUp.number) || warmUp.number > maxWarmUp)
            return refuse(QStringLiteral("the warm-up must be a number of seconds up to %1, not %2")
                              .arg(double(maxWarmUp))
                              .arg(argument(3)));
        o.warmUp = warmUp.number;
    }
    // A height of 9/16 of the width must be at least one pixel.
    if (const auto width = parse<int>(argument(4)); width.state != Parsed<int>::noNumber) {
        if (width.state == Parsed<int>::outOfRange || width.number < 2 || width.number > maxWidth)
            return refuse(QStringLiteral("the width must be a whole number from 2 to %1 pixels, not %2")
                              .arg(maxWidth)
                              .arg(argument(4)));
        o.width = width.number;
    }
    if (const auto frames = parse<int>(argument(5)); frames.state != Parsed<int>::noNumber) {
        if (frames.state == Parsed<int>::outOfRange || frames.number < 0 || frames.number > maxFrames)
            return refuse(QStringLiteral("the frame count must be a whole number from 0 to %1, not %2")
                              .arg(maxFrames)
                              .arg(argument(5)));
        o.frames = frames.number;
    }
    return o;
}

QString fileName(const QString& id, int frames, int i)
{
    if (frames == 1)
        return id + QStringLiteral(".png");
    return id + QStringLiteral("-%1.png").arg(i, 3, 10, QLatin1Char('0'));
}

QImage image(const GpuTexturePtr& texture)
{
    if (!texture || texture->width() <= 0 || texture->height() <= 0)
        return {};
    // Blue, green, red and a fourth byte per pixel: in memory what a 32-bit 0xAARRGGBB
    // word holds on a little-endian machine, which is Qt's RGB32 once the fourth byte is
    // made opaque.
    QImage picture(texture->width(), texture->height(), QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    picture.fill(0);
    texture->getBytes(picture.bits(), std::size_t(picture.bytesPerLine()), { 0, 0, texture->width(), texture->height() });
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return picture;
}

bool run(const Options& options, const std::vector<LofiSpec>& catalogue, const Printer& print)
{
    // An error here (a file in the way) shows as the pictures failing to be written.
    QDir().mkpath(options.folder);
    const QDir folder(options.folder);
    const bool all = options.scene == QLatin1String("all");
    const QSize size(options.width, options.height());
    const float step = 1.0f / 24;

    for (const LofiSpec& spec : catalogue) {
        if (!all && spec.id != options.scene)
            continue;
        std::unique_ptr<LofiRenderer> renderer = LofiRenderer::make(spec);
        if (!renderer) {
            print(QStringLiteral("no painting for ") + spec.id);
            continue;
        }
        renderer->debugMasks = qEnvironmentVariableIsSet("LOFI_MASKS");
        if (qEnvironmentVariableIsSet("LOFI_ONLY")) {
            LofiOn only;
            for (const QString& id : qEnvironmentVariable("LOFI_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts))
                only.ids.insert(id);
            renderer->on = only;
        }

        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size.width(), size.height());
        descriptor.usage = textureUsageShaderRead | textureUsageRenderTarget;
        descriptor.storageMode = StorageMode::managedStorage;
        const GpuTexturePtr target = GPU::shared().device->makeTexture(descriptor);
        if (!target) {
            print(QStringLiteral("--lofi-test: no %1 x %2 picture can be made").arg(size.width()).arg(size.height()));
            return true;
        }

        // The scene's own clock, stepped in single precision as the live view's frames are.
        float t = 0;
        if (options.warmUp > 0) {
            do {
                drawFrame(*renderer, target, size, t);
                t += step;
            } while (options.warmUp > t);
        }
        bool written = true;
        for (int i = 0; i < options.frames && written; ++i) {
            drawFrame(*renderer, target, size, t);
            const QImage picture = image(target);
            const QString path = folder.filePath(fileName(spec.id, options.frames, i));
            if (!picture.isNull() && !picture.save(path, "PNG")) {
                std::fprintf(stderr, "velmora: --lofi-test could not write %s\n", path.toUtf8().constData());
                written = false;
            }
            t += step;
        }
        // The rest of the frames would fail alike.
        if (!written)
            return false;
        print(QStringLiteral("rendered ") + spec.id);
    }
    return true;
}

bool run(const QStringList& args)
{
    QString why;
    const auto chosen = options(args, &why);
    if (!why.isEmpty()) {
        std::printf("%s\n", why.toUtf8().constData());
        return true;
    }
    if (!chosen)
        return true;
    return run(*chosen, LofiCatalog::all(), [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
}

} // namespace LofiTest
