#pragma once

// Measurements of a finished loop: what the encoder may have added, where the join lies
// against the steps inside, and how soon its level comes round again.

#include <complex>
#include <cstdint>
#include <vector>

namespace loops {

// The discrete Fourier transform in place (radix 2: the length must be a power of two).
void fft(std::vector<std::complex<double>>& a);

struct HighBandJump {
    int64_t frame = 0;      // index of the 1024-sample block (an AAC frame)
    double seconds = 0;     // its start
    double levelDb = 0;     // its high-band level, dBFS
    double neighboursDb = 0; // the louder of the blocks either side
};

struct HighBandOptions {
    double lowHz = 5000;     // the band, split in third octaves
    double highHz = 18000;
    double jumpDb = 6;       // how far above its usual level a third octave must rise
    double broadness = 0.8;  // in how many of the third octaves at once
    double floorDb = -100;   // levels below count as this (inaudible either way)
    int neighbours = 4;      // the usual level: the median of so many blocks on each side
};

// Blocks of 1024 samples whose high band stands far above both the block before and the
// block after (the loop wraps round) across most of its width: a broadband burst lasting
// one encoder frame, which no sound here makes. `l` and `r` hold `n` samples at `rate`.
std::vector<HighBandJump> highBandJumps(const float* l, const float* r, int64_t n, double rate,
                                        const HighBandOptions& options = {});

struct SeamSteps {
    double seam = 0;       // the step from the last sample to the first, the louder channel
    double median = 0;     // steps between neighbouring samples inside, left channel
    double p99 = 0;
    double p999 = 0;
    double max = 0;
};
SeamSteps seamSteps(const float* l, const float* r, int64_t n);

// The part (0...1) of the loop's power below `hz`, both channels together (Welch's
// average of Hann-windowed blocks of 16384 samples, 2.9 Hz apart at 48 kHz).
double powerBelow(const float* l, const float* r, int64_t n, double rate, double hz);

// The level envelope: RMS over 1 s windows every `hopSeconds`, in dB, round the loop.
std::vector<double> levelEnvelope(const float* l, const float* r, int64_t n, double rate, double hopSeconds);

// The shortest lag (seconds) at which the looped level envelope comes back with a
// correlation above `threshold`: past the first drop below `releaseBelow` (the envelope is
// smooth, so it matches itself at small lags), the first lag above `threshold`. The loop's
// own length when nothing comes back sooner.
double envelopeRepeatSeconds(const std::vector<double>& envelope, double hopSeconds, double threshold = 0.9,
                             double releaseBelow = 0.5);

} // namespace loops
