#include "platform/audio/AudioEngine.h"

#include "platform/audio/FlushDenormals.h"
#include "platform/audio/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Adds `from` scaled by a gain ramped linearly from g0 to g1 across the chunk.
void addRamped(float* to, const float* from, int frames, float g0, float g1)
{
    if (g0 == g1) {
        if (g1 == 0)
            return;
        for (int i = 0; i < frames; ++i)
            to[i] += from[i] * g1;
        return;
    }
    const float step = (g1 - g0) / float(frames);
    for (int i = 0; i < frames; ++i)
        to[i] += from[i] * (g0 + step * float(i + 1));
}

} // namespace

struct AudioEngine::RenderPlan {
    struct Step {
        AudioNode* node;
        int firstInput;
        int inputCount;
    };
    std::vector<Step> steps; // inputs come before the node they feed; the main mixer is last
    std::vector<int> inputs;
    std::vector<float> scratch;
    int channels = 2;
    std::vector<std::shared_ptr<AudioNode>> keep; // released on the main thread only

    float* buffer(int step, int channel)
    {
        return scratch.data() + (size_t(step) * size_t(channels) + size_t(channel)) * kChunkFrames;
    }
};

AudioEngine::AudioEngine(AudioFormat format, std::unique_ptr<AudioDevice> device)
    : format_(format), device_(std::move(device)), mainMixer_(std::make_shared<AudioMixerNode>())
{
    if (!device_)
        device_ = std::make_unique<NullAudioDevice>();
    attach(mainMixer_);
}

AudioEngine::~AudioEngine()
{
    device_->stop();
    device_->close();
    delete current_;
    delete pending_.exchange(nullptr);
    delete retired_.exchange(nullptr);
}

void AudioEngine::attach(const std::shared_ptr<AudioNode>& node)
{
    if (!node || node->engine_ == this)
        return;
    if (node->engine_)
        node->engine_->detach(node);
    node->engine_ = this;
    node->appliedVolume_ = node->volume();
    attached_.push_back(node);
    node->attached();
}

void AudioEngine::detach(const std::shared_ptr<AudioNode>& node)
{
    if (!node || node->engine_ != this || node == mainMixer_)
        return;
    outputs_.erase(node.get());
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        if (it->second == node.get())
            it = outputs_.erase(it);
        else
            ++it;
    }
    attached_.erase(std::remove(attached_.begin(), attached_.end(), node), attached_.end());
    node->engine_ = nullptr;
    rebuild();
}

bool AudioEngine::isAttached(const AudioNode* node) const { return node && node->engine_ == this; }

bool AudioEngine::connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to)
{
    if (!from || !to || from->engine_ != this || to->engine_ != this || from == to || from == mainMixer_
        || !to->isBus())
        return false;
    // Refuse a loop: `to` must not already lead into `from`.
    for (const AudioNode* walk = to.get(); walk;) {
        if (walk == from.get())
            return false;
        auto it = outputs_.find(walk);
        walk = it == outputs_.end() ? nullptr : it->second;
    }
    outputs_[from.get()] = to.get();
    rebuild();
    return true;
}

void AudioEngine::disconnectOutput(const std::shared_ptr<AudioNode>& node)
{
    if (node && outputs_.erase(node.get()))
        rebuild();
}

void AudioEngine::rebuild()
{
    auto plan = std::make_unique<RenderPlan>();
    plan->channels = format_.channels;
    std::unordered_map<const AudioNode*, int> index;
    // Depth first from the main mixer, inputs in the order they were attached.
    std::function<int(AudioNode*)> visit = [&](AudioNode* node) -> int {
        std::vector<int> feeds;
        for (const auto& candidate : attached_) {
            auto it = outputs_.find(candidate.get());
            if (it != outputs_.end() && it->second == node)
                feeds.push_back(visit(candidate.get()));
        }
        const int first = int(plan->inputs.size());
        plan->inputs.insert(plan->inputs.end(), feeds.begin(), feeds.end());
        plan->steps.push_back({node, first, int(feeds.size())});
        const int step = int(plan->steps.size()) - 1;
        index[node] = step;
        return step;
    };
    visit(mainMixer_.get());
    for (const auto& step : plan->steps) {
        for (const auto& node : attached_) {
            if (node.get() == step.node) {
                plan->keep.push_back(node);
                break;
            }
        }
    }
    plan->scratch.assign(plan->steps.size() * size_t(plan->channels) * kChunkFrames, 0.0f);

    reclaim();
    // A plan the render thread never took can go at once: it never saw it.
    delete pending_.exchange(plan.release(), std::memory_order_acq_rel);
}

void AudioEngine::reclaim() { delete retired_.exchange(nullptr, std::memory_order_acq_rel); }

