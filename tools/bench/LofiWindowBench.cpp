// Lofi scenes shown in their window on the display (1920 x 1080 under desktop-run or
// xvfb-run) at 24 frames a second: the program's CPU over a stretch, whole frames against
// the kept frame, with a synthetic load of effects-kit steps, as the scene scripts will emit.
#include "Bench.h"

#include "lofi/LofiKitPainted.h"
#include "lofi/LofiKitPixel.h"
#include "lofi/LofiWindow.h"
#include "platform/Screens.h"
#include "scenes/LofiCatalog.h"
#include "scenes/StudyScene.h"
#include "scenes/TrainScene.h"
#include "shaders/GPU.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

// The study at night: rain past the window, dust in the lamp's light, steam off the mug and
// the lamp's glow breathing.
class StudyLoad final : public LofiScript {
public:
    void frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn&) override
    {
        rain.step(n, dt, W, H, polyBox(StudyScene::outside()), 140, 1, 1, 1, 0.08f, { 0.75f, 0.8f, 0.9f }, 0);
        motes.step(a, dt, W, H, t, 40, 0.3f, { 1, 0.9f, 0.75f });
        steam.step(n, dt, W, H, 0.28f, 0.58f);
        a.glow(0.5f * W, 0.5f * H, 0.07f * W, { 1, 0.8f, 0.6f }, 0.25f + 0.05f * std::sin(2 * t));
    }
    RainSm rain;
    Motes motes;
    SteamSm steam;
};

// The night train: rain on both panes, drops running on the glass, steam over the cup, and
// optionally the carriage's sway (the painting moves every frame).
class TrainLoad final : public LofiScript {
public:
    explicit TrainLoad(bool sway) : sways(sway) {}
    void frame(Sketch& n, Sketch&, float, float, float, float dt, const LofiOn&) override
    {
        rain.step(n, dt, TrainScene::panes(), 160, { 0.55f, 0.6f, 0.75f }, 0.3f, 1);
        drops.step(n, dt, TrainScene::panes(), 0.3f, 0.3f, 1);
        steam.step(n, dt);
    }
    float sway(float t, const LofiOn&) override
    {
        if (!sways)
            return 0;
        const float p = std::fmod(t, 1.2f);
        const float b = p < 0.07f ? 1 - p / 0.07f : 0;
        return 1.6f * b + 0.9f * std::sin(1.9f * t);
    }
    bool sways;
    RainPx rain;
    DropsPx drops;
    SteamPx steam { 238, 130, 0.4f, 2.5f, 6, 1.5f, { 0.85f, 0.85f, 0.9f }, 0.35f };
};

struct Row {
    const char* scene;
    const char* load;
    std::function<std::unique_ptr<LofiScript>()> make;
    DrawTiers::Tier tier;
    bool sway = false;
};

void showFor(const Row& row, double seconds)
{
    auto spec = LofiSpec::named(QString::fromLatin1(row.scene));
    bench::require(spec.has_value(), QStringLiteral("no scene %1").arg(QString::fromLatin1(row.scene)));
    spec->make = row.make;
    auto renderer = LofiRenderer::make(*spec);
    bench::require(bool(renderer), QStringLiteral("no painting for %1").arg(spec->id));
    if (row.sway)
        renderer->on.ids.insert(QStringLiteral("sway"));
    QScreen* screen = QGuiApplication::primaryScreen();
    bench::require(screen, QStringLiteral("no screen"));
    ScreenInfo info;
    info.qtFrame = screen->geometry();
    info.scale = 1;
    auto window = LofiWindow::make(info, std::move(renderer));
    bench::require(bool(window), QStringLiteral("no window"));
    window->view().setForcedTier(row.tier);
    window->orderFront();
    // Settle: the window mapped and a second of frames.
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const int before = window->framesDrawn();
    const auto rects0 = window->view().presentedRects(), pixels0 = window->view().presentedPixels();
    const bench::Meter meter;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = meter.cpuMs(), wall = meter.wallMs();
    const int frames = std::max(window->framesDrawn() - before, 1);
    const double rects = double(window->view().presentedRects() - rects0) / frames;
    const double kpx = double(window->view().presentedPixels() - pixels0) / frames / 1000;
    bench::print("%-6s %-36s %-10s %5.1f%% of a core  %4.1f ms a frame  %4.1f frames/s  %5.1f rects %6.0f kpx a frame",
                 row.scene, row.load, DrawTiers::name(row.tier), 100 * cpu / wall, cpu / frames, frames * 1000 / wall,
                 rects, kpx);
    window->orderOut();
    GPU::shared().queue->waitUntilInFlightAtMost(0);
}

} // namespace

BENCH_CASE(lofiScene, "lofi scenes in their window at 24 fps, whole frames and kept frames, with effects-kit loads")
{
    bench::print("renderer %s", qPrintable(bench::rendererName()));
    using T = DrawTiers::Tier;
    const auto study = [] { return std::make_unique<StudyLoad>(); };
    const auto train = [] { return std::make_unique<TrainLoad>(false); };
    const auto swaying = [] { return std::make_unique<TrainLoad>(true); };
    const auto none = [] { return std::make_unique<LofiScript>(); };
    const Row rows[] = {
        { "study", "empty script", none, T::full },
        { "study", "empty script", none, T::economical },
        { "study", "rain 140, motes 40, steam, lamp glow", study, T::full },
        { "study", "rain 140, motes 40, steam, lamp glow", study, T::economical },
        { "train", "empty script", none, T::full },
        { "train", "empty script", none, T::economical },
        { "train", "rain 160, drops, steam", train, T::full },
        { "train", "rain 160, drops, steam", train, T::economical },
        { "train", "rain 160, drops, steam, sway", swaying, T::full, true },
        { "train", "rain 160, drops, steam, sway", swaying, T::economical, true },
    };
    // LOFI_BENCH_ROWS: the rows to run, by number from 0 ("2,3"); all without it.
    const QStringList only = qEnvironmentVariable("LOFI_BENCH_ROWS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const double seconds = qEnvironmentVariableIsSet("LOFI_BENCH_SECONDS") ? qEnvironmentVariable("LOFI_BENCH_SECONDS").toDouble() : 20;
    for (int i = 0; i < int(std::size(rows)); ++i)
        if (only.isEmpty() || only.contains(QString::number(i)))
            showFor(rows[i], seconds > 0 ? seconds : 20);
}
