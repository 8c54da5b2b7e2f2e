// The lofi scene scripts on the CPU: one minute of frames of every catalogue scene with all
// its effects on, without drawing: what a script costs per frame and how many primitives it
// hands the renderer.
#include "Bench.h"

#include "lofi/Lofi.h"
#include "scenes/LofiCatalog.h"

#include <algorithm>
#include <cstdio>

BENCH_CASE(lofiScripts, "every scene script's frame on the CPU, all effects on, 1440 frames at 1/24 s")
{
    for (const LofiSpec& spec : LofiCatalog::all()) {
        std::unique_ptr<LofiScript> script = spec.make();
        LofiOn on;
        for (const auto& effect : spec.effects)
            on.ids.insert(effect.first);
        Sketch n, a;
        const float W = spec.pixel ? 320 : 1920, H = spec.pixel ? 180 : 1080;
        const int frames = 24 * 60;
        std::size_t prims = 0, most = 0;
        bench::Meter meter;
        float t = 0;
        for (int i = 0; i < frames; ++i) {
            n.reset();
            a.reset();
            script->frame(n, a, W, H, t, 1.0f / 24, on);
            t += 1.0f / 24;
            prims += n.prims.size() + a.prims.size();
            most = std::max(most, n.prims.size() + a.prims.size());
        }
        const double us = 1000 * meter.cpuMs() / frames;
        bench::print("%-11s %7.2f us a frame, %6.1f primitives a frame (most %zu)", qPrintable(spec.id), us,
                     double(prims) / frames, most);
    }
}