void AudioEngine::adoptPlan() noexcept
{
    // Take a new plan only when the main thread has freed the one handed back before.
    if (retired_.load(std::memory_order_acquire) != nullptr)
        return;
    RenderPlan* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    retired_.store(current_, std::memory_order_release);
    current_ = next;
}

bool AudioEngine::start(QString* error)
{
    if (running_ && device_->isRunning())
        return true;
    if (running_) {
        // The stream died under us (server gone): begin afresh.
        stop();
    }
    if (!device_->isOpen()) {
        AudioDevice::Stream stream;
        QString why;
        if (!device_->open(format_, kChunkFrames, this, &stream, &why)) {
            if (error)
                *error = why;
            return false;
        }
        stream_ = stream;
        const int channels = std::max(stream_.channels, format_.channels);
        outScratch_.assign(size_t(channels) * kChunkFrames, 0.0f);
        if (std::lround(stream_.sampleRate) != std::lround(format_.sampleRate))
            resampler_ = std::make_unique<StreamResampler>(int(std::lround(format_.sampleRate)),
                                                          int(std::lround(stream_.sampleRate)),
                                                          format_.channels, kChunkFrames);
        else
            resampler_.reset();
    }
    if (!device_->start(error))
        return false;
    running_ = true;
    return true;
}

void AudioEngine::pause()
{
    device_->stop();
    running_ = false;
}

void AudioEngine::stop()
{
    device_->stop();
    device_->close();
    running_ = false;
    // Nothing renders now: players may drop their queues at once.
    for (const auto& node : attached_) {
        if (auto* player = dynamic_cast<AudioPlayerNode*>(node.get())) {
            player->stop();
            player->settleWhileStopped();
        }
    }
}

bool AudioEngine::isRunning() const { return running_ && device_->isRunning(); }

void AudioEngine::poll()
{
    reclaim();
    std::vector<std::shared_ptr<AudioPlayerNode>> players;
    for (const auto& node : attached_) {
        if (auto player = std::dynamic_pointer_cast<AudioPlayerNode>(node))
            players.push_back(std::move(player));
    }
    for (const auto& player : players)
        player->pollCompletions();
}

void AudioEngine::renderOutput(float* interleaved, int deviceChannels, int frames) noexcept
{
    FlushDenormals flush;
    adoptPlan();
    const int channels = format_.channels;
    float* chunk[kMaxAudioChannels];
    for (int c = 0; c < channels; ++c)
        chunk[c] = outScratch_.data() + size_t(c) * kChunkFrames;

    for (int done = 0; done < frames;) {
        const int n = std::min(kChunkFrames, frames - done);
        if (resampler_)
            resampler_->process(chunk, n, [this](float* const* dst, int m) { renderGraph(dst, m); });
        else
            renderGraph(chunk, n);

        float* out = interleaved + size_t(done) * size_t(deviceChannels);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < deviceChannels; ++c) {
                float v;
                if (deviceChannels == 1 && channels == 2)
                    v = 0.5f * (chunk[0][i] + chunk[1][i]);
                else if (c < channels)
                    v = chunk[c][i];
                else
                    v = channels == 1 && c == 1 ? chunk[0][i] : 0.0f;
                out[size_t(i) * size_t(deviceChannels) + size_t(c)] = v;
            }
        }
        done += n;
    }
    outputFrames_.store(outputFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}

void AudioEngine::renderGraph(float* const* out, int frames) noexcept
{
    const int channels = format_.channels;
    RenderPlan* plan = current_;
    if (!plan) {
        for (int c = 0; c < channels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        return;
    }
    float* buffers[kMaxAudioChannels];
    const int stepCount = int(plan->steps.size());
    for (int s = 0; s < stepCount; ++s) {
        const auto& step = plan->steps[size_t(s)];
        for (int c = 0; c < channels; ++c)
            buffers[c] = plan->buffer(s, c);
        if (step.node->isBus()) {
            for (int c = 0; c < channels; ++c)
                std::fill(buffers[c], buffers[c] + frames, 0.0f);
            for (int k = 0; k < step.inputCount; ++k) {
                const int input = plan->inputs[size_t(step.firstInput + k)];
                AudioNode* source = plan->steps[size_t(input)].node;
                const float g0 = source->appliedVolume_;
                const float g1 = source->volume();
                for (int c = 0; c < channels; ++c)
                    addRamped(buffers[c], plan->buffer(input, c), frames, g0, g1);
                source->appliedVolume_ = g1;
            }
        }
        step.node->process(buffers, channels, frames);
    }
    // The main mixer is the last step; its own volume is the output volume.
    AudioNode* main = plan->steps.back().node;
    const float g0 = main->appliedVolume_;
    const float g1 = main->volume();
    for (int c = 0; c < channels; ++c) {
        std::fill(out[c], out[c] + frames, 0.0f);
        addRamped(out[c], plan->buffer(stepCount - 1, c), frames, g0, g1);
    }
    main->appliedVolume_ = g1;
    renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
}
