#include "platform/audio/StreamResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

StreamResampler::StreamResampler(int inputRate, int outputRate, int channels, int maxPull)
    : inputRate_(inputRate), outputRate_(outputRate), channels_(std::clamp(channels, 1, 8)),
      maxPull_(maxPull)
{
    const int64_t g = std::gcd(int64_t(inputRate), int64_t(outputRate));
    step_ = inputRate / g;
    denominator_ = outputRate / g;
    // One exact phase per output position; very odd rate pairs share 4096 phases.
    phases_ = int(std::min<int64_t>(denominator_, 4096));

    // Below the lower of the two Nyquist frequencies, with a margin for the transition band.
    const double cutoff = 0.94 * std::min(1.0, double(outputRate) / double(inputRate));
    const double beta = 8.0;
    const double norm = besselI0(beta);
    table_.assign(size_t(phases_) * 2 * kHalfTaps, 0.0f);
    for (int p = 0; p < phases_; ++p) {
        const double frac = double(p) / double(phases_);
        double sum = 0;
        double taps[2 * kHalfTaps];
        for (int k = 0; k < 2 * kHalfTaps; ++k) {
            const double d = double(k - kHalfTaps + 1) - frac;
            const double x = cutoff * d;
            const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double r = d / double(kHalfTaps);
            const double window = std::abs(r) >= 1 ? 0.0 : besselI0(beta * std::sqrt(1 - r * r)) / norm;
            taps[k] = sinc * window;
            sum += taps[k];
        }
        for (int k = 0; k < 2 * kHalfTaps; ++k)
            table_[size_t(p) * 2 * kHalfTaps + size_t(k)] = float(taps[k] / sum);
    }

    const size_t capacity = size_t(maxPull_) + 4 * kHalfTaps + 8;
    history_.assign(size_t(channels_), std::vector<float>(capacity, 0.0f));
    // Silence before the first input frame fills the filter's left half.
    base_ = kHalfTaps - 1;
    available_ = kHalfTaps - 1;
}

void StreamResampler::compact()
{
    const int keep = base_ - kHalfTaps + 1;
    if (keep <= 0)
        return;
    for (auto& h : history_)
        std::memmove(h.data(), h.data() + keep, size_t(available_ - keep) * sizeof(float));
    available_ -= keep;
    base_ -= keep;
}

const float* StreamResampler::phaseTaps(int64_t numerator) const
{
    const int64_t phase = phases_ == denominator_ ? numerator : numerator * phases_ / denominator_;
    return table_.data() + size_t(phase) * 2 * kHalfTaps;
}
