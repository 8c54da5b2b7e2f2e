#include "devmodes/EffectShots.h"

#include "devmodes/BurnShots.h"
#include "devmodes/RoomShots.h"
#include "devmodes/SiteShots.h"
#include "devmodes/SnowballPlay.h"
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
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace RenderTest {

namespace {

constexpr float dt = frameStep;
constexpr int W = desktopWidth;
constexpr int H = desktopHeight;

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

} // namespace RenderTest
