#pragma once

#include "lofiaudio/SynthBlocks.h"

#include <atomic>
#include <variant>
#include <vector>

// Short sounds that a layer's schedulers start at an exact frame inside a block. Each
// adds into the layer's dry and send buffers (never clears them), draws only from the
// layer's generator, and reports whether it still has something to play. A voice whose
// delay is longer than the block counts it down and starts in a later block.

// A sine with glide, vibrato, a linear attack and a held or struck envelope.
struct Tone {
    struct Env {
        enum class Kind { held, struck };
        Kind kind = Kind::struck;
        float release = 0; // seconds, held only
        static Env held(float release) { return {Kind::held, release}; }
        static Env struck() { return {Kind::struck, 0.0f}; }
    };
    struct Params {
        int delay = 0;
        int len = 0;
        int attack = 0;
        float peak = 0;
        Env env = Env::struck();
        float f0 = 0;
        float f1 = 0;
        int glide = 1;
        bool expGlide = true;
        float vibRate = 0;
        float vibDepth = 0;
        float wet = 0;
    };

    int delay = 0;  // frames before the first sample
    int t = 0;      // frames played
    int len = 0;    // frames in all
    int attack = 0; // frames of linear rise
    float peak = 0;
    Env env;
    float f0 = 0, f1 = 0; // Hz at the start and the end of the glide
    int glide = 1;        // frames of the glide, at least 1
    bool expGlide = true; // geometric, else linear
    float vibRate = 0, vibDepth = 0; // Hz; no vibrato while the depth is <= 0
    float wet = 0;                   // send amount; none while <= 0
    float ph = 0, vph = 0;           // tone and vibrato phase, turns
    float g = 0;                     // last amplitude
    float mul = 1;                   // per-frame decay of a struck tone

    Tone() = default;
    explicit Tone(const Params& p);

    bool render(float* dry, float* send, int n, XRand& rng);
};

// Noise through a filter whose centre sweeps from f0 to f1, under a triangle envelope
// that tops at peakAt. Never feeds the send.
struct Swell {
    struct Params {
        int delay = 0;
        int len = 0;
        int peakAt = 1;
        float peak = 0;
        float f0 = 0, f1 = 0;
        float q = 0;
        Noise noise;
        Biquad filt;
    };

    int delay = 0;
    int t = 0;
    int len = 0;
    int peakAt = 1;
    float peak = 0;
    float f0 = 0, f1 = 0;
    float q = 0;
    Noise noise;
    Biquad filt;

    Swell() = default;
    explicit Swell(const Params& p);

    bool render(float* dry, float* send, int n, XRand& rng);
};

// A click of filtered white noise decaying exponentially to about 0.0001. Never feeds the
// send.
struct Burst {
    int delay = 0;
    int left = 0; // frames still to play
    float amp = 0;
    float mul = 1;
    Biquad filt;

    bool render(float* dry, float* send, int n, XRand& rng);
};

using Voice = std::variant<Tone, Swell, Burst>;

// The voices of one layer, in the order they were played. Storage for `capacity` voices is
// made up front; adding to a full pool plays nothing and is counted, so the render thread
// never allocates.
class VoicePool {
public:
    explicit VoicePool(int capacity);

    // False (and counted) when the pool is full.
    bool add(const Voice& voice);
    // Renders every voice in order and keeps, in order, those still playing.
    void render(float* dry, float* send, int n, XRand& rng);

    int size() const { return int(voices_.size()); }
    int capacity() const { return capacity_; }
    bool empty() const { return voices_.empty(); }
    const Voice& operator[](int i) const { return voices_[size_t(i)]; }
    // Voices that did not fit since the pool was made (read from any thread).
    long dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<Voice> voices_; // never grows past capacity_, so never reallocates
    int capacity_;
    std::atomic<long> dropped_{0};
};
