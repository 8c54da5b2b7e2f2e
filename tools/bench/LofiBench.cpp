// The lofi scenes: what a scene script costs per frame on the main thread, and a whole
// scene frame drawn offscreen at 1920 x 1080 with its painting, for every scene whose
// script draws.
#include "Bench.h"

#include "GpuTestSupport.h"
#include "lofi/LofiRenderer.h"
#include "scenes/LofiCatalog.h"
#include "shaders/GPU.h"

#include <QImage>

#include <vector>

namespace {

LofiOn everything(const LofiSpec& spec)
{
    LofiOn on;
    for (const auto& e : spec.effects)
        on.ids.insert(e.first);
    return on;
}

// W x H of the scene's drawing space for a 1920 x 1080 view: 320 x 180 art pixels, or the
// painting fitted to fill the view.
QSizeF space(const LofiSpec& spec) { return spec.pixel ? QSizeF(320, 180) : QSizeF(1920, 1080); }

} // namespace

BENCH_CASE(lofiScripts, "every lofi scene script's frame step with all its effects on, 24 fps, 1920 x 1080")
{
    for (const LofiSpec& spec : LofiCatalog::all()) {
        auto script = spec.make();
        const LofiOn on = everything(spec);
        const QSizeF size = space(spec);
        Sketch n, a;
        const int warm = 240, count = 2400;
        std::size_t prims = 0;
        bench::Meter meter;
        for (int i = 0; i < warm + count; ++i) {
            if (i == warm)
                meter.restart();
            n.reset();
            a.reset();
            script->frame(n, a, float(size.width()), float(size.height()), float(i) / 24, 1.0f / 24, on);
            if (i >= warm)
                prims += n.prims.size() + a.prims.size();
        }
        if (prims == 0)
            continue;  // a scene whose script draws nothing yet
        bench::print("%-11s %7.2f us of CPU a frame, %5.0f primitives", qPrintable(spec.id),
                     meter.cpuMs() * 1000 / count, double(prims) / count);
    }
}

BENCH_CASE(lofiFrames, "whole lofi scene frames offscreen at 1920 x 1080 after a 10 s warm-up, every scene that draws")
{
    for (const LofiSpec& spec : LofiCatalog::all()) {
        const auto path = spec.imageURL();
        if (!path)
            continue;
        auto renderer = LofiRenderer::make(spec, QImage(*path));
        bench::require(bool(renderer), QStringLiteral("no renderer for ") + spec.id);
        const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 1920, 1080);
        struct Figures {
            double cpu = 0, wall = 0, prims = 0;
        };
        // 48 frames after a 10 s warm-up, with the effects given.
        auto measure = [&](const LofiOn& on) {
            renderer->on = on;
            std::vector<double> cpu, wall;
            std::size_t prims = 0;
            for (int i = 0; i < 240 + 48; ++i) {
                const bench::Meter meter;
                auto commands = GPU::shared().queue->commandBuffer();
                renderer->encode(GpuRenderPassDescriptor::clearing(target, {0, 0, 0, 0}), commands, QSize(1920, 1080),
                                 1, float(i) / 24, 1.0f / 24);
                commands->commit();
                commands->waitUntilCompleted();
                if (i >= 240) {
                    cpu.push_back(meter.cpuMs());
                    wall.push_back(meter.wallMs());
                    prims += renderer->n.prims.size() + renderer->a.prims.size();
                }
            }
            return Figures{bench::median(cpu), bench::median(wall), double(prims) / 48};
        };
        const Figures all = measure(everything(spec));
        if (all.prims == 0)
            continue;
        const Figures bare = measure(LofiOn{});
        bench::print("%-11s %6.2f ms of CPU a frame (median), wall %6.2f ms, %5.0f primitives; the painting alone "
                     "%6.2f ms of CPU, wall %6.2f ms",
                     qPrintable(spec.id), all.cpu, all.wall, all.prims, bare.cpu, bare.wall);
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}
