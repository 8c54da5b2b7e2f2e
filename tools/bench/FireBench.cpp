// The fire's model and its sound: what the tick's fire step and the audio thread cost.
#include "Bench.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/FireSynth.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <chrono>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

BENCH_CASE(fireModel, "the fire's step: an hour at speed 1 in steps of 0.05 s, as the tick takes them")
{
    constexpr int steps = 3600 * 20;
    std::vector<double> perStep;
    double sink = 0;
    for (int run = 0; run < 7; ++run) {
        Defaults store;
        ManualClock wall(1.7e9);
        FireModel model(store, wall);
        model.fuel = 5400;   // burns all hour
        model.light();
        const bench::Meter meter;
        for (int i = 0; i < steps; ++i) {
            model.advance(0.05 * model.speed());
            sink += model.intensity();
        }
        perStep.push_back(meter.cpuMs() * 1e6 / steps);
    }
    const double best = *std::min_element(perStep.begin(), perStep.end());
    const double worst = *std::max_element(perStep.begin(), perStep.end());
    bench::print("%d steps: per step median %.1f ns of CPU, best %.1f ns, worst %.1f ns (7 runs; checksum %.3f)", steps,
                 bench::median(perStep), best, worst, sink);
}

BENCH_CASE(fireSynth, "the fire's synthesiser alone, per buffer of 512 frames")
{
    struct Case {
        const char* what;
        bool voices;
    };
    for (const Case c : { Case { "bed and crackles (intensity 1)", false }, Case { "all six voices sounding", true } }) {
        FireSynth synth;
        std::vector<float> left(512), right(512);
        for (int k = 0; k < 200; ++k)
            synth.render(left.data(), right.data(), 512, 1, 0.8f);
        const int buffers = 4000;
        const bench::Meter meter;
        for (int k = 0; k < buffers; ++k) {
            if (c.voices && k % 40 == 0) {
                synth.thunk();
                synth.strike();
                synth.whoosh();
                synth.fizzle();
                synth.poke();
                synth.hiss(1);
            }
            synth.render(left.data(), right.data(), 512, 1, 0.8f);
        }
        const double us = meter.cpuMs() * 1000 / buffers;
        bench::print("%s: %.1f us of CPU per buffer (%.2f %% of 11.6 ms)", c.what, us, us / 11610 * 100);
    }
}

BENCH_CASE(fireGraph, "the fire's whole graph: synthesiser, two loops cross-fading, mixers, 48 kHz out")
{
    Defaults defaults;
    ManualClock clock(1000);
    auto owned = std::make_unique<NullAudioDevice>(NullAudioDevice::Options { .fixedRate = 48000 });
    NullAudioDevice* device = owned.get();
    const QString sounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/");
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.device = std::move(owned);
    setup.clock = &clock;
    setup.findLoop = [&](const QString& name) -> std::optional<QString> { return sounds + name + QStringLiteral(".m4a"); };
    FireAudio audio(std::move(setup));
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(0.05);
            audio.update();
        }
    };
    audio.setIntensity(1);
    audio.setAmbienceLevel(1);
    for (const char* loop : { "rain", "wind" }) {
        audio.setAmbience(QString::fromLatin1(loop));
        audio.update();
        audio.waitForLoopLoad();
        tick(loop[0] == 'r' ? 60 : 10);   // then both players sound
    }
    // The loops stream from their files through rings of a few seconds: pulled faster than
    // real time, the pulls wait for the rings every 2 s of sound, and the decoding that
    // refills them is counted with the rendering.
    const auto ringsFull = [&] {
        for (int slot = 0; slot < 2; ++slot) {
            const LoopStream* s = audio.loopStream(slot);
            if (s && s->ringFrames() > 0 && !s->failed() && s->buffered() < s->ringFrames() - 4096)
                return false;
        }
        return true;
    };
    const auto waitForRings = [&] {
        for (int k = 0; k < 2000 && !ringsFull(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<float> out(2 * 512);
    waitForRings();
    for (int k = 0; k < 100; ++k)
        device->pull(out.data(), 512);
    const int buffers = 2000;
    uint64_t underruns = 0;
    for (int slot = 0; slot < 2; ++slot)
        if (const LoopStream* s = audio.loopStream(slot))
            underruns -= s->underruns();
    waitForRings();
    const bench::Meter meter;
    for (int k = 0; k < buffers; ++k) {
        if (k % 180 == 0)
            waitForRings();
        device->pull(out.data(), 512);
    }
    const double us = meter.cpuMs() * 1000 / buffers;
    for (int slot = 0; slot < 2; ++slot)
        if (const LoopStream* s = audio.loopStream(slot))
            underruns += s->underruns();
    bench::print("two loops, converted to 48 kHz: %.1f us of CPU per 512-frame buffer (%.2f %% of 10.7 ms), "
                 "their decoding included; %llu dry reads", us, us / 10667 * 100, (unsigned long long)underruns);
}

BENCH_CASE(fireWithoutDevice, "what a machine without sound pays: the real output probed on the back-off's schedule")
{
    Defaults defaults;
    ManualClock clock(1000);
    FireAudio::Setup setup;
    setup.defaults = &defaults;
    setup.clock = &clock;
    const bench::Meter first;
    FireAudio audio(std::move(setup));
    const double firstMs = first.wallMs();
    if (audio.isRunning()) {
        bench::print("this machine has a sound output: nothing to measure");
        return;
    }
    audio.setIntensity(0.8f);
    const bench::Meter meter;
    for (int k = 0; k < 12000; ++k) {
        clock.advance(0.05);
        audio.update();
    }
    bench::print("first start %.1f ms; 10 simulated minutes (12,000 updates, %d start attempts): %.1f ms wall, "
                 "%.1f ms CPU, i.e. %.3f ms CPU per real minute",
                 firstMs, audio.startAttempts(), meter.wallMs(), meter.cpuMs(), meter.cpuMs() / 10);
}
