#include "devmodes/Bench.h"

#include "devmodes/BenchTiming.h"
#include "fireplace/FireModel.h"
#include "overlay/FireflyField.h"
#include "overlay/FrostRenderer.h"
#include "overlay/LeafField.h"
#include "overlay/RainField.h"
#include "overlay/SnowField.h"
#include "overlay/SnowRenderer.h"
#include "platform/Screens.h"
#include "platform/gpu/GpuCommands.h"
#include "platform/x11/WindowList.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"
#include "shaders/GPU.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace Bench {

namespace {

using BenchTiming::GpuFrames;

constexpr float dt = 1.0f / 30;

GpuTexturePtr target(int width, int height)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, width, height);
    descriptor.usage = textureUsageRenderTarget;
    return GPU::shared().device->makeTexture(descriptor);
}

LeafField::Style leafStyle(bool petals)
{
    LeafField::Style s;
    if (!petals) {
        s.atlas = QStringLiteral("leaves.png");
        s.size = { 17, 28 };
        s.spawn = { 0.16f, 0.17f };
        s.fall = { 34, 52 };
        s.swayAmp = { 18, 42 };
        s.swayRate = { 1.1f, 1.9f };
        s.tumble = 0.45f;
        s.ledgeSpacing = 55;
    } else {
        s.atlas = QStringLiteral("petals.png");
        s.size = { 10, 16 };
        s.spawn = { 0.3f, 0.3f };
        s.fall = { 17, 28 };
        s.swayAmp = { 16, 38 };
        s.swayRate = { 1.3f, 2.4f };
        s.tumble = 0.7f;
        s.ledgeSpacing = 32;
    }
    return s;
}

// The room record with a state's fire values written over it.
struct RoomState {
    const char* name;
    float light, intensity, lit, logs;
    std::optional<float> frost;   // none: as the view computed it
    int pile;
};
constexpr RoomState burning { "burning", 1, 1, 1, 3, 0.0f, 3 };
constexpr RoomState coldFrost { "cold + frost", 0, 0, 0, 1, 1.2f, 1 };
constexpr RoomState camp { "camp", 1, 1, 1, 3, std::nullopt, 3 };

void writeState(RoomUniforms& u, const RoomState& s)
{
    u.light = s.light;
    u.intensity = s.intensity;
    u.lit = s.lit;
    u.logs = s.logs;
    u.charAmt = 0.3f;
    u.topLog = 0.8f;
    if (s.frost)
        u.frost = *s.frost;
}

class Report {
public:
    explicit Report(const Options& o) : o_(o), run_ { o.frames, o.warmUp } {}

    void line(const std::string& text)
    {
        std::fputs(text.c_str(), o_.out);
        std::fputc('\n', o_.out);
        std::fflush(o_.out);
    }

    // Times one case and prints its line.
    void gpu(const std::string& name, const std::function<void(GpuCommandBuffer&, int)>& encode)
    {
        const BenchTiming::GpuTime t = BenchTiming::timeGpu(run_, encode);
        std::string text = BenchTiming::gpuLine(name, t.gpuMs);
        if (o_.wall)
            text += "  (wall " + BenchTiming::fixed(t.wallMs, 2, 6) + " ms)";
        line(text);
    }

    // Times `count` runs of `body` and prints the mean.
    template <typename Body> void cpu(const std::string& name, int count, Body body)
    {
        const BenchTiming::Meter meter;
        for (int i = 0; i < count; ++i)
            body(i);
        line(BenchTiming::cpuLine(name, count > 0 ? meter.wallMs() / count : 0));
    }

    int steps(int full) const { return std::max(1, int(std::lround(full * o_.steps))); }

private:
    const Options& o_;
    GpuFrames run_;
};

GpuRenderPassDescriptor pass(const GpuTexturePtr& texture, bool clearColour)
{
    GpuRenderPassDescriptor p;
    p.colorAttachments[0].texture = texture;
    p.colorAttachments[0].loadAction = LoadAction::clear;
    p.colorAttachments[0].storeAction = StoreAction::store;
    if (clearColour)
        p.colorAttachments[0].clearColor = { 0, 0, 0, 0 };
    return p;
}

float frameTime(int i) { return float(i) / 30.0f; }

} // namespace

std::vector<SnowSurface> surfaces(double h)
{
    const auto surface = [](std::int64_t id, QRectF rect, double lo, double hi, float maxHeight, bool dock, double radius) {
        SnowSurface s;
        s.id = id;
        s.rect = rect;
        s.spans = { { lo, hi } };
        s.maxHeight = maxHeight;
        s.isDock = dock;
        s.cornerRadius = radius;
        return s;
    };
    return { surface(1, QRectF(30, 40, 560, 480), 32, 588, 15, false, 10),
             surface(2, QRectF(820, 80, 580, 560), 822, 1398, 15, false, 10),
             surface(3, QRectF(420, h - 68, 600, 68), 422, 1018, 20, true, 26) };
}

