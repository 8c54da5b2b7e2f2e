// What each lofi scene costs a frame at 1920 x 1080 in both ways of drawing it (the whole
// frame, and the kept frame drawn again where something moves), with every effect on, with
// none (the painting alone), and with each effect alone: the table the scene costs are
// compared by. LOFI_COST_SCENES picks scenes by id ("study,market"); LOFI_COST_EFFECTS=0
// leaves out the effects one by one.
#include "Bench.h"

#include "GpuTestSupport.h"
#include "lofi/LofiRenderer.h"
#include "scenes/LofiCatalog.h"
#include "shaders/GPU.h"

#include <QImage>

#include <vector>

namespace {

constexpr int width = 1920, height = 1080;
constexpr float dt = 1.0f / 24;

struct Cost {
    double full = 0;   // ms of CPU a whole frame (median)
    double kept = 0;   // ms of CPU a kept frame (median)
    double keptKpx = 0;   // thousands of pixels drawn again a kept frame
};

class SceneMeter {
public:
    SceneMeter(const LofiSpec& spec, std::unique_ptr<LofiRenderer> renderer)
        : spec_(spec), renderer_(std::move(renderer)),
          target_(gputest::target(PixelFormat::bgra8Unorm, width, height)),
          kept_(gputest::target(PixelFormat::bgra8Unorm, width, height))
    {
    }

    Cost measure(const LofiOn& on)
    {
        renderer_->on = on;
        warm(on, 240);
        Cost cost;
        cost.full = frames(false, nullptr);
        renderer_->forgetKept();
        double kpx = 0;
        cost.kept = frames(true, &kpx);
        cost.keptKpx = kpx;
        return cost;
    }

private:
    // Ten seconds of the scene's time without drawing: its particles come to their numbers.
    void warm(const LofiOn& on, int steps)
    {
        const bool zoom = on.has(QStringLiteral("sway"));
        const auto place = LofiRenderer::fill(renderer_->plateSize(), QSizeF(width, height), 0, zoom);
        const float W = spec_.pixel ? 320 : place.width, H = spec_.pixel ? 180 : place.height;
        for (int i = 0; i < steps; ++i) {
            renderer_->n.reset();
            renderer_->a.reset();
            renderer_->script->frame(renderer_->n, renderer_->a, W, H, t_, dt, on);
            t_ += dt;
        }
    }

    // The median CPU of 24 frames, after two not counted (a kept frame's first is whole).
    double frames(bool kept, double* kpx)
    {
        std::vector<double> cpu;
        std::uint64_t pixels = 0;
        for (int i = 0; i < 26; ++i) {
            const bench::Meter meter;
            auto commands = GPU::shared().queue->commandBuffer();
            std::uint64_t drawn = 0;
            if (kept) {
                const auto rects = renderer_->encodeKept(kept_, commands, 1, t_, dt);
                if (rects)
                    for (const QRect& r : *rects)
                        drawn += std::uint64_t(r.width()) * std::uint64_t(r.height());
            } else {
                renderer_->encode(GpuRenderPassDescriptor::clearing(target_, {0, 0, 0, 0}), commands,
                                  QSize(width, height), 1, t_, dt);
            }
            commands->commit();
            commands->waitUntilCompleted();
            t_ += dt;
            if (i >= 2) {
                cpu.push_back(meter.cpuMs());
                pixels += drawn;
            }
        }
        if (kpx)
            *kpx = double(pixels) / double(cpu.size()) / 1000;
        return bench::median(cpu);
    }

    const LofiSpec& spec_;
    std::unique_ptr<LofiRenderer> renderer_;
    GpuTexturePtr target_, kept_;
    float t_ = 0;
};

} // namespace

BENCH_CASE(lofiCosts, "ms of CPU a lofi scene frame at 1920 x 1080, whole and kept, with all effects, none and each alone")
{
    bench::print("renderer %s; whole frame / kept frame (kpx drawn again a kept frame); an effect alone is "
                 "given as its frame less the painting alone",
                 qPrintable(bench::rendererName()));
    const QStringList only = qEnvironmentVariable("LOFI_COST_SCENES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool effects = qEnvironmentVariable("LOFI_COST_EFFECTS") != QLatin1String("0");
    for (const LofiSpec& spec : LofiCatalog::all()) {
        if (!only.isEmpty() && !only.contains(spec.id))
            continue;
        const auto path = spec.imageURL();
        if (!path)
            continue;
        auto renderer = LofiRenderer::make(spec, QImage(*path));
        bench::require(bool(renderer), QStringLiteral("no renderer for ") + spec.id);
        SceneMeter meter(spec, std::move(renderer));
        LofiOn all;
        for (const auto& e : spec.effects)
            all.ids.insert(e.first);
        const Cost everything = meter.measure(all);
        const Cost bare = meter.measure(LofiOn{});
        bench::print("%-11s all %6.2f / %6.2f ms (%5.0f kpx)   painting alone %6.2f / %6.2f ms", qPrintable(spec.id),
                     everything.full, everything.kept, everything.keptKpx, bare.full, bare.kept);
        if (!effects)
            continue;
        for (const auto& e : spec.effects) {
            LofiOn one;
            one.ids.insert(e.first);
            const Cost alone = meter.measure(one);
            bench::print("    %-10s +%6.2f / +%6.2f ms (%5.0f kpx)", qPrintable(e.first), alone.full - bare.full,
                         alone.kept - bare.kept, alone.keptKpx);
        }
    }
}
