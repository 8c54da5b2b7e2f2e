#include "devmodes/RenderTest.h"

#include "devmodes/RoomShots.h"
#include "devmodes/SiteTests.h"
#include "fireplace/Declarations.h"
#include "fireplace/FireModel.h"
#include "fireplace/FireRenderer.h"
#include "overlay/FireflyField.h"
#include "overlay/FrostRenderer.h"
#include "overlay/LeafField.h"
#include "overlay/RainField.h"
#include "overlay/SnowField.h"
#include "overlay/SnowRenderer.h"
#include "overlay/WindowSurfaces.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/Thumbnails.h"
#include "room/Burning.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"
#include "shaders/GPU.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace RenderTest {

namespace {

constexpr float dt = 1.0f / 30;
constexpr int W = 1440;
constexpr int H = 900;

// A failure of the GPU or of memory leaves nothing worth writing: the run stops.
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

// One frame of the frost pass with the particles of `field` over it.
QImage frostPass(FrostRenderer& frost, const FrostUniforms& record, SnowRenderer* snow, OverlayParticles* field,
                 int w, int h)
{
    GpuTexturePtr texture = target(w, h);
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    GpuCommandBufferPtr buffer = commands();
    FrostRenderer::Extra extra;
    if (snow && field)
        extra = [&](GpuRenderEncoder& enc) { snow->encode(*field, enc, QSizeF(W, H), 1); };
    frost.encode(pass, *buffer, record, extra);
    return finish(buffer, texture);
}

// The particles alone on a transparent target.
QImage particlesOnly(SnowRenderer& snow, OverlayParticles& field, int w, int h)
{
    GpuTexturePtr texture = target(w, h);
    GpuCommandBufferPtr buffer = commands();
    {
        auto enc = buffer->makeRenderEncoder(GpuRenderPassDescriptor::clearing(texture, {0, 0, 0, 0}));
        if (!enc)
            fatal("no render encoder can be made");
        snow.encode(field, *enc, QSizeF(W, H), 1);
        enc->endEncoding();
    }
    return finish(buffer, texture);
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

// The two mock windows and the mock Dock of the synthetic desktop.
std::vector<SnowSurface> mockSurfaces()
{
    return {surface(1, {30, 40, 560, 480}, 32, 588, 15, false, 10),
            surface(2, {820, 80, 580, 560}, 822, 1398, 15, false, 10),
            surface(3, {420, 832, 600, 68}, 422, 1018, 20, true, 26)};
}

void moveWindow2(std::vector<SnowSurface>& surfaces, QRectF rect)
{
    for (SnowSurface& s : surfaces)
        if (s.id == 2) {
            s.rect = rect;
            s.spans = {{rect.left() + 2, rect.right() - 2}};
        }
}

struct FireCase {
    const char* name;
    float intensity, logs, charAmt, lit, smoke, cold;
    Float2 dragPos;
    float dragKind, matchLit;
};

constexpr FireCase fireCases[] = {
    {"fire_full", 1, 3, 0.4f, 1, 0, 0, {0, 0}, 0, 0},
    {"fire_low", 0.35f, 1, 0.8f, 1, 0.3f, 0.2f, {0, 0}, 0, 0},
    {"fire_out_cold", 0, 1, 0, 0, 0, 1, {100, 70}, 2, 1},
    {"fire_embers", 0.08f, 0, 1, 1, 0.5f, 0.5f, {0, 0}, 0, 0},
};

struct RoomState {
    const char* name;
    float light, lit, intensity, logs, charAmt, smoke, frost, dragKind;
    int pileLogs;
    float pileBurn;
};

constexpr RoomState roomStates[] = {
    {"out", 0, 0, 0, 1, 0, 0, 1.1f, 2, 1, 0},
    {"full", 1, 1, 1, 3, 0.35f, 0, 0, 0, 3, 0},
    {"low", 0.45f, 1, 0.3f, 2, 0.9f, 0, 0, 1, 2, 0.55f},
    {"smoke", 0, 0, 0, 1, 0.8f, 0.9f, 0.5f, 0, 1, 0},
    {"cold", 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
    {"frost", 0, 0, 0, 1, 0, 0, 1.1f, 0, 1, 0},
};

class Suite {
public:
    Suite(const QDir& out, const QString& backgroundPath, const Printer& print)
        : out_(out), path_(backgroundPath), print_(print)
    {
    }

    void run()
    {
        bg_ = background(W, H, path_);
        frost_ = std::make_unique<FrostRenderer>(W, H, 1.0, 3.7f);
        // "HI" wiped into the frost.
        frost_->wipe({70, 70}, {70, 150});
        frost_->wipe({70, 110}, {115, 110});
        frost_->wipe({115, 110}, {115, 70});
        frost_->wipe({115, 70}, {115, 150});
        frost_->wipe({150, 70}, {150, 150});

        frostCases();
        snow();
        fireplace();
        rain();
        leavesAndFlies();
        roomPictures();
        print_(QStringLiteral("render test written to ") + out_.absolutePath());
    }

private:
    void save(const QImage& picture, const QString& name) { write(picture, out_, name + QStringLiteral(".png")); }

    void frostCases()
    {
        struct Case {
            const char* name;
            float level, glow;
        };
        constexpr Case cases[] = {{"frost_030", 0.3f, 0},  {"frost_060", 0.6f, 0},  {"frost_100", 1.0f, 0},
                                  {"frost_150", 1.5f, 0},  {"frost_200", 2.0f, 0},  {"frost_245", 2.45f, 0},
                                  {"frost_060_fire", 0.6f, 0.9f}};
        for (const Case& c : cases) {
            const QImage layer = frostPass(*frost_, frostRecord({1272, 860}, c.level, 1.3f, c.glow, 0), nullptr, nullptr, W, H);
            save(composite(bg_, layer), QLatin1String(c.name));
        }
    }

    void snow()
    {
        std::vector<SnowSurface> surfaces = mockSurfaces();
        SnowField a(QSizeF(W, H));
        const QImage dock = dockPicture(bg_, W, H);
        SnowRenderer s1;
        const FrostUniforms snowRecord = frostRecord({0, 0}, 0, 1, 0, 0);

        for (int i = 0; i < 600; ++i)
            a.step(dt, 1, 0, surfaces);
        frost_->clearWipes();
        save(composite(dock, frostPass(*frost_, snowRecord, &s1, &a, W, H)), QStringLiteral("snow_20s"));
        for (int i = 0; i < 1200; ++i)
            a.step(dt, 1, 0, surfaces);
        save(composite(dock, frostPass(*frost_, snowRecord, &s1, &a, W, H)), QStringLiteral("snow_60s"));

        for (const auto& [name, k] : {std::pair {"snow_2x", 2}, std::pair {"snow_1x", 1}}) {
            const QImage layer = particlesOnly(s1, a, W * k, H * k);
            save(composite(filled(W * k, H * k, QColor::fromRgbF(0.12f, 0.15f, 0.25f)), layer), QLatin1String(name));
        }

        SnowField b(QSizeF(W, H));
        for (int i = 0; i < 1800; ++i)
            b.step(dt, 0.35f, 0.38f, surfaces);
        const FrostUniforms litRecord = frostRecord({0, 0}, 0, 0, 0, 0);
        for (int i = 0; i < 2; ++i) {
            frost_->clearWipes();
            save(composite(dock, frostPass(*frost_, litRecord, &s1, &b, W, H)), QStringLiteral("snow_lit_%1").arg(i));
            for (int j = 0; j < 60; ++j)
                b.step(dt, 0.35f, 0.38f, surfaces);
        }

        moveWindow2(surfaces, {780, 110, 580, 560});
        for (int i = 0; i < 9; ++i)
            a.step(dt, 1, 0, surfaces);
        frost_->clearWipes();
        save(composite(dock, frostPass(*frost_, snowRecord, &s1, &a, W, H)), QStringLiteral("snow_shed"));
    }

    void fireplace()
    {
        const QImage ground = filled(520, 400, QColor::fromRgbF(0.09f, 0.11f, 0.17f));
        for (const FireCase& c : fireCases) {
            for (int j = 0; j < 2; ++j) {
                FireUniforms u;
                u.sizePx = {520, 400};
                u.scale = 2;
                u.time = j == 0 ? 0.4f : 1.7f;
                u.burst = 0;
                u.pile = 6;
                u.hover = 0;
                u.topLog = 0.7f;
                u.intensity = c.intensity;
                u.logs = c.logs;
                u.charAmt = c.charAmt;
                u.lit = c.lit;
                u.smoke = c.smoke;
                u.cold = c.cold;
                u.dragPos = c.dragPos;
                u.dragKind = c.dragKind;
                u.matchLit = c.matchLit;
                GpuTexturePtr texture = target(520, 400);
                GpuRenderPassDescriptor pass;
                pass.colorAttachments[0].texture = texture;
                GpuCommandBufferPtr buffer = commands();
                FireRenderer::encode(pass, *buffer, u);
                save(composite(ground, finish(buffer, texture)), QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(j));
            }
        }
    }

    void rain()
    {
        RainField r(QSizeF(W, H));
        SnowRenderer s2;
        for (int i = 0; i < 1800; ++i)
            r.step(dt, 1, 0);
        const QImage bg2x = stretched(bg_, 2 * W, 2 * H);
        struct Case {
            const char* name;
            float mist;
        };
        for (const Case& c : {Case {"rain_60s", 0}, Case {"rain_mist", 1.2f}}) {
            for (int k = 1; k <= 2; ++k) {
                std::unique_ptr<FrostRenderer> twice;
                if (k == 2)
                    twice = std::make_unique<FrostRenderer>(2 * W, 2 * H, 2.0, 3.7f);
                FrostRenderer& frost = k == 1 ? *frost_ : *twice;
                const QImage layer = frostPass(frost, frostRecord({0, 0}, c.mist, 1.3f, 0, 1), &s2, &r, W * k, H * k);
                save(composite(k == 1 ? bg_ : bg2x, layer),
                     QLatin1String(c.name) + (k == 2 ? QStringLiteral("_2x") : QString()));
            }
            for (int i = 0; i < 45; ++i)
                r.step(dt, 1, 0);
        }

        const std::vector<Float2> runners = r.runnerPositions();
        if (runners.empty())
            return;
        Float2 top = runners.front();
        for (const Float2& p : runners)
            if (p.y < top.y)
                top = p;
        print_(QStringLiteral("rain_run: following the runner at (%1, %2)").arg(number(top.x), number(top.y)));

        FrostRenderer twice(2 * W, 2 * H, 2.0, 3.7f);
        // The given picture as it is, stretched: the drops' lensing reads best on it.
        QImage ground = bg_;
        if (!path_.isEmpty()) {
            QImageReader reader(path_);
            const QImage loaded = reader.read();
            if (!loaded.isNull())
                ground = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        const QImage ground2x = stretched(ground, 2 * W, 2 * H);
        const QRect crop = runCrop(top);
        QImage sheet = filled(2640, 560, Qt::black);
        {
            QPainter p(&sheet);
            for (int i = 0; i < 8; ++i) {
                const QImage frame = composite(ground2x, frostPass(twice, frostRecord({0, 0}, 0, 0, 0, 1), &s2, &r, 2 * W, 2 * H));
                p.drawImage(QRect(330 * i, 0, 320, 560), frame.copy(crop));
                for (int j = 0; j < 8; ++j)
                    r.step(dt, 1, 0);
            }
        }
        save(sheet, QStringLiteral("rain_run"));
    }

    void shot(FrostRenderer& frost, SnowRenderer& snow, OverlayParticles& field, const QString& name, const QImage& ground)
    {
        const QImage layer = frostPass(frost, frostRecord({0, 0}, 0, 0, 0, 1), &snow, &field, 2 * W, 2 * H);
        save(composite(ground, layer), name);
    }

    void leavesAndFlies()
    {
        const std::vector<SnowSurface> surfaces = mockSurfaces();
        SnowRenderer s3;
        FrostRenderer d(2 * W, 2 * H, 2.0, 3.7f);
        const QImage bg2x = stretched(bg_, 2 * W, 2 * H);
        const QImage dark2x = darkenedDouble(bg_, W, H);

        for (const auto& [name, style] : {std::pair {QStringLiteral("leaves"), LeafField::Style::leaves()},
                                          std::pair {QStringLiteral("petals"), LeafField::Style::petals()}}) {
            LeafField leaves(QSizeF(W, H), style);
            for (int i = 0; i < 3600; ++i)
                leaves.step(dt, 1, 1, surfaces);
            print_(name + QStringLiteral(": ") + QString::number(leaves.leaves().size()) + QStringLiteral(" after 2 min"));
            shot(d, s3, leaves, name + QStringLiteral("_120s"), bg2x);
            std::vector<SnowSurface> moved = surfaces;
            moveWindow2(moved, {760, 105, 580, 560});
            for (int i = 0; i < 15; ++i)
                leaves.step(dt, 1, 1, moved);
            shot(d, s3, leaves, name + QStringLiteral("_shed"), bg2x);
        }

        FireflyField flies(QSizeF(W, H));
        for (int i = 0; i < 2700; ++i)
            flies.step(dt, 1, surfaces);
        print_(QStringLiteral("fireflies: ") + QString::number(flies.flies().size()) + QStringLiteral(" after 90 s"));
        shot(d, s3, flies, QStringLiteral("fireflies_90s"), dark2x);
    }

    void roomPictures()
    {
        for (const QString& name : rooms()) {
            const std::shared_ptr<const RoomScene> scene = RoomScene::load(name);
            if (!scene) {
                print_(QStringLiteral("no room scene ") + name);
                continue;
            }
            RoomView view(QSizeF(W, H), scene, FireModel::shared(), nullptr);
            view.setBackingScale(1);
            const float style = scene->weather() == Weather::rain ? 1 : 0;
            for (const QString& time : scene->times()) {
                view.show(time);
                view.advance(30);
                const QRectF box = view.rect(scene->layout().firebox);
                for (const RoomState& s : roomStates) {
                    view.debugPile = std::pair {s.pileLogs, s.pileBurn};
                    std::optional<RoomUniforms> u = view.uniforms(QSize(W, H), 1.3f);
                    if (!u)
                        continue;
                    u->light = s.light;
                    u->lit = s.lit;
                    u->intensity = s.intensity;
                    u->logs = s.logs;
                    u->charAmt = s.charAmt;
                    u->smoke = s.smoke;
                    u->frost = s.frost;
                    u->dragKind = s.dragKind;
                    u->topLog = 0.8f;
                    if (s.dragKind == 2) {
                        u->dragPos = {float(box.center().x() - 40), float(box.center().y())};
                        u->matchLit = 1;
                    } else if (s.dragKind == 1) {
                        u->dragPos = {float(box.right() + 60), float(box.top() - 20)};
                    }
                    QImage picture = roomFrame(view, *u);
                    if (s.frost > 0)
                        picture = composite(picture, frostPass(*frost_, frostRecord({0, 0}, s.frost, 1.3f, 0, style),
                                                               nullptr, nullptr, W, H));
                    save(picture, QStringLiteral("room_%1_%2_%3").arg(name, time, QLatin1String(s.name)));
                }
                if (time == QLatin1String("sunset") || time == QLatin1String("day")) {
                    view.debugPile = std::pair {1, 0.0f};
                    for (int j = 0; j < 2; ++j) {
                        std::optional<RoomUniforms> u = view.uniforms(QSize(W, H), j == 0 ? 1.3f : 1.75f);
                        if (!u)
                            continue;
                        u->light = 0;
                        u->intensity = 0;
                        u->lit = 0;
                        u->smoke = 0;
                        u->dragKind = 0;
                        save(roomFrame(view, *u), QStringLiteral("snow_%1_%2_%3").arg(name, time).arg(j));
                    }
                }
            }
        }
    }

    static QImage roomFrame(RoomView& view, const RoomUniforms& u)
    {
        GpuTexturePtr texture = target(W, H);
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        GpuCommandBufferPtr buffer = commands();
        view.encode(pass, buffer, u);
        return finish(buffer, texture);
    }

    QDir out_;
    QString path_;
    Printer print_;
    QImage bg_;
    std::unique_ptr<FrostRenderer> frost_;
};

} // namespace

Choice special()
{
    struct Entry {
        const char* variable;
        Special kind;
    };
    constexpr Entry order[] = {{"TOLVEK_SITE_FRAMES", Special::siteFrames},
                               {"TOLVEK_SITE_FIRE", Special::siteFire},
                               {"TOLVEK_BURN_TEST", Special::burnTest},
                               {"TOLVEK_BURN_VIDEO", Special::burnVideo},
                               {"TOLVEK_SNOWBALL_TEST", Special::snowballTest}};
    for (const Entry& e : order)
        if (qEnvironmentVariableIsSet(e.variable))
            return {e.kind, QLatin1String(e.variable), qEnvironmentVariable(e.variable)};
    return {};
}

QStringList rooms()
{
    if (qEnvironmentVariableIsSet("TOLVEK_TEST_SCENES"))
        return qEnvironmentVariable("TOLVEK_TEST_SCENES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return {QStringLiteral("pixelcamp"), QStringLiteral("lodge"),     QStringLiteral("pixelcabin"),
            QStringLiteral("maple"),     QStringLiteral("pixelstudy"), QStringLiteral("pixellake")};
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

namespace {
int failed = 0;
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

void run(const QStringList& args, const Printer& print)
{
    const qsizetype at = args.indexOf(QStringLiteral("--render-test"));
    if (at < 0 || at + 1 >= args.size()) {
        print(QStringLiteral("usage: Velmora --render-test <outdir> [background]"));
        return;
    }
    // An error here (a file in the way) shows only as the pictures failing to be written.
    const QDir out(QDir::current().absoluteFilePath(args[at + 1]));
    QDir().mkpath(out.absolutePath());

    const Choice choice = special();
    switch (choice.kind) {
    case Special::none:
        break;
    case Special::burnTest:
        burnTest(choice.value, out, print);
        return;
    case Special::burnVideo:
        burnVideo(choice.value, out, print);
        return;
    case Special::snowballTest:
        snowballTest(out, print);
        return;
    case Special::siteFrames:
        siteFrames(choice.value, out, print);
        return;
    case Special::siteFire:
        siteFire(choice.value, out, print);
        return;
    }
    const QString backgroundPath = at + 2 < args.size() ? args[at + 2] : QString();
    Suite(out, backgroundPath, print).run();
}

bool draws()
{
    const Choice choice = special();
    switch (choice.kind) {
    case Special::none:
        return true;
    case Special::siteFrames:
        return siteFramesJob(choice.value).has_value();
    case Special::siteFire:
        return siteFireJob(choice.value).has_value();
    case Special::burnTest:
    case Special::burnVideo:
    case Special::snowballTest:
        return true;
    }
    return true;
}

void run(const QStringList& args)
{
    run(args, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
}


// --- Burn test, burn video, snowball test ---------------------------------------------

namespace {

constexpr int videoW = 2304;
constexpr int videoH = 1440;

const QString burnTestUsage = QStringLiteral("TOLVEK_BURN_TEST=scene,time,file[,fps]");
const QString burnVideoUsage = QStringLiteral("TOLVEK_BURN_VIDEO=scene,time,file,fps,seconds,dropAt");

QString fromChars(const char* first, std::to_chars_result result)
{
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(first, int(result.ptr - first));
}

// Pixels of a frame cut out of `frame`; null when the cut is empty.
QImage cut(const QImage& frame, QRect crop)
{
    crop = crop.intersected(frame.rect());
    if (crop.isEmpty())
        return {};
    return frame.copy(crop);
}

// CGRect's integral: the smallest whole-point rectangle holding `r`.
QRect integral(QRectF r)
{
    const int x0 = int(std::floor(r.left())), y0 = int(std::floor(r.top()));
    const int x1 = int(std::ceil(r.right())), y1 = int(std::ceil(r.bottom()));
    return {x0, y0, x1 - x0, y1 - y0};
}

QString numberRefusal(const char* what, double value)
{
    return QStringLiteral("the %1 must be a finite number, 0 or more, not %2").arg(QLatin1String(what), general(value));
}

// The file's picture as the fire burns it. The thumbnail is made on a worker and uploaded on
// this (the main) thread, so the wait runs this thread's events instead of blocking it; a
// picture that is not there by the deadline counts as none, and a late one is dropped with
// `context`.
GpuTexturePtr filePicture(const QString& path, const PictureWait& wait)
{
    FileThumbnailer own;
    Thumbnailer& thumbnails = wait.thumbnails ? *wait.thumbnails : own;
    std::optional<QImage> answer;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject context;
    thumbnails.picture(QFileInfo(path).absoluteFilePath(), Burning::pictureSide, &context, [&](QImage image) {
        answer = std::move(image);
        loop.quit();
    });
    if (!answer) {
        deadline.start(wait.deadline);
        loop.exec();
    }
    if (!answer || answer->isNull())
        return nullptr;
    return Burning::texture(*answer, Burning::pictureSide);
}

// The room both burn modes draw: shown at its time, settled for 30 seconds, three logs.
std::unique_ptr<RoomView> burnRoom(const std::shared_ptr<const RoomScene>& scene, const QString& time)
{
    auto view = std::make_unique<RoomView>(QSizeF(W, H), scene, FireModel::shared(), nullptr);
    view->setBackingScale(1);
    view->show(time);
    view->advance(30);
    view->debugPile = std::pair {3, 0.0f};
    return view;
}

// The fire values of every burn frame, whatever the fire model holds.
void burnValues(RoomUniforms& u)
{
    u.light = 1;
    u.intensity = 0.85f;
    u.lit = 1;
    u.logs = 3;
    u.charAmt = 0.35f;
    u.topLog = 0.8f;
    u.dragKind = 0;
    u.frost = 0;
}

qint64 freeBytes(const QDir& out)
{
    const QStorageInfo storage(out.absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

} // namespace

std::optional<double> decimal(const QString& piece)
{
    QByteArray text = piece.toLatin1();
    if (piece.isEmpty() || QString::fromLatin1(text) != piece)
        return std::nullopt;
    const char* first = text.constData();
    const char* last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first != last && *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || first == last)
        return std::nullopt;
    // Out of range reads as the infinity (or zero) it rounds to, and is refused later.
    if (error == std::errc::result_out_of_range) {
        const bool negative = *first == '-';
        std::string digits(first, last);
        const double rounded = std::strtod(digits.c_str(), nullptr);
        return std::isinf(rounded) ? (negative ? -HUGE_VAL : HUGE_VAL) : rounded;
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<BurnRequest> burnTestRequest(const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    BurnRequest request;
    request.room = pieces[0];
    request.time = pieces[1];
    request.file = pieces[2];
    if (pieces.size() > 3)
        request.fps = decimal(pieces[3]).value_or(12);
    return request;
}

std::optional<BurnRequest> burnVideoRequest(const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 6)
        return std::nullopt;
    const auto fps = decimal(pieces[3]), seconds = decimal(pieces[4]), dropAt = decimal(pieces[5]);
    if (!fps || !seconds || !dropAt)
        return std::nullopt;
    return BurnRequest {pieces[0], pieces[1], pieces[2], *fps, *seconds, *dropAt};
}

QString burnTestRefusal(const BurnRequest& request)
{
    const QString head = QStringLiteral("TOLVEK_BURN_TEST: ");
    if (!std::isfinite(request.fps) || request.fps < 0)
        return head + numberRefusal("frame rate", request.fps);
    if (double(3.14f) * request.fps >= maxFrames + 1.0)
        return head + QStringLiteral("%1 frames per second would make more than %2 frames").arg(general(request.fps)).arg(maxFrames);
    return {};
}

QString burnVideoRefusal(const BurnRequest& request)
{
    const QString head = QStringLiteral("TOLVEK_BURN_VIDEO: ");
    if (!std::isfinite(request.fps) || request.fps < 0)
        return head + numberRefusal("frame rate", request.fps);
    if (!std::isfinite(request.seconds) || request.seconds < 0)
        return head + numberRefusal("length in seconds", request.seconds);
    // "clip.json" has no way to say an infinite or undefined time.
    if (!std::isfinite(request.dropAt))
        return head + QStringLiteral("the drop time must be a finite number, not ") + general(request.dropAt);
    if (request.seconds * request.fps >= maxFrames + 1.0)
        return head + QStringLiteral("%1 seconds at %2 frames per second would make more than %3 frames")
                          .arg(general(request.seconds), general(request.fps))
                          .arg(maxFrames);
    return {};
}

QString diskRefusal(const char* variable, int count, QSize crop, qint64 freeBytes)
{
    if (freeBytes < 0 || count <= 0 || crop.isEmpty())
        return {};
    const double need = double(count) * crop.width() * crop.height() * 4;
    if (need <= double(freeBytes))
        return {};
    return QStringLiteral("%1: %2 frames of %3 x %4 may take up to %5 MB, and the output folder has %6 MB free")
        .arg(QLatin1String(variable))
        .arg(count)
        .arg(crop.width())
        .arg(crop.height())
        .arg(fixed(std::ceil(need / 1e6), 0), fixed(std::floor(double(freeBytes) / 1e6), 0));
}

int burnTestFrames(double fps)
{
    // 3.14 seconds, the float constant as the frame count has always been worked out.
    const double count = double(3.14f) * fps;
    return std::isfinite(count) && count > 0 ? int(std::min(count, double(maxFrames))) : 0;
}

QRect burnTestCrop(QRectF f)
{
    const QRectF grown(f.left() - 0.35 * f.width(), f.top() - 0.3 * f.height(), f.width() * 1.7, f.height() * 1.6);
    return integral(grown).intersected(QRect(0, 0, W, H));
}

QRect burnVideoCrop(QRectF f)
{
    const double cw = std::min(1.6 * 2.3 * f.width(), double(videoW));
    const double ch = cw * 10 / 16;
    const double x = std::min(videoW - cw, std::max(0.0, 1.6 * f.center().x() - 0.5 * cw));
    const double y = std::min(videoH - ch, std::max(0.0, 1.6 * f.center().y() - 0.52 * ch));
    // Rounding outward must not reach past the frame.
    return integral(QRectF(x, y, cw, ch)).intersected(QRect(0, 0, videoW, videoH));
}

QPointF burnVideoDrop(QRectF f) { return {f.center().x() + 0.1 * f.width(), f.top() + 0.32 * f.height()}; }

QPointF dropInCrop(QPointF drop, QRect crop) { return {1.6 * drop.x() - crop.x(), 1.6 * drop.y() - crop.y()}; }

int burnVideoFrames(double fps, double seconds)
{
    const double count = seconds * fps;
    return std::isfinite(count) && count > 0 ? int(std::min(count, double(maxFrames))) : 0;
}

QByteArray clipJson(QRect crop, QPointF drop, double fps, double dropAt)
{
    const QString json = QStringLiteral("{\"crop\": [%1, %2, %3, %4], \"drop\": [%5, %6], \"fps\": %7, \"dropAt\": %8}")
                             .arg(crop.x())
                             .arg(crop.y())
                             .arg(crop.width())
                             .arg(crop.height())
                             .arg(fixed(drop.x(), 1), fixed(drop.y(), 1), general(fps), general(dropAt));
    return json.toUtf8();
}

QString burnVideoLine(int frames, QRect crop)
{
    return QStringLiteral("burn video: %1 frames, crop (%2.0, %3.0, %4.0, %5.0)")
        .arg(frames)
        .arg(crop.x())
        .arg(crop.y())
        .arg(crop.width())
        .arg(crop.height());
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

void burnTest(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait)
{
    const std::optional<BurnRequest> request = burnTestRequest(value);
    const std::shared_ptr<const RoomScene> scene = request ? RoomScene::load(request->room) : nullptr;
    if (!scene) {
        print(burnTestUsage);
        return;
    }
    if (const QString refusal = burnTestRefusal(*request); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    const double fps = request->fps;
    std::unique_ptr<RoomView> view = burnRoom(scene, request->time);
    GpuTexturePtr picture = filePicture(request->file, wait);
    if (!picture) {
        print(QStringLiteral("no picture of ") + request->file);
        return;
    }
    const QRectF firebox = view->rect(scene->layout().firebox);
    const QRect crop = burnTestCrop(firebox);
    const int count = burnTestFrames(fps);
    if (const QString refusal = diskRefusal("TOLVEK_BURN_TEST", count, crop.size(), freeBytes(out)); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    view->burns().items.push_back(view->paperItem(
        picture, QPointF(firebox.center().x() + 20, firebox.top() + 0.3 * firebox.height()), 0, {}));

    for (int i = 0; i < count; ++i) {
        view->advance(float(1 / fps));
        std::optional<RoomUniforms> u = view->uniforms(QSize(W, H), float(i / fps + 10));
        if (!u)
            continue;
        burnValues(*u);
        const QImage frame = cut(RoomShots::frame(*view, *u), crop);
        if (frame.isNull())
            continue;
        write(frame, out, QString::asprintf("burn_%04d.png", i));
    }
    print(QStringLiteral("burn test: %1 frames").arg(count));
}

void burnVideo(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait)
{
    const std::optional<BurnRequest> request = burnVideoRequest(value);
    const std::shared_ptr<const RoomScene> scene = request ? RoomScene::load(request->room) : nullptr;
    if (!scene) {
        print(burnVideoUsage);
        return;
    }
    if (const QString refusal = burnVideoRefusal(*request); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    const double fps = request->fps;
    std::unique_ptr<RoomView> view = burnRoom(scene, request->time);
    GpuTexturePtr picture = filePicture(request->file, wait);
    if (!picture) {
        print(QStringLiteral("no picture of ") + request->file);
        return;
    }
    const QRectF firebox = view->rect(scene->layout().firebox);
    const QRect crop = burnVideoCrop(firebox);
    const QPointF drop = burnVideoDrop(firebox);
    const int count = burnVideoFrames(fps, request->seconds);
    if (const QString refusal = diskRefusal("TOLVEK_BURN_VIDEO", count, crop.size(), freeBytes(out)); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    {
        // A clip description that cannot be written leaves the frames still worth making.
        SafeFile::write(out.filePath(QStringLiteral("clip.json")), clipJson(crop, dropInCrop(drop, crop), fps, request->dropAt));
    }

    bool thrown = false;
    for (int i = 0; i < count; ++i) {
        const double t = i / fps;
        if (!thrown && t >= request->dropAt) {
            view->burns().items.push_back(view->paperItem(picture, drop, 0, {}));
            thrown = true;
        }
        view->advance(float(1 / fps));
        std::optional<RoomUniforms> u = view->uniforms(QSize(videoW, videoH), float(t + 10));
        if (!u)
            continue;
        burnValues(*u);
        const QImage frame = cut(RoomShots::frame(*view, *u), crop);
        if (frame.isNull())
            continue;
        write(frame, out, QString::asprintf("v_%04d.png", i));
    }
    print(burnVideoLine(count, crop));
}

void snowballTest(const QDir& out, const Printer& print)
{
    std::vector<SnowSurface> surfaces = {surface(1, {30, 40, 560, 480}, 32, 588, 15, false, 10),
                                         surface(2, {900, 120, 500, 420}, 902, 1398, 15, false, 10),
                                         surface(3, {420, 832, 600, 68}, 422, 1018, 20, true, 26)};
    const QRectF fire(700, 640, 150, 120);

    QImage ground = background(W, H);
    {
        QPainter p(&ground);
        p.setRenderHint(QPainter::Antialiasing);
        for (const SnowSurface& s : surfaces)
            if (!s.isDock) {
                QPainterPath window;
                window.addRoundedRect(s.rect, 10, 10);
                p.fillPath(window, QColor::fromRgbF(0.16f, 0.17f, 0.2f));
            }
    }
    ground = dockPicture(ground, W, H);
    {
        QPainter p(&ground);
        p.fillRect(fire, QColor::fromRgbF(0.95f, 0.45f, 0.1f, 0.85f));
    }
    const FrostUniforms record = frostRecord({0, 0}, 0, 0, 0, 0);
    SnowField field(QSizeF(W, H));

    const auto render = [&](FrostRenderer& frost, SnowRenderer& snow, float time) {
        GpuTexturePtr texture = target(W, H);
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        GpuCommandBufferPtr buffer = commands();
        frost.encode(pass, *buffer, record,
                     [&](GpuRenderEncoder& enc) { snow.encode(field, enc, QSizeF(W, H), time); });
        return composite(ground, finish(buffer, texture));
    };

    if (qEnvironmentVariable("TOLVEK_SNOWBALL_TEST") == QLatin1String("blizzard")) {
        for (int i = 0; i < 600; ++i)
            field.step(dt, 3, 0, surfaces);
        const double start = Clock::media().now();
        for (int i = 0; i < 300; ++i)
            field.step(dt, 3, 0, surfaces);
        const double elapsed = Clock::media().now() - start;
        print(QStringLiteral("blizzard: %1 flakes, step %2 ms").arg(field.flakes().size()).arg(fixed(elapsed / 300 * 1000, 3)));
        FrostRenderer frost(W, H, 1.0, 3.7f);
        SnowRenderer snow;
        write(render(frost, snow, 1), out, QStringLiteral("blizzard.png"));
        return;
    }

    field.fireTarget = fire;
    field.fireLit = true;
    field.onFire = [&](float radius, bool lit) {
        print(QStringLiteral("snowball in the fire: r %1, lit %2").arg(fixed(radius, 1), lit ? QStringLiteral("yes") : QStringLiteral("no")));
    };
    for (int i = 0; i < 1800; ++i)
        field.step(dt, 1, 0, surfaces);
    FrostRenderer frost(W, H, 1.0, 3.7f);
    SnowRenderer snow;
    int f = 0;
    const auto step = [&](int n, float rate, const std::function<void(int)>& action) {
        for (int k = 1; k <= n; ++k) {
            if (action)
                action(k);
            field.step(dt, rate, 0, surfaces);
            ++f;
            if (f % 2 == 0)
                write(render(frost, snow, float(f) / 30), out, QString::asprintf("ball_%03d.png", f / 2));
        }
    };
    const auto heldRadius = [&] { return field.held ? double(field.held->radius()) : 0.0; };

    step(4, 0.3f, {});
    print(QStringLiteral("snow depth on the first window: ") + shortest(field.snowDepth(QPointF(100, 34))));
    const bool grabbed = field.pickUp(QPointF(100, 34));
    print(QStringLiteral("grabbed: ") + (grabbed ? QStringLiteral("true") : QStringLiteral("false")));
    step(45, 0.3f, [&](int k) { field.carry(QPointF(100 + 9.5 * k, 34)); });
    print(QStringLiteral("ball after rolling 430 pt: r ") + fixed(heldRadius(), 1));
    field.release({300, 0});
    step(80, 0.3f, {});
    field.pickUp(QPointF(960, 113));
    step(30, 0.3f, [&](int k) { field.carry(QPointF(960 + 8 * k, 113)); });
    print(QStringLiteral("second ball: r ") + fixed(heldRadius(), 1));
    field.release({120, -650});
    step(60, 0.3f, {});
    // The second window closes: its snow falls.
    std::erase_if(surfaces, [](const SnowSurface& s) { return s.id == 2; });
    step(50, 0.3f, {});
}

} // namespace RenderTest
