// The fireplace window's picture: offscreen at one and two pixels per point in its three
// ways, and the view's whole frame in a shown window.
#include "Bench.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "fireplace/window/FireplaceRender.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <QCoreApplication>

using namespace firetest;

BENCH_CASE(fireplacePicture, "the fireplace picture, drawn and waited for: single pass, in layers, in layers one frame behind")
{
    struct Case {
        const char* name;
        FireUniforms u;
    };
    FireUniforms out;
    out.logs = 2;
    out.topLog = 1;
    FireUniforms low = litFire();
    low.intensity = 0.2f;
    low.smoke = 0.35f;
    FireUniforms dragging = litFire();
    dragging.dragKind = 2;
    dragging.matchLit = 1;
    dragging.dragPos = Float2 { 200, 120 };
    const Case cases[] = { { "lit fire", litFire() },
                           { "fire out", out },
                           { "fire burning low, smoking", low },
                           { "lit fire, burning match", dragging } };
    const GPU& gpu = GPU::shared();
    FireLayers layers;
    for (int scale : { 1, 2 }) {
        for (const Case& c : cases) {
            for (int way : { 0, 1, 2 }) {
                FireUniforms u = c.u;
                u.sizePx = Float2 { 260.0f * scale, 200.0f * scale };
                u.scale = float(scale);
                const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 260 * scale, 200 * scale);
                auto frame = [&] {
                    const GpuCommandBufferPtr commands = gpu.queue->commandBuffer();
                    const auto pass = GpuRenderPassDescriptor::clearing(target, ClearColor {});
                    if (way == 1)
                        layers.encode(pass, *commands, u);
                    else if (way == 2)
                        layers.encodeOneFrameBehind(pass, *commands, u);
                    else
                        FireRenderer::encode(pass, *commands, u);
                    commands->commit();
                    commands->waitUntilCompleted();
                };
                frame();   // warm-up: the still parts are drawn
                constexpr int frames = 60;
                const bench::Meter meter;
                for (int i = 0; i < frames; ++i) {
                    u.time += 1.0f / 30;
                    frame();
                }
                bench::print("%s, %dx, %s: %.2f ms of CPU a frame (all threads), %.2f ms wall", c.name, scale,
                             way == 2   ? "in layers, one frame behind"
                             : way == 1 ? "in layers"
                                        : "single pass",
                             meter.cpuMs() / frames, meter.wallMs() / frames);
            }
        }
    }
    bench::print("on %s", qPrintable(bench::rendererName()));
}

BENCH_CASE(fireplaceView, "the fireplace view's whole frame in a shown window: record, pass, present, cut-out shape")
{
    Defaults defaults;
    FireModel model(defaults);
    model.fuel = 3600;
    model.lit = true;
    model.catchUp = 1;
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::make_unique<NullAudioDevice>();
    FireAudio audio(std::move(setup));
    TolvekWindow window(model, audio, &defaults);
    TolvekView& view = window.tolvekView();
    view.setPaused(true);   // frames drawn here only
    window.show();
    const bench::Meter waiting;
    while (!window.isExposed() && waiting.wallMs() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    bench::require(window.isExposed(), QStringLiteral("the window is not shown"));
    view.draw();
    for (bool shaped : { false, true }) {
        window.setCompositing(!shaped);
        view.draw();
        constexpr int frames = 60;
        const bench::Meter meter;
        for (int i = 0; i < frames; ++i) {
            view.draw();
            GPU::shared().queue->waitUntilInFlightAtMost(0);
        }
        bench::print("%s: %.2f ms of CPU a frame (all threads), %.2f ms wall",
                     shaped ? "cut to its picture (no compositing manager)" : "transparent (compositing manager)",
                     meter.cpuMs() / frames, meter.wallMs() / frames);
    }
}
