#pragma once

#include "lofi/Lofi.h"
#include "lofiaudio/SynthBlocks.h"
#include "lofiaudio/Voices.h"

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One partial of a struck sound: frequency ratio, relative amplitude, decay in seconds.
struct Partial {
    float ratio;
    float amp;
    float decay;
};

// One ambience sound of a scene: a continuous part (generate) plus short voices started
// by its schedulers, with its gain smoothed towards a target, feeding a dry bus and a
// reverb send. Rendered by one thread at a time (the audio thread, or an offline render);
// the main thread writes target, tau and stopping and reads finished.
class SynthLayer {
public:
    // Frames of the layer's own buffers; longer renders go in pieces of this size.
    static constexpr int kBufferFrames = 4096;
    // Voices a layer can hold at once unless its recipe asks for more.
    static constexpr int kDefaultVoices = 64;

    SynthLayer(std::string key, const LofiFlags& flags, int voiceCapacity = kDefaultVoices);
    virtual ~SynthLayer() = default;
    SynthLayer(const SynthLayer&) = delete;
    SynthLayer& operator=(const SynthLayer&) = delete;

    const std::string key; // the engine's key, or "test" offline
    const LofiFlags& flags;
    std::atomic<float> target{0.0f}; // wanted gain
    float gain = 0;                  // current gain (render thread)
    std::atomic<float> tau{0.35f};   // smoothing time constant, seconds
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};
    XRand rng;
    VoicePool voices;
    std::vector<float> dry, wet;

    // Render thread (generate and the schedulers). A full pool drops the voice. Virtual
    // so that a test layer can log what the schedulers play.
    virtual void play(const Voice& voice) { voices.add(voice); }
    // A decaying click of noise through a filter of `kind` set to (f, q), starting at
    // frame k of the current block.
    virtual void burst(int k, float dur, float f, float amp, float q, Biquad::Kind kind);
    // One struck tone per partial, in table order, starting at frame k.
    virtual void strike(int k, float f, std::span<const Partial> partials, float amp, float wet);

    // Adds the continuous part for n frames into out. Nothing in the base.
    virtual void generate(float* out, int n);
    // Renders n frames and adds them, gain-smoothed, into the two buses. Marks the layer
    // finished once it is stopping and its gain has fallen below 0.0001.
    void render(float* mix, float* send, int n);

    long droppedVoices() const { return voices.dropped(); }
};

// Noise and oscillator parts through filters, with slow modulation, and a scheduler run
// after every generated block.
class Bed : public SynthLayer {
public:
    struct Part {
        std::optional<Noise> noise;
        std::optional<Osc> osc; // replaces the noise value when both are set
        std::vector<Biquad> filters; // in series
        float gain = 0;
        std::optional<LFO> gainLFO; // added to gain, per sample
        std::optional<LFO> freqLFO; // sweeps the first filter, or the oscillator, per 32 frames
        float baseF = 0;            // the centre the frequency LFO swings around
        float q = 0.7f;             // the first filter's q when the LFO re-sets it
    };

    Bed(std::string key, const LofiFlags& flags, std::vector<Part> parts, int voiceCapacity = kDefaultVoices);

    std::vector<Part> parts;
    std::function<void(Bed&, int)> onBlock;

    void generate(float* out, int n) override;

private:
    template <int Filters>
    void generatePart(Part& part, float* out, int n);
};

// A fire's low roar that follows the scene's fire flag, with crackles and pops.
class FireLayer : public SynthLayer {
public:
    FireLayer(std::string key, const LofiFlags& flags, int voiceCapacity = kDefaultVoices);

    Noise roar{Noise::Kind::brown};
    Biquad lp{Biquad::Kind::lowpass, 380.0f, 0.7f};
    float g = 0; // smoothed loudness
    Every tick = Every::fixed(0.07f);

    void generate(float* out, int n) override;
};

// Band-passed white noise shaped by a drone function, and a scheduler.
class CicadaBed : public SynthLayer {
public:
    CicadaBed(std::string key, const LofiFlags& flags, int voiceCapacity = kDefaultVoices);

    Noise w{Noise::Kind::white};
    Biquad bp{Biquad::Kind::bandpass, 5200.0f, 3.0f};
    std::function<float()> drone = [] { return 0.07f; }; // once per frame
    std::function<void(CicadaBed&, int)> onBlock;

    void generate(float* out, int n) override;
};
