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
#include <QEventLoop>
#include <QTimer>

#include <vector>

namespace {

// The event loop for `seconds` of wall time: CPU in ms a second.
double runFor(double seconds)
{
    const bench::Meter meter;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return meter.cpuMs() / seconds;
}

} // namespace

BENCH_CASE(restController, "the controller at rest (fire out, no room, pointer still): a second of its ticks and polls, polled against resting")
{
    for (const bool watched : { false, true }) {
        ControllerRig rig;
        rig.fire.fuel = 900;
        AppDelegate& app = rig.make();
        rig.events->pointerWatch = watched;
        app.applicationDidFinishLaunching();
        // The sound engine pauses after its quiet ticks (the null device is pulled by hand).
        std::vector<float> buffer(2 * 2400);
        for (int i = 0; i < 60; ++i) {
            static_cast<NullAudioDevice&>(app.audio().engine().device()).pull(buffer.data(), 2400);
            app.pollMouse();
            rig.media.advance(0.05);
            app.tick();
        }
        // 200 seconds as the timers would run them.
        constexpr int seconds = 200;
        int ticks = 0, polls = 0;
        const bench::Meter meter;
        for (double t = 0; t < seconds;) {
            const double step = app.tickIntervalMs() / 1000.0;
            if (app.pollTimerActive()) {
                for (double p = 0; p < step; p += 1 / app.pollHz()) {
                    app.pollMouse();
                    ++polls;
                }
            }
            rig.media.advance(step);
            app.tick();
            ++ticks;
            t += step;
        }
        bench::print("%s: %d ticks and %d polls a second, %.3f ms of CPU a second",
                     watched ? "pointer from X input events" : "pointer polled", ticks / seconds, polls / seconds,
                     meter.cpuMs() / seconds);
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
