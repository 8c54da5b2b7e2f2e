#pragma once

#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Decoded audio held in memory: non-interleaved samples at one rate, as 32-bit floats or,
// for long loops held whole, as 16-bit integers (half the memory; full scale is 32767).
class AudioPCMBuffer {
public:
    enum class Storage { float32, int16 };

    AudioPCMBuffer(AudioFormat format, int64_t frames, Storage storage = Storage::float32)
        : format_(format), frames_(frames), storage_(storage)
    {
        const size_t count = size_t(format.channels) * size_t(frames);
        if (storage == Storage::int16)
            samples16_.assign(count, 0);
        else
            samples_.assign(count, 0.0f);
    }

    const AudioFormat& format() const { return format_; }
    int64_t frameLength() const { return frames_; }
    double duration() const { return double(frames_) / format_.sampleRate; }
    Storage storage() const { return storage_; }

    // The samples of a channel in the buffer's own storage; null for the other kind.
    float* channel(int index) { return samples_.empty() ? nullptr : samples_.data() + offset(index); }
    const float* channel(int index) const { return samples_.empty() ? nullptr : samples_.data() + offset(index); }
    int16_t* channel16(int index) { return samples16_.empty() ? nullptr : samples16_.data() + offset(index); }
    const int16_t* channel16(int index) const
    {
        return samples16_.empty() ? nullptr : samples16_.data() + offset(index);
    }

    // A 16-bit copy of a float buffer: each sample clamped to [-1, 1] and rounded.
    static std::shared_ptr<AudioPCMBuffer> toInt16(const AudioPCMBuffer& input)
    {
        auto out = std::make_shared<AudioPCMBuffer>(input.format_, input.frames_, Storage::int16);
        if (input.storage_ == Storage::int16) {
            out->samples16_ = input.samples16_;
            return out;
        }
        std::transform(input.samples_.begin(), input.samples_.end(), out->samples16_.begin(), [](float x) {
            return int16_t(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        });
        return out;
    }

private:
    size_t offset(int index) const { return size_t(index) * size_t(frames_); }

    AudioFormat format_;
    int64_t frames_;
    Storage storage_;
    std::vector<float> samples_;
    std::vector<int16_t> samples16_;
};
