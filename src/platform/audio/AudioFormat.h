#pragma once

#include <optional>

// The engine's standard format: 32-bit float samples, one buffer per channel.
constexpr int kMaxAudioChannels = 2;

struct AudioFormat {
    double sampleRate = 44100;
    int channels = 2;

    // The standard format at a rate and channel count, or nothing when either is unusable.
    static std::optional<AudioFormat> standard(double sampleRate, int channels)
    {
        if (!(sampleRate >= 1000 && sampleRate <= 384000) || channels < 1 || channels > kMaxAudioChannels)
            return std::nullopt;
        return AudioFormat{sampleRate, channels};
    }

    bool operator==(const AudioFormat&) const = default;
};

// The buffers a render callback fills: one per channel, each `frames` samples long.
// A null entry is a buffer without memory.
struct AudioBufferList {
    int count = 0;
    float* data[kMaxAudioChannels] = {};
};
