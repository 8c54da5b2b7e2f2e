#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioNodes.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class StreamResampler;

// A small audio graph on one output stream: source nodes and players feed mixers and
// gain stages, which feed the main mixer, which feeds the device. The whole graph runs at
// the engine's rate; when the device cannot, the output is converted.
//
// Threads: everything here is called on the main thread, except that the device calls
// the graph on its own thread. Changing the graph (attach, connect, detach) builds a new
// render plan and hands it over through an atomic pointer; the render thread picks it up
// at its next buffer and hands the old one back, which the main thread frees. The render
// thread never waits, allocates or frees.
class AudioEngine final : private AudioDevice::Client {
public:
    // Frames rendered through the graph at a time.
    static constexpr int kChunkFrames = 512;

    AudioEngine(AudioFormat format, std::unique_ptr<AudioDevice> device);
    // Stops the device before anything the render thread reads goes away.
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    const AudioFormat& format() const { return format_; }
    const std::shared_ptr<AudioMixerNode>& mainMixer() const { return mainMixer_; }

    // A node belongs to one engine at a time. Attaching an attached node does nothing.
    void attach(const std::shared_ptr<AudioNode>& node);
    // Removes the node and its connections (its inputs are left unconnected). Safe while
    // running: the render thread lets go of it at its next buffer, and the node is freed
    // on the main thread.
    void detach(const std::shared_ptr<AudioNode>& node);
    // Feeds `from` into `to` (a mixer, a gain stage or the main mixer), replacing the
    // output it had. False for nodes of another engine, a destination that is no bus, or
    // a connection that would make a loop.
    bool connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to);
    void disconnectOutput(const std::shared_ptr<AudioNode>& node);
    bool isAttached(const AudioNode* node) const;

    // Opens the output when needed and starts it. False with a message when there is no
    // device or it refuses; the engine then stays stopped and may be started again later.
    bool start(QString* error = nullptr);
    // Stops the stream; players keep what they have queued.
    void pause();
    // Stops the stream, closes the device and drops every player's queue.
    void stop();
    bool isRunning() const;

    // Main thread, regularly (every tick): frees render plans the render thread is done
    // with and runs the completions of loop copies that finished playing.
    void poll();

    // The rate of the opened output (0 before the first successful start).
    double outputSampleRate() const { return stream_.sampleRate; }
    QString deviceDescription() const { return device_->description(); }
    AudioDevice& device() { return *device_; }
    // Frames rendered through the graph (engine rate) and handed to the device (its rate).
    int64_t renderedFrames() const { return renderedFrames_.load(std::memory_order_relaxed); }
    int64_t outputFrames() const { return outputFrames_.load(std::memory_order_relaxed); }

private:
    struct RenderPlan;

    void renderOutput(float* interleaved, int channels, int frames) noexcept override;
    void renderGraph(float* const* out, int frames) noexcept;
    void adoptPlan() noexcept;
    void rebuild();
    void reclaim();

    AudioFormat format_;
    std::unique_ptr<AudioDevice> device_;
    std::shared_ptr<AudioMixerNode> mainMixer_;
    std::vector<std::shared_ptr<AudioNode>> attached_;
    std::unordered_map<const AudioNode*, AudioNode*> outputs_;
    bool running_ = false;
    AudioDevice::Stream stream_;

    // Handover between the threads.
    std::atomic<RenderPlan*> pending_{nullptr};
    std::atomic<RenderPlan*> retired_{nullptr};
    RenderPlan* current_ = nullptr; // render thread

    // Render thread's output stage, made when the device opens.
    std::unique_ptr<StreamResampler> resampler_;
    std::vector<float> outScratch_;
    std::atomic<int64_t> renderedFrames_{0};
    std::atomic<int64_t> outputFrames_{0};
};
