// What the program pays with nothing moving: the controller resting (slow tick, no pointer
// poll) and the fireplace window with the fire out, each against the same thing kept at its
// brisk rate; and the fireplace window lit, a frame at a time.
#include "Bench.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"
#include "shell/ControllerFakes.h"
#include "shell/TickRules.h"

#include <QCoreApplication>

namespace {

// The event loop for `seconds` of wall time: CPU in ms a second.
double runFor(double seconds)
{
    const bench::Meter meter;
    while (meter.wallMs() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return meter.cpuMs() / seconds;
}

} // namespace

BENCH_CASE(restController, "the controller at rest (fire out, no room, pointer still): slow tick and resting poll against both brisk")
{
    for (const bool watched : { false, true }) {
        ControllerRig rig;
        rig.fire.fuel = 900;
        AppDelegate& app = rig.make();
        rig.events->pointerWatch = watched;
        app.applicationDidFinishLaunching();
        app.pollMouse();
        app.pollMouse();
        constexpr int ticks = 2000;
        const bench::Meter meter;
        for (int i = 0; i < ticks; ++i) {
            rig.media.advance(watched ? TickRules::idleTickSeconds : TickRules::tickSeconds);
            app.tick();
            if (app.pollTimerActive())
                for (int p = 0; p < (watched ? 0 : 1); ++p)
                    app.pollMouse();
        }
        const double perTick = meter.cpuMs() / ticks;
        const double perSecond = perTick / (app.tickIntervalMs() / 1000.0);
        bench::print("%s: %.4f ms of CPU a tick (with its poll), tick every %d ms, poll %s: %.3f ms of CPU a second",
                     watched ? "pointer from X input events" : "pointer polled", perTick, app.tickIntervalMs(),
                     app.pollTimerActive() ? "running" : "resting", perSecond);
    }
}

BENCH_CASE(fireplaceOut, "the fireplace window with the fire out in a shown window: CPU a second resting, ms a frame when drawn; lit for comparison")
{
    Defaults defaults;
    FireModel model(defaults);
    model.fuel = 3600;
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::make_unique<NullAudioDevice>();
    FireAudio audio(std::move(setup));
    TolvekWindow window(model, audio, &defaults);
    TolvekView& view = window.tolvekView();
    window.setCompositing(true);
    window.show();
    const bench::Meter waiting;
    while (!view.resting() && waiting.wallMs() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    bench::require(view.resting(), QStringLiteral("the fireplace window does not come to rest"));

    long drawn = view.framesDrawn();
    const double resting = runFor(5);
    bench::print("fire out, resting: %.3f ms of CPU a second, %ld frames drawn in 5 s", resting,
                 view.framesDrawn() - drawn);

    // The same still picture drawn every frame, as it was before the view rested.
    constexpr int frames = 60;
    const bench::Meter meter;
    for (int i = 0; i < frames; ++i) {
        view.invalidate();
        view.draw();
        GPU::shared().queue->waitUntilInFlightAtMost(0);
    }
    const double perFrame = meter.cpuMs() / frames;
    bench::print("fire out, drawn: %.2f ms of CPU a frame (all threads), %.1f ms a second at %d fps", perFrame,
                 perFrame * TolvekView::framesPerSecond, TolvekView::framesPerSecond);

    model.lit = true;
    model.catchUp = 1;
    view.refresh();
    drawn = view.framesDrawn();
    const double lit = runFor(5);
    const long litFrames = view.framesDrawn() - drawn;
    bench::print("fire lit: %.1f ms of CPU a second, %ld frames in 5 s, %.2f ms a frame", lit, litFrames,
                 litFrames > 0 ? lit * 5 / double(litFrames) : 0.0);
    bench::print("on %s", qPrintable(bench::rendererName()));
}