void run(const Options& o)
{
    Report report(o);

    // The screen and the target.
    QSizeF size(1440, 900);
    double scale = 2;
    if (o.screen) {
        size = *o.screen;
        scale = o.scale > 0 ? o.scale : 1;
    } else if (QGuiApplication::instance()) {
        const std::vector<ScreenInfo> screens = Screens::all();
        if (!screens.empty()) {
            size = screens.front().frame.size();
            scale = screens.front().scale;
        }
    }
    const double w = size.width(), h = size.height();
    const int W = int(w * scale), H = int(h * scale);
    report.line("screen " + std::to_string(int(w)) + "x" + std::to_string(int(h)) + " pt, drawable " + std::to_string(W) + "x"
                + std::to_string(H) + " px");
    const GpuTexturePtr benchTarget = target(W, H);
    if (!benchTarget) {
        report.line("no " + std::to_string(W) + "x" + std::to_string(H) + " target: the GPU has no room for it");
        return;
    }
    const std::vector<SnowSurface> synthetic = surfaces(h);

    report.line("GPU per frame:");
    report.gpu("empty pass (clear only)", [&](GpuCommandBuffer& commands, int) {
        if (auto enc = commands.makeRenderEncoder(pass(benchTarget, false)))
            enc->endEncoding();
    });

    // Frost and mist: one renderer for all six.
    {
        FrostRenderer frost(W, H, scale, 3.7f);
        struct FrostCase {
            const char* name;
            float level, glow;
        };
        for (const FrostCase& c : { FrostCase { "overlay: frost 0, glow 0", 0, 0 }, FrostCase { "overlay: frost 0, firelight", 0, 0.9f },
                                    FrostCase { "overlay: frost 1.0", 1.0f, 0 }, FrostCase { "overlay: frost 2.45", 2.45f, 0 },
                                    FrostCase { "overlay: mist 1.0 (rain rooms)", 1.0f, 0 },
                                    FrostCase { "overlay: mist 2.45 (rain rooms)", 2.45f, 0 } }) {
            const bool mist = std::string_view(c.name).find("mist") != std::string_view::npos;
            report.gpu(c.name, [&](GpuCommandBuffer& commands, int i) {
                FrostUniforms u;
                u.glowPos = { float(w * 0.5), float(h - 60) };
                u.level = c.level;
                u.glow = c.glow;
                u.time = frameTime(i);
                u.flicker = 1;
                u.style = mist ? 1 : 0;
                frost.encode(pass(benchTarget, false), commands, u);
            });
        }
    }

    // The particle fields, grown untimed, then drawn.
    SnowRenderer particles;
    const auto drawParticles = [&](OverlayParticles& field) {
        return [&field, &particles, &benchTarget, size](GpuCommandBuffer& commands, int i) {
            if (auto enc = commands.makeRenderEncoder(pass(benchTarget, true))) {
                particles.encode(field, *enc, size, frameTime(i));
                enc->endEncoding();
            }
        };
    };
    SnowField snow(size);
    for (int i = 0, n = report.steps(1800); i < n; ++i)
        snow.step(dt, 1, 0, synthetic);
    report.gpu("overlay: snow only (full snowfall)", drawParticles(snow));

    RainField rain(size);
    for (int i = 0, n = report.steps(1800); i < n; ++i)
        rain.step(dt, 1, 0);
    report.gpu("overlay: raindrops only (full rain)", drawParticles(rain));

    LeafField leaves(size, leafStyle(false));
    for (int i = 0, n = report.steps(3600); i < n; ++i)
        leaves.step(dt, 1, 1, synthetic);
    report.gpu("overlay: leaves only (" + std::to_string(leaves.leaves().size()) + " leaves)", drawParticles(leaves));
    {
        LeafField petals(size, leafStyle(true));
        for (int i = 0, n = report.steps(3600); i < n; ++i)
            petals.step(dt, 1, 1, synthetic);
        report.gpu("overlay: petals only (" + std::to_string(petals.leaves().size()) + " petals)", drawParticles(petals));
    }
    {
        FireflyField flies(size);
        for (int i = 0, n = report.steps(2700); i < n; ++i)
            flies.step(dt, 1, synthetic);
        report.gpu("overlay: fireflies only (" + std::to_string(flies.flies().size()) + " fireflies)", drawParticles(flies));
    }

    // The rooms at night, each burning and then cold with frost on the panes.
    const auto roomView = [&](const QString& id) -> std::unique_ptr<RoomView> {
        auto scene = RoomScene::load(id);
        if (!scene)
            return nullptr;
        auto view = std::make_unique<RoomView>(size, scene, FireModel::shared(), nullptr);
        view->show(QStringLiteral("night"));
        view->advance(30);
        return view;
    };
    const auto drawRoom = [&](RoomView& view, const GpuTexturePtr& roomTarget, QSize drawable, const RoomState& state) {
        return [&view, roomTarget, drawable, &state](GpuCommandBuffer& commands, int i) {
            auto u = view.uniforms(drawable, frameTime(i));
            if (!u)
                return;   // no painting: the buffer goes empty
            writeState(*u, state);
            view.encode(pass(roomTarget, false), commands.shared_from_this(), *u);
        };
    };
    for (const QString& id : RoomScene::roomIds()) {
        auto view = roomView(id);
        if (!view)
            continue;
        const QSize drawable = view->drawableSize();
        const GpuTexturePtr roomTarget = target(drawable.width(), drawable.height());
        if (!roomTarget)
            continue;
        if (id == QLatin1String("lodge"))
            report.line("  (room drawable " + std::to_string(drawable.width()) + "x" + std::to_string(drawable.height()) + " px)");
        for (const RoomState* state : { &burning, &coldFrost }) {
            view->debugPile = std::pair { state->pile, 0.0f };
            report.gpu("room " + id.toStdString() + ": " + state->name, drawRoom(*view, roomTarget, drawable, *state));
        }
    }

    // The camp's passes one by one.
    if (auto view = roomView(QStringLiteral("pixelcamp"))) {
        view->debugPile = std::pair { 3, 0.0f };
        const QSize drawable = view->drawableSize();
        if (const GpuTexturePtr roomTarget = target(drawable.width(), drawable.height())) {
            const QStringList all { QStringLiteral("fire"), QStringLiteral("base"), QStringLiteral("window"),
                                    QStringLiteral("firebox"), QStringLiteral("top") };
            for (const char* only : { "fire", "window", "firebox", "base" }) {
                RoomView::benchSkip() = QSet<QString>(all.begin(), all.end());
                RoomView::benchSkip().remove(QString::fromLatin1(only));
                report.gpu(std::string("camp burning, only ") + only, drawRoom(*view, roomTarget, drawable, camp));
            }
            RoomView::benchSkip().clear();
        }
    }

    report.line("CPU per frame:");
    report.cpu("snow step (full snowfall)", report.steps(300), [&](int) { snow.step(dt, 1, 0, synthetic); });
    {
        SnowField light(size);
        for (int i = 0, n = report.steps(900); i < n; ++i)
            light.step(dt, 0.35f, 0.38f, synthetic);
        report.cpu("snow step (fire lit, light snow)", report.steps(300), [&](int) { light.step(dt, 0.35f, 0.38f, synthetic); });
    }
    std::vector<SnowVertex> vertices;
    std::size_t snowWritten = 0;
    report.cpu("snow vertices", report.steps(300), [&](int) {
        vertices.clear();
        const int bound = snow.vertexBound();
        vertices.resize(std::size_t(std::max(bound, 0)));
        SnowVertexWriter writer(vertices.data(), vertices.size());
        snow.writeVertices(writer);
        snowWritten = writer.count();
    });
    report.cpu("leaves step", report.steps(300), [&](int) { leaves.step(dt, 1, 1, synthetic); });
    report.cpu("rain step (full rain)", report.steps(300), [&](int) { rain.step(dt, 1, 0); });
    int rainCount = 0;
    {
        std::vector<SnowVertex> scratch(rainScratchVertices);
        report.cpu("rain vertices", report.steps(300), [&](int) {
            int trailPoints = 0;
            for (const auto& runner : rain.runners())
                trailPoints += int(runner.trail.pts.size());
            for (const auto& trail : rain.drying())
                trailPoints += int(trail.pts.size());
            rainCount = rainVertices(int(rain.drops().size() + rain.runners().size()), trailPoints);
            if (rainCount > rainScratchVertices) {
                rainCount = 0;
                return;
            }
            SnowVertexWriter writer(scratch.data(), scratch.size());
            rain.writeVertices(writer);
        });
    }
    report.line("rain: " + std::to_string(rain.drops().size() + rain.runners().size()) + " drops, " + std::to_string(rainCount)
                + " vertices");
    report.cpu("window list (X server)", report.steps(50), [&](int) {
        const std::vector<WindowInfo> windows = X11WindowList::shared().onScreenWindows();
        (void)windows;
    });
    report.line("snow: " + std::to_string(snow.flakes().size()) + " flakes, " + std::to_string(snowWritten) + " vertices");
}

} // namespace Bench
