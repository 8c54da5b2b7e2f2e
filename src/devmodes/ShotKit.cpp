#include "devmodes/ShotKit.h"

#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "shaders/GPU.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace RenderTest {

namespace {

int failed = 0;

QString fromChars(const char* first, std::to_chars_result result)
{
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(first, int(result.ptr - first));
}

} // namespace

[[noreturn]] void fatal(const char* what)
{
    std::fprintf(stderr, "--render-test: %s\n", what);
    std::exit(1);
}

GpuTexturePtr target(int w, int h)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, w, h);
    descriptor.usage = textureUsageShaderRead | textureUsageRenderTarget;
    descriptor.storageMode = StorageMode::managedStorage;
    GpuTexturePtr texture = GPU::shared().device->makeTexture(descriptor);
    if (!texture)
        fatal("no render target can be made");
    return texture;
}

GpuCommandBufferPtr commands()
{
    GpuCommandBufferPtr buffer = GPU::shared().queue->commandBuffer();
    if (!buffer)
        fatal("no command buffer can be made");
    return buffer;
}

QImage finish(const GpuCommandBufferPtr& buffer, const GpuTexturePtr& texture)
{
    buffer->commit();
    buffer->waitUntilCompleted();
    QImage picture = image(texture);
    if (picture.isNull())
        fatal("a render target cannot be read back");
    return picture;
}

QImage stretched(const QImage& picture, int w, int h)
{
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        fatal("no picture can be made");
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), picture);
    return out;
}

FrostUniforms frostRecord(Float2 glowPos, float level, float time, float glow, float style)
{
    FrostUniforms u;
    u.sizePx = {0, 0};
    u.glowPos = glowPos;
    u.scale = 1;
    u.level = level;
    u.time = time;
    u.glow = glow;
    u.flicker = 1;
    u.style = style;
    return u;
}


SnowSurface surface(std::int64_t id, QRectF rect, double lo, double hi, float maxHeight, bool isDock, double radius)
{
    SnowSurface s;
    s.id = id;
    s.rect = rect;
    s.spans = {{lo, hi}};
    s.maxHeight = maxHeight;
    s.isDock = isDock;
    s.cornerRadius = radius;
    return s;
}

QImage image(const GpuTexturePtr& texture)
{
    if (!texture || texture->width() <= 0 || texture->height() <= 0)
        return {};
    // b, g, r, a bytes are a 0xAARRGGBB word on a little-endian machine: Qt's premultiplied ARGB32.
    QImage picture(texture->width(), texture->height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(0);
    texture->getBytes(picture.bits(), std::size_t(picture.bytesPerLine()), {0, 0, texture->width(), texture->height()});
    return picture;
}

QImage background(int width, int height, const QString& path)
{
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        fatal("no picture can be made");
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage loaded;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        loaded = reader.read();
    }
    if (!loaded.isNull()) {
        const double iw = loaded.width(), ih = loaded.height();
        const double s = std::max(width / iw, height / ih);
        p.drawImage(QRectF((width - iw * s) / 2, (height - ih * s) / 2, iw * s, ih * s), loaded);
    } else {
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromRgbF(0.05f, 0.08f, 0.18f));
        sky.setColorAt(1, QColor::fromRgbF(0.2f, 0.26f, 0.42f));
        p.fillRect(QRect(0, 0, width, height), sky);
    }
    p.fillRect(QRectF(30, 40, 560, 480), QColor::fromRgbF(0.96f, 0.96f, 0.97f));
    p.fillRect(QRectF(820, height - 820, 580, 560), QColor::fromRgbF(0.12f, 0.12f, 0.13f));
    p.fillRect(QRectF(0, 0, width, 24), QColor::fromRgbF(0, 0, 0, 0.25f));
    return out;
}

QImage composite(const QImage& bg, const QImage& overlay)
{
    QImage out = bg.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        fatal("no picture can be made");
    QImage top = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (top.size() != out.size())
        top = top.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (top.isNull())
        fatal("no picture can be made");
    // Source over, saturating: glows and flames add light with colour above their alpha,
    // which QPainter's byte arithmetic would wrap around.
    for (int y = 0; y < out.height(); ++y) {
        auto* d = reinterpret_cast<quint32*>(out.scanLine(y));
        const auto* s = reinterpret_cast<const quint32*>(top.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const quint32 src = s[x];
            const quint32 keep = 255 - (src >> 24);
            quint32 result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const quint32 sum = ((src >> shift) & 0xff) + (((d[x] >> shift) & 0xff) * keep + 127) / 255;
                result |= std::min<quint32>(sum, 255) << shift;
            }
            d[x] = result;
        }
    }
    return out;
}

QImage dockPicture(const QImage& bg, int width, int height)
{
    QImage out = stretched(bg, width, height);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.setFillRule(Qt::WindingFill);
    bar.addRoundedRect(QRectF(420, height - 68, 600, 98), 26, 26);
    p.fillPath(bar, QColor::fromRgbF(0.85f, 0.87f, 0.92f, 0.55f));
    return out;
}

QImage darkenedDouble(const QImage& bg, int width, int height)
{
    QImage out = stretched(bg, 2 * width, 2 * height);
    QPainter p(&out);
    p.fillRect(QRect(0, 0, 2 * width, 2 * height), QColor::fromRgbF(0.02f, 0.04f, 0.1f, 0.82f));
    return out;
}

QImage filled(int width, int height, const QColor& color)
{
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        fatal("no picture can be made");
    out.fill(color);
    return out;
}

QRect runCrop(Float2 runner)
{
    const int x0 = int(2 * std::clamp(runner.x, 80.0f, 1360.0f)) - 160;
    const int y0 = int(2 * std::clamp(runner.y - 40, 40.0f, 640.0f)) - 80;
    return {x0, y0, 320, 560};
}

bool write(const QImage& picture, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (picture.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "velmora: could not write %s\n", path.toUtf8().constData());
    ++failed;
    return false;
}

int failedWrites() { return failed; }

QString number(double value)
{
    // QString::number ignores the locale.
    return QString::number(value, 'g', 6);
}

QString fixed(double value, int decimals)
{
    char text[512];
    const QString out = fromChars(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals));
    return out.isEmpty() ? general(value) : out;
}

QString general(double value)
{
    char text[64];
    return fromChars(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6));
}

QString shortest(float value)
{
    char text[64];
    QString out = fromChars(text, std::to_chars(text, text + sizeof text, value));
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')) && !out.contains(QLatin1Char('n')))
        out += QStringLiteral(".0");
    return out;
}

} // namespace RenderTest
