#include "lofiaudio/SynthLayer.h"

#include "platform/audio/FlushDenormals.h"

#include <algorithm>
#include <cmath>

SynthLayer::SynthLayer(std::string key, const LofiFlags& flags, int voiceCapacity)
    : key(std::move(key)), flags(flags), voices(voiceCapacity), dry(kBufferFrames, 0.0f), wet(kBufferFrames, 0.0f)
{
}

void SynthLayer::burst(int k, float dur, float f, float amp, float q, Biquad::Kind kind)
{
    Burst b;
    b.delay = k;
    b.left = std::max(1, synth::frames(dur));
    b.amp = amp;
    // Decays to about 0.0001 over its length.
    b.mul = std::pow(0.0001f / std::max(amp, 0.0002f), 1.0f / float(b.left));
    b.filt = Biquad(kind, f, q);
    play(b);
}

void SynthLayer::strike(int k, float f, std::span<const Partial> partials, float amp, float wetAmount)
{
    for (const Partial& p : partials) {
        play(Tone({.delay = k,
                   .len = std::max(193, synth::frames(p.decay)),
                   .attack = 192,
                   .peak = p.amp * amp,
                   .env = Tone::Env::struck(),
                   .f0 = p.ratio * f,
                   .f1 = p.ratio * f,
                   .glide = 1,
                   .expGlide = true,
                   .wet = wetAmount}));
    }
}

void SynthLayer::generate(float*, int) {}

void SynthLayer::render(float* mix, float* send, int n)
{
    // Decaying filters and envelopes end in denormals: flush them here, so that a live
    // render and an offline one give the same samples.
    FlushDenormals flush;
    const float coef = std::exp(-1.0f / (tau.load(std::memory_order_relaxed) * synth::kRateF));
    const float k = 1.0f - coef;
    for (int o = 0; o < n;) {
        const int m = std::min(kBufferFrames, n - o);
        std::fill_n(dry.data(), m, 0.0f);
        std::fill_n(wet.data(), m, 0.0f);
        generate(dry.data(), m);
        voices.render(dry.data(), wet.data(), m, rng);
        const float to = target.load(std::memory_order_relaxed);
        float g = gain;
        if (g + (to - g) * k == g) {
            // Settled (a step no longer moves it): every step of the piece would leave the
            // gain as it is, so it is applied as it is, without the chain from sample to sample.
            float* const mixTo = mix + o;
            float* const sendTo = send + o;
            for (int i = 0; i < m; ++i)
                mixTo[i] += dry[size_t(i)] * g;
            for (int i = 0; i < m; ++i)
                sendTo[i] += wet[size_t(i)] * g;
        } else {
            for (int i = 0; i < m; ++i) {
                g += (to - g) * k;
                mix[o + i] += dry[size_t(i)] * g;
                send[o + i] += wet[size_t(i)] * g;
            }
        }
        gain = g;
        o += m;
    }
    if (stopping.load(std::memory_order_relaxed) && gain < 0.0001f)
        finished.store(true, std::memory_order_relaxed);
}

Bed::Bed(std::string key, const LofiFlags& flags, std::vector<Part> parts, int voiceCapacity)
    : SynthLayer(std::move(key), flags, voiceCapacity), parts(std::move(parts))
{
}

void Bed::generate(float* out, int n)
{
    for (Part& p : parts) {
        switch (p.filters.size()) {
        case 0: generatePart<0>(p, out, n); break;
        case 1: generatePart<1>(p, out, n); break;
        case 2: generatePart<2>(p, out, n); break;
        default: generatePart<-1>(p, out, n); break;
        }
    }
    if (onBlock)
        onBlock(*this, n);
}

