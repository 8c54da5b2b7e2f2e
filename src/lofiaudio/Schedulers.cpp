#include "lofiaudio/Schedulers.h"

#include <algorithm>
#include <cmath>

namespace schedulers {

namespace {

using Kind = Biquad::Kind;
using synth::frames;

constexpr Partial chimeTable[] = {{1.0f, 1.0f, 2.6f}, {2.76f, 0.3f, 1.1f}, {5.4f, 0.12f, 0.4f}};
constexpr Partial crossingTable[] = {{1.0f, 1.0f, 0.55f}, {2.41f, 0.35f, 0.3f}, {3.93f, 0.18f, 0.18f}};
constexpr Partial bellTable[] = {
    {0.5f, 0.45f, 6.0f}, {1.0f, 0.55f, 4.0f}, {1.19f, 0.4f, 3.0f}, {2.0f, 0.45f, 2.4f}, {2.52f, 0.16f, 1.2f}};
constexpr Partial sleighTable[] = {{1.0f, 1.0f, 0.16f}, {1.47f, 0.5f, 0.09f}, {2.09f, 0.3f, 0.05f}};
constexpr Partial musicBoxTable[] = {{1.0f, 1.0f, 1.5f}, {2.0f, 0.18f, 0.5f}, {4.95f, 0.07f, 0.12f}};
constexpr Partial washerTable[] = {{1.0f, 1.0f, 0.18f}, {2.1f, 0.3f, 0.08f}};

constexpr float chimeTableNotes[] = {1568, 1760, 2093, 2349, 2637, 3136};
constexpr float bellTableNotes[] = {392, 349.23f, 329.63f, 293.66f};

// 46 notes, 144 eighths: 24 bars of six.
constexpr Note melodyTable[] = {
    {392, 3},     {440, 1},     {392, 2},     {329.63f, 6}, {392, 3},     {440, 1},     {392, 2},
    {329.63f, 6}, {587.33f, 4}, {587.33f, 2}, {493.88f, 6}, {523.25f, 4}, {523.25f, 2}, {392, 6},
    {440, 4},     {440, 2},     {523.25f, 3}, {493.88f, 1}, {440, 2},     {392, 3},     {440, 1},
    {392, 2},     {329.63f, 6}, {440, 4},     {440, 2},     {523.25f, 3}, {493.88f, 1}, {440, 2},
    {392, 3},     {440, 1},     {392, 2},     {329.63f, 6}, {587.33f, 4}, {587.33f, 2}, {698.46f, 3},
    {587.33f, 1}, {493.88f, 2}, {523.25f, 6}, {659.26f, 6}, {523.25f, 3}, {392, 1},     {329.63f, 2},
    {392, 3},     {349.23f, 1}, {293.66f, 2}, {261.63f, 12},
};

constexpr std::pair<float, float> onC = {130.81f, 196.0f};
constexpr std::pair<float, float> onG = {98.0f, 146.83f};
constexpr std::pair<float, float> onF = {87.31f, 130.81f};
constexpr std::pair<float, float> bassTable[24] = {
    onC, onC, onC, onC, onG, onG, onC, onC, onF, onF, onC, onC,
    onF, onF, onC, onC, onG, onG, onC, onC, onC, onG, onC, onC,
};

constexpr int kEighths = 144;

// The common shape: step the timer over the block, handle every event at its offset.
template <class Handler>
BedScheduler onEvents(Every timer, Handler handler)
{
    return [timer, handler](Bed& layer, int n) mutable { timer.step(n, [&](int k) { handler(layer, k); }); };
}

bool isOn(const LofiFlag& flag) { return flag; }

// A struck tone (glide 1, no vibrato) at frame k.
Tone struck(int k, float f0, float f1, int glide, int len, int attack, float peak, float wet)
{
    return Tone({.delay = k,
                 .len = len,
                 .attack = attack,
                 .peak = peak,
                 .env = Tone::Env::struck(),
                 .f0 = f0,
                 .f1 = f1,
                 .glide = glide,
                 .expGlide = true,
                 .wet = wet});
}

// The owl's held hoots: a linear glide, an attack of 0.06 s, a release of 0.12 s, vibrato.
Tone hoot(int k, float f0, float f1, int len, float peak)
{
    return Tone({.delay = k,
                 .len = len,
                 .attack = 2880,
                 .peak = peak,
                 .env = Tone::Env::held(0.12f),
                 .f0 = f0,
                 .f1 = f1,
                 .glide = len,
                 .expGlide = false,
                 .vibRate = 7.0f,
                 .vibDepth = 6.0f,
                 .wet = 1.0f});
}

} // namespace

std::span<const Partial> chimePartials() { return chimeTable; }
std::span<const Partial> crossingBellPartials() { return crossingTable; }
std::span<const Partial> bellPartials() { return bellTable; }
std::span<const Partial> sleighPartials() { return sleighTable; }
std::span<const Partial> musicBoxPartials() { return musicBoxTable; }
std::span<const float> chimeNotes() { return chimeTableNotes; }
std::span<const float> bellNotes() { return bellTableNotes; }
std::span<const Note> melody() { return melodyTable; }
std::span<const std::pair<float, float>> bass() { return bassTable; }

// ---------------------------------------------------------------- traffic and machines

BedScheduler city(bool wet)
{
    // One passing vehicle per event: a noise band sweeping down over the whole pass.
    return onEvents(Every(4.0f, 13.0f), [wet](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float length = r.range(3.5f, 6.0f);
        const float f0 = r.range(1100.0f, 1500.0f);
        const float f1 = r.range(500.0f, 700.0f);
        const float peak = r.range(0.05f, 0.11f);
        layer.play(Swell({.delay = k,
                          .len = frames(length),
                          .peakAt = std::max(1, frames(length * 0.5f)),
                          .peak = peak,
                          .f0 = f0,
                          .f1 = f1,
                          .q = 0.6f,
                          .noise = Noise(wet ? Noise::Kind::white : Noise::Kind::pink),
                          .filt = Biquad(Kind::bandpass, f0, 0.6f)}));
    });
}

BedScheduler tube()
{
    return onEvents(Every::fixed(0.045f), [](Bed& layer, int k) {
        if (!isOn(layer.flags.flick))
            return;
        XRand& r = layer.rng;
        const float dur = r.range(0.02f, 0.06f);
        const float f = r.range(1500.0f, 3000.0f);
        const float amp = r.range(0.4f, 0.9f);
        layer.burst(k, dur, f, amp, 1.5f, Kind::bandpass);
    });
}

BedScheduler neon()
{
    return onEvents(Every::fixed(0.05f), [](Bed& layer, int k) {
        if (!isOn(layer.flags.zap))
            return;
        XRand& r = layer.rng;
        const float dur = r.range(0.015f, 0.05f);
        const float f = r.range(1800.0f, 4000.0f);
        const float amp = r.range(0.3f, 0.7f);
        layer.burst(k, dur, f, amp, 1.2f, Kind::bandpass);
    });
}

BedScheduler vending()
{
    return onEvents(Every::fixed(0.06f), [](Bed& layer, int k) {
        if (isOn(layer.flags.zap))
            layer.burst(k, 0.03f, 2500.0f, 0.3f, 1.0f, Kind::bandpass);
    });
}

BedScheduler radiator()
{
    // One knock or, about a third of the time, two.
    return onEvents(Every(2.5f, 11.0f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const int knocks = r.unit() < 0.35f ? 2 : 1;
        for (int i = 0; i < knocks; ++i) {
            const int start = k + int(r.range(0.12f, 0.3f) * float(i) * synth::kRateF);
            const float f = r.range(2200.0f, 3400.0f);
            layer.burst(start, 0.03f, f, 0.9f, 9.0f, Kind::bandpass);
            const float tone = r.range(1500.0f, 2100.0f);
            layer.play(struck(start, tone, tone, 1, 5760, 192, 0.125f, 0.0f));
        }
    });
}

BedScheduler clock()
{
    // Ticks high, tocks low, once a second.
    int count = 0;
    return onEvents(Every::fixed(1.0f), [count](Bed& layer, int k) mutable {
        layer.burst(k, 0.018f, count % 2 == 0 ? 3300.0f : 2600.0f, 0.9f, 7.0f, Kind::bandpass);
        ++count;
    });
}

BedScheduler washer()
{
    // A dull thump of the drum.
    return onEvents(Every(0.9f, 2.2f), [](Bed& layer, int k) {
        const float f = layer.rng.range(55.0f, 75.0f);
        layer.strike(k, f, washerTable, 0.22f, 0.0f);
    });
}

BedScheduler simmer()
{
    // One bubble: a short tone rising geometrically.
    return onEvents(Every(0.05f, 0.26f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float f0 = r.range(220.0f, 520.0f);
        const float d = r.range(0.03f, 0.07f);
        const float ratio = r.range(1.6f, 2.4f);
        const float peak = r.range(0.05f, 0.16f);
        layer.play(struck(k, f0, ratio * f0, std::max(1, frames(d)), std::max(241, frames(d)), 240, peak, 0.0f));
    });
}

BedScheduler drips()
{
    return onEvents(Every(0.25f, 1.6f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float f0 = r.range(900.0f, 1700.0f);
        const float peak = r.range(0.08f, 0.25f);
        layer.play(struck(k, f0, 0.55f * f0, 2880, 6720, 144, peak, 1.0f));
    });
}

BedScheduler rails()
{
    // The wheel pair clicks over a low thud.
    return onEvents(Every::fixed(1.2f), [](Bed& layer, int k) {
        layer.burst(k, 0.07f, 1300.0f, 0.7f, 1.2f, Kind::bandpass);
        layer.burst(k + 6240, 0.07f, 1500.0f, 0.6f, 1.2f, Kind::bandpass);
        layer.burst(k, 0.12f, 120.0f, 0.9f, 1.0f, Kind::lowpass);
    });
}

BedScheduler farTrain()
{
    // A distant train passing for 14 s, its wheels clicking louder towards the middle.
    return onEvents(Every(35.0f, 75.0f), [](Bed& layer, int k) {
        layer.play(Swell({.delay = k,
                          .len = 672000,
                          .peakAt = 302400,
                          .peak = 0.9f,
                          .f0 = 200.0f,
                          .f1 = 200.0f,
                          .q = 0.7f,
                          .noise = Noise(Noise::Kind::brown),
                          .filt = Biquad(Kind::lowpass, 200.0f, 0.7f)}));
        for (int j = 1; 0.9f * float(j) < 14.0f; ++j) {
            const float t = 0.9f * float(j);
            const float a = 0.25f * std::sin(kPi * t / 14.0f);
            const int start = k + frames(t);
            layer.burst(start, 0.06f, 900.0f, a, 1.0f, Kind::bandpass);
            layer.burst(start + 5760, 0.06f, 800.0f, 0.8f * a, 1.0f, Kind::bandpass);
        }
    });
}

// ---------------------------------------------------------------- nature

std::function<void(CicadaBed&, int)> cicadas()
{
    // One song per event: chirps 0.13 s apart that swell and fade over the first 71 %.
    Every timer(7.0f, 16.0f);
    return [timer](CicadaBed& layer, int n) mutable {
        timer.step(n, [&](int k) {
            XRand& r = layer.rng;
            const int chirps = int(r.range(22.0f, 40.0f));
            const float base = r.range(4300.0f, 4800.0f);
            for (int i = 0; i < chirps; ++i) {
                const float p = float(i) / float(chirps);
                const float g = std::sin(std::min(1.4f * p, 1.0f) * kPi);
                const int start = k + int(float(i) * 0.13f * synth::kRateF);
                const float f = (1.0f - 0.08f * p) * base * (i % 2 == 0 ? 1.0f : 0.97f);
                const float peak = (1.0f - 0.5f * p) * 0.5f * g * 0.35f;
                layer.play(struck(start, f, f, 1, 4320, 192, peak, 0.0f));
                layer.play(struck(start, 1.5f * f, 1.5f * f, 1, 2400, 192, 0.25f * peak, 0.0f));
            }
        });
    };
}

std::function<float()> cicadaDrone()
{
    // Pulses 38 times a second between 0.02 and 0.12, with a slow swell of 0.02.
    LFO pulse{38.0f, 0.05f, 0.0f};
    LFO swell{0.06f, 0.02f, 0.0f};
    return [pulse, swell]() mutable {
        const float a = pulse.sample();
        const float b = swell.sample();
        return 0.07f + a + b;
    };
}

BedScheduler owl()
{
    return onEvents(Every(14.0f, 30.0f), [](Bed& layer, int k) {
        layer.play(hoot(k, 390.0f, 358.8f, 36000, 0.35f));
        if (layer.rng.unit() < 0.7f) {
            layer.play(hoot(k + 91200, 370.0f, 340.4f, 7680, 0.22f));
            layer.play(hoot(k + 103200, 370.0f, 340.4f, 7680, 0.22f));
            layer.play(hoot(k + 117600, 400.0f, 368.0f, 48000, 0.32f));
        }
    });
}

BedScheduler chimes()
{
    return onEvents(Every(2.5f, 9.0f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const int notes = int(3.0f * r.unit()) + 1;
        for (int j = 0; j < notes; ++j) {
            const int start = k + int(r.range(0.12f, 0.5f) * float(j) * synth::kRateF);
            const float note = chimeTableNotes[std::min(int(6.0f * r.unit()), 5)];
            const float amp = r.range(0.06f, 0.13f);
            layer.strike(start, note, chimeTable, amp, 1.0f);
        }
    });
}

// ---------------------------------------------------------------- bells and music

BedScheduler crossingBell()
{
    // A ding every 0.43 s to block accuracy while the crossing rings; the first at once
    // when it starts after a pause.
    float elapsed = 1.0f;
    return [elapsed](Bed& layer, int n) mutable {
        elapsed += float(n) / synth::kRateF;
        if (isOn(layer.flags.crossOn) && elapsed >= 0.43f) {
            elapsed = 0.0f;
            layer.strike(0, 742.0f, crossingTable, 0.32f, 1.0f);
        }
    };
}

BedScheduler bells()
{
    return onEvents(Every(40.0f, 90.0f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float u1 = r.unit();
        const float u2 = r.unit();
        if (u1 < 0.45f) {
            // Tolling: a few slow strokes of one bell.
            const int strokes = int(r.range(3.0f, 7.0f));
            const float base = 196.0f + 24.0f * u2;
            for (int h = 0; h < strokes; ++h) {
                const int start = k + int(r.range(2.3f, 2.6f) * float(h) * synth::kRateF);
                const float detune = r.range(0.997f, 1.003f);
                layer.strike(start, base * detune, bellTable, 0.3f, 1.0f);
            }
            return;
        }
        // A peal: two or three rounds down the four bells.
        const int passes = int(2.0f + 2.0f * u2);
        for (int j = 0; j < passes; ++j) {
            for (int i = 0; i < 4; ++i) {
                const float at = std::max(0.0f, float(4 * j + i) * 0.62f + r.range(-0.03f, 0.03f));
                layer.strike(k + frames(at), bellTableNotes[i], bellTable, 0.17f, 1.0f);
            }
        }
    });
}

BedScheduler sleigh()
{
    // A sleigh passing: jingles and hooves in steps, swelling and falling in pitch as it
    // goes by. Up to 34 steps of 17 voices, all queued at the event.
    return onEvents(Every(30.0f, 70.0f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float duration = r.range(7.0f, 10.0f);
        const float stride = r.range(0.3f, 0.36f);
        float t = 0.0f;
        for (int i = 0; t < duration; ++i) {
            const float x = t / duration;
            const float e = std::pow(std::sin(kPi * x), 1.6f);
            const float doppler = 1.025f - 0.05f * x;
            const int a = k + frames(t);
            const int jingles = int(r.range(3.0f, 6.0f));
            for (int j = 0; j < jingles; ++j) {
                const int start = a + frames(r.range(0.0f, 0.07f));
                const float f = r.range(2600.0f, 4200.0f) * doppler;
                layer.strike(start, f, sleighTable, 0.07f * e, 0.0f);
                if (j == 0)
                    layer.burst(start, 0.05f, 7000.0f, 0.12f * e, 1.5f, Kind::bandpass);
            }
            layer.burst(a, 0.06f, 240.0f, 0.5f * e, 1.2f, Kind::lowpass);
            t += stride * (i % 2 == 0 ? 0.85f : 1.15f);
        }
    });
}

float musicBoxTime(int eighth)
{
    float t = 0.0f;
    for (int e = 0; e < eighth; ++e) {
        // The last 12 eighths slow down.
        const float slow = e >= 132 ? float(e - 132) / 12.0f : 0.0f;
        t += e >= 132 ? 0.25f * (1.0f + 0.7f * (slow * slow)) : 0.25f;
    }
    return t;
}

BedScheduler musicBox()
{
    // The whole tune from the start at each event, an octave above the table: 282 tones
    // queued at once.
    return onEvents(Every(50.0f, 110.0f), [](Bed& layer, int k) {
        float t = 0.0f;
        size_t note = 0;
        int nextNoteAt = 0;
        for (int e = 0; e < kEighths; ++e) {
            const int a = k + frames(t);
            if (note < std::size(melodyTable) && e == nextNoteAt) {
                const int start = a + frames(layer.rng.range(0.0f, 0.012f));
                layer.strike(start, 2.0f * melodyTable[note].f, musicBoxTable, 0.2f, 0.5f);
                nextNoteAt += melodyTable[note].eighths;
                ++note;
            }
            if (e % 6 == 0)
                layer.strike(a, 2.0f * bassTable[e / 6].first, musicBoxTable, 0.11f, 0.5f);
            else if (e % 6 == 3)
                layer.strike(a, 2.0f * bassTable[e / 6].second, musicBoxTable, 0.08f, 0.5f);
            const float slow = e >= 132 ? float(e - 132) / 12.0f : 0.0f;
            t += e >= 132 ? 0.25f * (1.0f + 0.7f * (slow * slow)) : 0.25f;
        }
    });
}

BedScheduler vinyl()
{
    // One crackle: mostly soft, now and then a loud click.
    return onEvents(Every(0.02f, 0.16f), [](Bed& layer, int k) {
        XRand& r = layer.rng;
        const float dur = r.range(0.001f, 0.004f);
        const float f = r.range(2500.0f, 7000.0f);
        const float amp = r.unit() < 0.08f ? r.range(0.5f, 0.9f) : r.range(0.08f, 0.3f);
        layer.burst(k, dur, f, amp, 0.8f, Kind::highpass);
    });
}

} // namespace schedulers
