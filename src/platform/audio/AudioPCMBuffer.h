#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstdint>
#include <vector>

// Decoded audio held in memory: non-interleaved float samples at one rate.
class AudioPCMBuffer {
public:
    AudioPCMBuffer(AudioFormat format, int64_t frames)
        : format_(format), frames_(frames), samples_(size_t(format.channels) * size_t(frames), 0.0f) {}

    const AudioFormat& format() const { return format_; }
    int64_t frameLength() const { return frames_; }
    double duration() const { return double(frames_) / format_.sampleRate; }

    float* channel(int index) { return samples_.data() + size_t(index) * size_t(frames_); }
    const float* channel(int index) const { return samples_.data() + size_t(index) * size_t(frames_); }

private:
    AudioFormat format_;
    int64_t frames_;
    std::vector<float> samples_;
};
