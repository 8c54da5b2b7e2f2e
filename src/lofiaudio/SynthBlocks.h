#pragma once

#include "platform/Numbers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

// The small blocks every lofi sound is built from. All of them run at 48,000 frames per
// second in single precision, with the arithmetic in a fixed order so that a seed gives
// the same samples everywhere. None allocates while running.

namespace synth {

inline constexpr int kRate = 48000;
inline constexpr float kRateF = 48000.0f;

// Seconds to whole frames, truncated.
inline int frames(float seconds) { return int(seconds * kRateF); }

// A phase in turns as an angle, then its sine.
inline float sinTurns(float ph) { return std::sin(2.0f * ph * kPi); }

} // namespace synth

// xorshift64 (13, 7, 17). Each layer and each timer has its own. A default-made generator
// takes a fresh seed, never 0, from the seed source: the system's random source unless a
// test installed its own.
struct XRand {
    using SeedSource = uint64_t (*)();

    uint64_t s = 1;

    XRand() : s(freshSeed()) {}
    // A given state (tests, known answers). 0 would stay 0 for ever: it becomes 1.
    explicit XRand(uint64_t state) : s(state ? state : 1) {}

    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // The top 24 bits of one step: [0, 1).
    float unit()
    {
        next();
        return float(s >> 40) * (1.0f / 16777216.0f);
    }
    // a + (b - a) u, one draw.
    float range(float a, float b) { return a + (b - a) * unit(); }

    // A value in [1, 2^64 - 1]. Main thread: it may read the system's random source.
    static uint64_t freshSeed();
    // Replaces the system's random source (nullptr puts it back). Returns the previous one.
    static SeedSource setSeedSource(SeedSource source);
};

// A timer with random intervals in [lo, hi] seconds, stepped once per block.
struct Every {
    float lo = 0;
    float hi = 0;
    float left = 0; // seconds until the next event
    XRand rng;      // for the intervals only

    Every() = default;
    // The first event comes after a random part of a random interval.
    Every(float lo, float hi);
    // Exactly every `seconds`, the first after `seconds`.
    static Every fixed(float seconds);

    // Steps the timer over a block of n frames, calling event(k) for every event with its
    // offset k in [0, n - 1]; several may fall in one block, none outside it.
    template <class Event>
    void step(int n, Event&& event)
    {
        assert(hi > 0);
        const float span = float(n) / synth::kRateF;
        left -= span;
        while (left <= 0) {
            const int k = std::clamp(int((span + left) * synth::kRateF), 0, n - 1);
            event(k);
            left += lo == hi ? lo : lo + (hi - lo) * rng.unit();
        }
    }
};

// Second-order filter in transposed direct form II with the audio-cookbook designs at
// 48 kHz. A fresh filter passes nothing until set.
struct Biquad {
    enum class Kind { lowpass, highpass, bandpass };

    Kind kind = Kind::lowpass;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    Biquad() = default;
    explicit Biquad(Kind k) : kind(k) {}
    Biquad(Kind k, float f, float q) : kind(k) { set(f, q); }

    // New coefficients for centre or cut-off f (Hz) and q; the state is kept so that a
    // sweeping filter runs on without a click. Band-pass q is the plain quality factor
    // (peak gain 1); low- and high-pass q is a resonance in decibels.
    void set(float f, float q);

    float operator()(float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// White, pink (Kellet's refined filter) or brown (leaky integrator) noise, drawing from
// the caller's generator.
struct Noise {
    enum class Kind { white, pink, brown };

    Kind kind = Kind::white;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    float last = 0;

    Noise() = default;
    explicit Noise(Kind k) : kind(k) {}

    float next(XRand& rng)
    {
        const float w = 2.0f * rng.unit() - 1.0f;
        switch (kind) {
        case Kind::white:
            return w;
        case Kind::pink: {
            b0 = 0.99886f * b0 + 0.0555179f * w;
            b1 = 0.99332f * b1 + 0.0750759f * w;
            b2 = 0.969f * b2 + 0.153852f * w;
            b3 = 0.8665f * b3 + 0.3104856f * w;
            b4 = 0.55f * b4 + 0.5329522f * w;
            b5 = -0.7616f * b5 - 0.016898f * w;
            const float out = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * w) * 0.11f;
            b6 = 0.115926f * w;
            return out;
        }
        case Kind::brown:
            last = (last + 0.02f * w) / 1.02f;
            return 3.5f * last;
        }
        return w;
    }
};

// Sine or saw oscillator; the caller may add a frequency offset per sample.
struct Osc {
    enum class Kind { sine, saw };

    Kind kind = Kind::sine;
    float f = 0;  // Hz
    float ph = 0; // turns, [0, 1)

    float next(float offset = 0)
    {
        ph += (f + offset) / synth::kRateF;
        if (ph >= 1.0f)
            ph -= 1.0f;
        if (kind == Kind::sine)
            return synth::sinTurns(ph);
        // A ramp from -1 to 1 crossing zero at the start of each turn.
        return ph < 0.5f ? 2.0f * ph : 2.0f * ph - 2.0f;
    }
};

// A slow sine, stepped per sample or once per block.
struct LFO {
    float rate = 0;  // Hz
    float depth = 0; // output amplitude
    float ph = 0;    // turns

    float sample()
    {
        ph += rate / synth::kRateF;
        if (ph >= 1.0f)
            ph -= 1.0f;
        return synth::sinTurns(ph) * depth;
    }
    // Advances by m samples at once, then gives the value at the new phase.
    float block(int m)
    {
        ph = ph + float(m) * rate / synth::kRateF;
        ph -= std::floor(ph);
        return synth::sinTurns(ph) * depth;
    }
};
