#include "platform/audio/AudioNodes.h"

#include "platform/audio/AudioEngine.h"
#include "platform/audio/LoopStream.h"

#include <algorithm>
#include <cmath>
#include <vector>

void AudioSourceNode::process(float* const* io, int channels, int frames)
{
    AudioBufferList list;
    list.count = channels;
    for (int c = 0; c < channels; ++c)
        list.data[c] = io[c];
    if (block_)
        block_(frames, list);
    else
        for (int c = 0; c < channels; ++c)
            std::fill(io[c], io[c] + frames, 0.0f);
}

void AudioGainNode::setGlobalGain(float decibels)
{
    decibels_ = decibels;
    publish();
}

void AudioGainNode::setBypass(bool bypass)
{
    bypass_ = bypass;
    publish();
}

void AudioGainNode::publish()
{
    factor_.store(bypass_ ? 1.0f : std::pow(10.0f, decibels_ / 20.0f), std::memory_order_relaxed);
}

void AudioGainNode::process(float* const* io, int channels, int frames)
{
    const float g0 = appliedFactor_;
    const float g1 = factor_.load(std::memory_order_relaxed);
    appliedFactor_ = g1;
    if (g0 == 1.0f && g1 == 1.0f)
        return;
    const float step = (g1 - g0) / float(frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            io[c][i] *= g0 + step * float(i + 1);
}

void AudioPlayerNode::attached() { engineRate_ = engine() ? engine()->format().sampleRate : 0; }

bool AudioPlayerNode::scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer, Completion completion)
{
    if (!buffer || buffer->frameLength() <= 0)
        return false;
    if (engineRate_ > 0 && std::lround(buffer->format().sampleRate) != std::lround(engineRate_))
        return false;
    const uint64_t sequence = written_.load(std::memory_order_relaxed);
    // The slot about to be written must be one the render thread has finished with.
    if (sequence - read_.load(std::memory_order_acquire) >= uint64_t(kQueueCapacity - 1))
        return false;
    Slot& slot = slots_[sequence % kQueueCapacity];
    const int right = buffer->format().channels > 1 ? 1 : 0;
    slot.left = buffer->channel(0);
    slot.right = buffer->channel(right);
    slot.left16 = buffer->channel16(0);
    slot.right16 = buffer->channel16(right);
    slot.stream = nullptr;
    slot.frames = buffer->frameLength();
    pending_.push_back({sequence, std::move(buffer), std::move(completion), false});
    written_.store(sequence + 1, std::memory_order_release);
    return true;
}

bool AudioPlayerNode::scheduleStream(std::shared_ptr<LoopStream> stream, Completion completion)
{
    if (!stream || stream->frameLength() <= 0)
        return false;
    if (engineRate_ > 0 && std::lround(stream->format().sampleRate) != std::lround(engineRate_))
        return false;
    const uint64_t sequence = written_.load(std::memory_order_relaxed);
    if (sequence - read_.load(std::memory_order_acquire) >= uint64_t(kQueueCapacity - 1))
        return false;
    Slot& slot = slots_[sequence % kQueueCapacity];
    slot = Slot{};
    slot.stream = stream.get();
    slot.frames = stream->frameLength();
    pending_.push_back({sequence, std::move(stream), std::move(completion), false});
    written_.store(sequence + 1, std::memory_order_release);
    return true;
}

void AudioPlayerNode::play() { playing_.store(true, std::memory_order_relaxed); }

void AudioPlayerNode::stop()
{
    playing_.store(false, std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_relaxed);
    dropBefore_.store(written, std::memory_order_release);
    for (auto& p : pending_)
        p.dropped = true;
}

void AudioPlayerNode::settleWhileStopped()
{
    const uint64_t drop = dropBefore_.load(std::memory_order_relaxed);
    if (read_.load(std::memory_order_relaxed) < drop) {
        read_.store(drop, std::memory_order_release);
        position_ = 0;
    }
    pollCompletions();
}

bool AudioPlayerNode::isPlaying() const
{
    if (!playing_.load(std::memory_order_relaxed))
        return false;
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t from = std::max(read_.load(std::memory_order_acquire), dropBefore_.load(std::memory_order_relaxed));
    return from < written;
}

int AudioPlayerNode::queuedCopies() const
{
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t from = std::max(read_.load(std::memory_order_acquire), dropBefore_.load(std::memory_order_relaxed));
    return from < written ? int(written - from) : 0;
}

void AudioPlayerNode::pollCompletions()
{
    const uint64_t read = read_.load(std::memory_order_acquire);
    std::vector<Completion> due;
    while (!pending_.empty() && pending_.front().sequence < read) {
        Pending& front = pending_.front();
        if (!front.dropped && front.completion)
            due.push_back(std::move(front.completion));
        pending_.pop_front(); // the render thread is past this copy: its buffer may go
    }
    // Completions may queue the next copy on this very player.
    for (auto& completion : due)
        completion();
}

void AudioPlayerNode::process(float* const* io, int channels, int frames)
{
    int done = 0;
    if (playing_.load(std::memory_order_relaxed)) {
        // Written first, then the drop mark: a copy queued after a stop is never mistaken
        // for one queued before it.
        const uint64_t written = written_.load(std::memory_order_acquire);
        const uint64_t drop = dropBefore_.load(std::memory_order_acquire);
        uint64_t read = read_.load(std::memory_order_relaxed);
        if (read < drop) {
            read = drop;
            position_ = 0;
            read_.store(read, std::memory_order_release);
        }
        uint64_t consumed = consumed_.load(std::memory_order_relaxed);
        while (done < frames && read < written) {
            const Slot& slot = slots_[read % kQueueCapacity];
            int n = int(std::min<int64_t>(frames - done, slot.frames - position_));
            bool dry = false;
            if (slot.stream) {
                const int got = slot.stream->read(io, channels, done, position_, n);
                dry = got < n;
                n = got;
            } else if (slot.left16) {
                constexpr float scale = 1.0f / 32767.0f;
                const int16_t* left = slot.left16 + position_;
                const int16_t* right = slot.right16 + position_;
                if (channels >= 2) {
                    for (int i = 0; i < n; ++i) {
                        io[0][done + i] = float(left[i]) * scale;
                        io[1][done + i] = float(right[i]) * scale;
                    }
                } else {
                    for (int i = 0; i < n; ++i)
                        io[0][done + i] = 0.5f * (float(left[i]) + float(right[i])) * scale;
                }
            } else {
                const float* left = slot.left + position_;
                const float* right = slot.right + position_;
                if (channels >= 2) {
                    std::copy(left, left + n, io[0] + done);
                    std::copy(right, right + n, io[1] + done);
                } else {
                    for (int i = 0; i < n; ++i)
                        io[0][done + i] = 0.5f * (left[i] + right[i]);
                }
            }
            done += n;
            position_ += n;
            if (position_ >= slot.frames) {
                position_ = 0;
                ++read;
                consumed_.store(++consumed, std::memory_order_release);
                read_.store(read, std::memory_order_release);
            }
            if (dry)
                break; // silence until the stream has caught up
        }
    }
    for (int c = 0; c < channels; ++c)
        std::fill(io[c] + done, io[c] + frames, 0.0f);
}
