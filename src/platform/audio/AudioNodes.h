#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class AudioEngine;
class LoopStream;

// A node of the engine's graph. Nodes are made on the main thread, attached to one
// engine and connected to a mixer or a gain stage; the render thread only reads the
// values below through atomics. Every node renders at the engine's rate and channel count.
class AudioNode {
public:
    virtual ~AudioNode() = default;
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    // The gain applied where this node is summed into the node it feeds (for the main
    // mixer: at the output). Changes are ramped over one render chunk.
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }

    AudioEngine* engine() const { return engine_; }

protected:
    AudioNode() = default;

    // Render thread. A bus node (mixer, gain) receives the sum of its inputs in `io` and
    // may change it; a source (source node, player) writes all of it.
    virtual void process(float* const* io, int channels, int frames) = 0;
    virtual bool isBus() const { return false; }
    // Main thread, once the engine has attached the node.
    virtual void attached() {}

private:
    friend class AudioEngine;
    std::atomic<float> volume_{1.0f};
    float appliedVolume_ = 1.0f; // render thread's ramp state
    AudioEngine* engine_ = nullptr;
};

// Synthesises on the render thread: the block gets the frame count and the buffers to fill.
// It must not allocate, free, lock, log or wait.
class AudioSourceNode final : public AudioNode {
public:
    using RenderBlock = std::function<void(int frames, AudioBufferList& buffers)>;
    explicit AudioSourceNode(RenderBlock block) : block_(std::move(block)) {}

protected:
    void process(float* const* io, int channels, int frames) override;

private:
    RenderBlock block_;
};

// Sums its inputs, each at its own volume.
class AudioMixerNode final : public AudioNode {
protected:
    void process(float* const*, int, int) override {}
    bool isBus() const override { return true; }
};

// A gain stage on one bus, standing in for a one-band equaliser used only for its
// global gain: bypassed it passes the sum through unchanged.
class AudioGainNode final : public AudioNode {
public:
    void setGlobalGain(float decibels);
    float globalGain() const { return decibels_; }
    void setBypass(bool bypass);
    bool bypass() const { return bypass_; }

protected:
    void process(float* const* io, int channels, int frames) override;
    bool isBus() const override { return true; }

private:
    void publish();
    float decibels_ = 0;
    bool bypass_ = true;
    std::atomic<float> factor_{1.0f};
    float appliedFactor_ = 1.0f;
};

// Plays buffers queued on it (float or 16-bit), or passes of a streamed loop, one after the
// other, without a gap between them.
// The end of each copy is counted in an atomic by the render thread; the engine's
// poll() (main thread) notices it and runs that copy's completion there, never on
// the render thread. Buffers must be at the engine's rate (convert at load).
class AudioPlayerNode final : public AudioNode {
public:
    using Completion = std::function<void()>;
    static constexpr int kQueueCapacity = 32;

    // Queues a copy of the buffer after those already queued. Main thread. Fails when the
    // buffer is empty, at another rate than the engine, or the queue is full.
    bool scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer, Completion completion = {});
    // Queues one pass of a streamed loop. A stream has one reader: queue it on one player
    // only. While its ring is dry the player plays silence and the pass waits.
    bool scheduleStream(std::shared_ptr<LoopStream> stream, Completion completion = {});
    // Starts (or resumes) playing what is queued.
    void play();
    // Drops everything queued and stops. The dropped copies' completions are not run.
    void stop();
    // Play was asked for and something is still queued.
    bool isPlaying() const;
    // How many copies have been played to their end since the node was made.
    uint64_t consumedCopies() const { return consumed_.load(std::memory_order_acquire); }
    // Copies queued and not yet played to their end.
    int queuedCopies() const;

    // Main thread (called by the engine's poll): runs the completions of finished copies
    // and releases the buffers the render thread is done with.
    void pollCompletions();

protected:
    void process(float* const* io, int channels, int frames) override;
    void attached() override;

private:
    friend class AudioEngine;
    // Only while nothing renders (the engine stopped its device): forget dropped copies now.
    void settleWhileStopped();

    struct Slot {
        const float* left = nullptr; // float buffers
        const float* right = nullptr;
        const int16_t* left16 = nullptr; // 16-bit buffers
        const int16_t* right16 = nullptr;
        LoopStream* stream = nullptr;
        int64_t frames = 0;
    };
    struct Pending {
        uint64_t sequence;
        std::shared_ptr<const void> source; // what the slot reads, kept until the render thread is past it
        Completion completion;
        bool dropped = false;
    };

    Slot slots_[kQueueCapacity];
    std::atomic<uint64_t> written_{0};     // main thread: copies queued so far
    std::atomic<uint64_t> dropBefore_{0};  // main thread: copies below this are dropped
    std::atomic<uint64_t> read_{0};        // render thread: copies finished or dropped
    std::atomic<uint64_t> consumed_{0};    // render thread: copies played to their end
    std::atomic<bool> playing_{false};
    int64_t position_ = 0;                 // render thread: frame within the current copy
    std::deque<Pending> pending_;          // main thread
    double engineRate_ = 0;
};
