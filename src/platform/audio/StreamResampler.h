#pragma once

#include <cstdint>
#include <vector>

// Converts a stream between two fixed rates on the render thread: a windowed-sinc
// polyphase filter whose tables and buffers are made up front, so process() never
// allocates. Used at the output when the device cannot run at the engine's rate.
class StreamResampler {
public:
    static constexpr int kHalfTaps = 16;

    // maxPull: the largest number of input frames asked of the source at once.
    StreamResampler(int inputRate, int outputRate, int channels, int maxPull);

    // Fills `frames` output frames of each channel, asking `pull(float* const* dst, int n)`
    // for input frames as needed (n <= maxPull).
    template <class Pull>
    void process(float* const* out, int frames, Pull&& pull)
    {
        for (int i = 0; i < frames; ++i) {
            while (base_ + kHalfTaps >= available_)
                refill(pull);
            const float* taps = phaseTaps(numerator_);
            const int first = base_ - kHalfTaps + 1;
            for (int c = 0; c < channels_; ++c) {
                const float* x = history_[c].data() + first;
                float sum = 0;
                for (int k = 0; k < 2 * kHalfTaps; ++k)
                    sum += x[k] * taps[k];
                out[c][i] = sum;
            }
            numerator_ += step_;
            while (numerator_ >= denominator_) {
                numerator_ -= denominator_;
                ++base_;
            }
        }
    }

    int inputRate() const { return inputRate_; }
    int outputRate() const { return outputRate_; }

private:
    template <class Pull>
    void refill(Pull&& pull)
    {
        compact();
        float* dst[8];
        for (int c = 0; c < channels_; ++c)
            dst[c] = history_[c].data() + available_;
        pull(static_cast<float* const*>(dst), maxPull_);
        available_ += maxPull_;
    }
    void compact();
    const float* phaseTaps(int64_t numerator) const;

    int inputRate_, outputRate_, channels_, maxPull_;
    int64_t step_ = 0, denominator_ = 1; // input advance per output frame = step_/denominator_
    int64_t numerator_ = 0;
    int phases_ = 1;
    std::vector<float> table_; // phases_ x 2*kHalfTaps
    std::vector<std::vector<float>> history_;
    int base_ = 0;      // input frame at or just before the current output time
    int available_ = 0; // valid input frames in history_
};
