#pragma once

#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // One sample as 16 bits: clamped to [-1, 1], scaled by 32767 and rounded to nearest even.
    static int16_t sample16(float x) { return int16_t(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f)); }
    // The same for n samples, four at a time where the processor can: the same rounding (the
    // processor's, as lrint's), the same clamping, NaN included (it gives 0).
    static void toSamples16(const float* from, int16_t* to, size_t n)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), scale = _mm_set1_ps(32767.0f);
        for (; i + 4 <= n; i += 4) {
            // max(lo, x) and min(hi, x) keep a NaN, as std::clamp does.
            const __m128 x = _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(from + i)));
            __m128i v = _mm_cvtps_epi32(_mm_mul_ps(x, scale));
            // The low 16 bits, as the cast takes them (a NaN's 0x80000000 gives 0).
            v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(v, v));
        }
#endif
        for (; i < n; ++i)
            to[i] = sample16(from[i]);
    }

    // A 16-bit copy of a float buffer: each sample clamped to [-1, 1] and rounded.
    static std::shared_ptr<AudioPCMBuffer> toInt16(const AudioPCMBuffer& input)
    {
        auto out = std::make_shared<AudioPCMBuffer>(input.format_, input.frames_, Storage::int16);
        if (input.storage_ == Storage::int16) {
            out->samples16_ = input.samples16_;
            return out;
        }
        toSamples16(input.samples_.data(), out->samples16_.data(), input.samples_.size());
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
