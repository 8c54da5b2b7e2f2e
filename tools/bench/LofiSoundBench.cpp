// The lofi scenes' sound: what the audio thread (and the loops' reading) costs per buffer.
#include "Bench.h"

#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/Reverb.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/LoopStream.h"

#include <chrono>
#include <thread>
#include <vector>

BENCH_CASE(lofiSound, "a lofi scene's whole sound at its defaults: layers, reverb, loops streamed, 48 kHz out, per 512-frame buffer")
{
    for (const char* id : {"study", "market", "train", "camper"}) {
        const auto spec = LofiSpec::named(QString::fromLatin1(id));
        if (!spec)
            continue;
        Defaults defaults;
        ManualClock clock(1000);
        auto owned = std::make_unique<NullAudioDevice>(NullAudioDevice::Options{.fixedRate = 48000});
        NullAudioDevice* device = owned.get();
        const QString sounds = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/");
        LofiAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::move(owned);
        setup.clock = &clock;
        setup.findLoop = [&](const QString& name) -> std::optional<QString> { return sounds + name + QStringLiteral(".m4a"); };
        LofiAudio audio(std::move(setup));
        audio.setSpec(spec);
        audio.setFlags(std::make_shared<LofiFlags>());
        audio.refresh();
        audio.waitForLoopLoads();
        std::vector<float> out(2 * 512);
        // The loops fade in over the ticks; the layers over the first second.
        for (int k = 0; k < 60; ++k) {
            clock.advance(0.05);
            audio.update();
            for (int b = 0; b < 5; ++b)
                device->pull(out.data(), 512);
        }
        std::vector<const LoopStream*> streams;
        for (const QString& key : audio.playerKeys())
            if (const LoopStream* s = audio.loopStream(key))
                streams.push_back(s);
        // Pulled faster than real time, the pulls wait for the rings every second of sound;
        // the decoding that refills them is counted with the rendering.
        const auto waitForRings = [&] {
            // Looked at rarely: the waiting costs next to nothing.
            for (int k = 0; k < 300; ++k) {
                bool full = true;
                for (const LoopStream* s : streams)
                    if (s->ringFrames() > 0 && !s->failed() && s->buffered() < s->ringFrames() - 4096)
                        full = false;
                if (full)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        uint64_t underruns = 0;
        for (const LoopStream* s : streams)
            underruns -= s->underruns();
        const int buffers = 2800; // 30 s
        waitForRings();
        const bench::Meter meter;
        for (int k = 0; k < buffers; ++k) {
            if (k % 90 == 0) {
                waitForRings();
                clock.advance(0.05);
                audio.update();
            }
            device->pull(out.data(), 512);
        }
        const double us = meter.cpuMs() * 1000 / buffers;
        for (const LoopStream* s : streams)
            underruns += s->underruns();
        bench::print("%-7s %zu layers, %zu loops: %.1f us of CPU per buffer (%.2f %% of a core in real time); %llu dry reads",
                     id, audio.synthKeys().size(), audio.playerKeys().size(), us, us / 10667 * 100,
                     (unsigned long long)underruns);
    }
    // The shared reverb alone, for scale: it runs whatever the scene.
    Reverb reverb;
    std::vector<float> send(1024, 0.01f), left(1024), right(1024);
    for (size_t i = 0; i < send.size(); ++i)
        send[i] = float(int(i * 7919 % 2001) - 1000) * 1e-4f;
    const int chunks = 4000;
    const bench::Meter meter;
    for (int k = 0; k < chunks; ++k)
        reverb.run(send.data(), left.data(), right.data(), 1024);
    const double us = meter.cpuMs() * 1000 / chunks / 2;
    bench::print("the reverb alone: %.1f us of CPU per 512 frames (checksum %.4f)", us, double(left[17] + right[900]));
}
