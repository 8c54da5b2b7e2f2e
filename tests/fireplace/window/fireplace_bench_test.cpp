// Cost of the fireplace picture (printed, never asserted): milliseconds per frame of the
// whole pass, drawn and waited for, at one and two pixels per point: the single pass, the
// layers in two passes, and the layers one frame behind in one pass (as the view draws).
#include "FireplaceRender.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace firetest;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST(FireplaceBench, MillisecondsPerFrame)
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
    FireLayers layers;
    for (int scale : { 1, 2 }) {
        for (const Case& c : cases) {
            for (int way : { 0, 1, 2 }) {
                FireUniforms u = c.u;
                u.sizePx = Float2 { 260.0f * scale, 200.0f * scale };
                u.scale = float(scale);
                const GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, 260 * scale, 200 * scale);
                auto frame = [&] {
                    const GpuCommandBufferPtr commands = queue()->commandBuffer();
                    const auto pass = GpuRenderPassDescriptor::clearing(target, ClearColor {});
                    if (way == 1)
                        layers.encode(pass, *commands, u);
                    else if (way == 2)
                        layers.encodeOneFrameBehind(pass, *commands, u);
                    else
                        FireRenderer::encode(pass, *commands, u, fireDrawPipeline());
                    commands->commit();
                    commands->waitUntilCompleted();
                };
                frame();   // warm-up: the pipelines compile, the still parts are drawn
                constexpr int frames = 60;
                QElapsedTimer timer;
                timer.start();
                const double cpu0 = cpuSeconds();
                for (int i = 0; i < frames; ++i) {
                    u.time += 1.0f / 30;
                    frame();
                }
                const double cpu = cpuSeconds() - cpu0;
                std::printf("fireplace picture, %s, %dx, %s: %.2f ms per frame, %.2f ms of CPU (all threads) (%s)\n", c.name,
                            scale, way == 2 ? "in layers, one frame behind" : way == 1 ? "in layers" : "single pass", double(timer.nsecsElapsed()) / 1e6 / frames,
                            cpu * 1000 / frames, gputest::device().rendererName().toUtf8().constData());
            }
        }
    }
}

// The whole frame of the fireplace view in a shown window: the record, the pass, the
// present, and the cut-out shape when there is no compositing manager.
TEST(FireplaceBench, ViewFrameInAWindow)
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
    ASSERT_TRUE(gputest::spinUntil([&] { return window.isExposed(); }, 5000));
    view.draw();   // the shader library compiles
    for (bool shaped : { false, true }) {
        window.setCompositing(!shaped);
        view.draw();
        constexpr int frames = 60;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuSeconds();
        for (int i = 0; i < frames; ++i) {
            view.draw();
            GPU::shared().queue->waitUntilInFlightAtMost(0);
        }
        const double cpu = cpuSeconds() - cpu0;
        std::printf("fireplace view, %s: %.2f ms per frame, %.2f ms of CPU (all threads)\n",
                    shaped ? "cut to its picture (no compositing manager)" : "transparent (compositing manager)",
                    double(timer.nsecsElapsed()) / 1e6 / frames, cpu * 1000 / frames);
    }
}