// One part for n frames. With a known number of filters the part's state (noise, filters,
// oscillator, gain LFO, the generator) is worked on in locals and written back at the end:
// the output is floats like that state, so the compiler would otherwise store and reload
// all of it at every sample. The arithmetic is the same, in the same order.
template <int Filters>
void Bed::generatePart(Part& p, float* out, int n)
{
    constexpr int sweepFrames = 32; // a sweeping filter is re-set this often
    constexpr bool local = Filters >= 0;
    Biquad chain[local && Filters > 0 ? Filters : 1];
    if constexpr (local)
        for (int k = 0; k < Filters; ++k)
            chain[k] = p.filters[size_t(k)];
    const bool hasNoise = p.noise.has_value();
    const bool hasOsc = p.osc.has_value();
    const bool hasGainLFO = p.gainLFO.has_value();
    Noise noise = hasNoise ? *p.noise : Noise();
    Osc osc = hasOsc ? *p.osc : Osc();
    LFO gainLFO = hasGainLFO ? *p.gainLFO : LFO();
    const float gain = p.gain;
    XRand r = rng;
    // The gain LFO's amplitudes for a run are worked out before it: its sine is a call, and
    // a call among the samples would have all of the state above stored and loaded again
    // around it at every sample.
    float amplitudes[sweepFrames];
    for (int o = 0; o < n; o += sweepFrames) {
        const int m = std::min(sweepFrames, n - o);
        if (hasGainLFO)
            for (int j = 0; j < m; ++j)
                amplitudes[j] = gain + gainLFO.sample();
        float offset = 0.0f;
        if (p.freqLFO) {
            const float v = p.freqLFO->block(m);
            if (hasOsc)
                offset = v;
            else if constexpr (local) {
                if constexpr (Filters > 0)
                    chain[0].set(p.baseF + v, p.q);
            } else if (!p.filters.empty())
                p.filters[0].set(p.baseF + v, p.q);
        }
        for (int i = o; i < o + m; ++i) {
            float x = 0.0f;
            if (hasNoise)
                x = noise.next(r);
            if (hasOsc)
                x = osc.next(offset);
            if constexpr (local) {
                for (int k = 0; k < Filters; ++k)
                    x = chain[k](x);
            } else {
                for (Biquad& f : p.filters)
                    x = f(x);
            }
            const float amplitude = hasGainLFO ? amplitudes[i - o] : gain;
            out[i] += x * amplitude;
        }
    }
    if constexpr (local)
        for (int k = 0; k < Filters; ++k)
            p.filters[size_t(k)] = chain[k];
    if (hasNoise)
        *p.noise = noise;
    if (hasOsc)
        *p.osc = osc;
    if (hasGainLFO)
        *p.gainLFO = gainLFO;
    rng = r;
}

FireLayer::FireLayer(std::string key, const LofiFlags& flags, int voiceCapacity)
    : SynthLayer(std::move(key), flags, voiceCapacity)
{
}

void FireLayer::generate(float* out, int n)
{
    const bool fire = flags.fireOn; // read once per block
    const float loudness = fire ? 0.45f : 0.0f;
    // About a 0.3-second time constant: the roar fades rather than stops.
    constexpr float follow = 1165.0f / 16777216.0f;
    float level = g;
    for (int i = 0; i < n; ++i) {
        level += (loudness - level) * follow;
        const float x = roar.next(rng);
        out[i] += level * lp(x);
    }
    g = level;
    tick.step(n, [&](int k) {
        if (!fire)
            return; // the timer runs on, nothing is drawn
        if (rng.unit() > 0.4f)
            return;
        const float dur = rng.range(0.004f, 0.025f);
        const float f = rng.range(1800.0f, 4500.0f);
        const float amp = rng.range(0.1f, 0.7f);
        burst(k, dur, f, amp, 2.0f, Biquad::Kind::bandpass);
        if (rng.unit() < 0.05f) {
            const float popDur = rng.range(0.04f, 0.09f);
            const float popF = rng.range(500.0f, 900.0f);
            const float popAmp = rng.range(0.5f, 0.9f);
            burst(k, popDur, popF, popAmp, 1.5f, Biquad::Kind::bandpass);
        }
    });
}

CicadaBed::CicadaBed(std::string key, const LofiFlags& flags, int voiceCapacity)
    : SynthLayer(std::move(key), flags, voiceCapacity)
{
}

void CicadaBed::generate(float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = w.next(rng);
        out[i] += drone() * bp(x);
    }
    if (onBlock)
        onBlock(*this, n);
}
