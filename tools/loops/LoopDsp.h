#pragma once

// Building blocks for loops that repeat without a seam: every signal is periodic in the
// loop's length by construction (noise buffers wrap, control curves have periodic knots,
// events that run past the end continue at the start, filters are run twice round the
// circle so their state at the start equals their state at the end).

#include <cmath>
#include <numbers>
#include <cstdint>
#include <functional>
#include <vector>

namespace loops {

constexpr double kRate = 48000;

using Signal = std::vector<float>;

struct Stereo {
    Signal l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// A small deterministic generator (xorshift64*), one per sound layer.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
    uint64_t next()
    {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545f4914f6cdd1dull;
    }
    double uniform() { return double(next() >> 11) / 9007199254740992.0; }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    double white() { return 2 * uniform() - 1; }
    // Log-uniform between a and b (levels, frequencies).
    double logRange(double a, double b) { return a * std::pow(b / a, uniform()); }
    double gauss()
    {
        double u1 = std::max(uniform(), 1e-12), u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    uint64_t s_;
};

Signal whiteNoise(size_t n, Rng& rng);
// Pink (-3 dB/octave) noise, periodic.
Signal pinkNoise(size_t n, Rng& rng);
// Brown (-6 dB/octave) noise, periodic, DC removed.
Signal brownNoise(size_t n, Rng& rng);

// A smooth periodic control curve through `knots` random values in [lo, hi]
// (Catmull-Rom between knots, wrapping round).
Signal periodicCurve(size_t n, int knots, double lo, double hi, Rng& rng);

// Biquad in direct form I with RBJ's coefficients.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad lowpass(double f, double q);
    static Biquad highpass(double f, double q);
    static Biquad bandpass(double f, double q); // 0 dB peak
    static Biquad peaking(double f, double q, double dB);
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A state-variable filter (topology-preserving) whose cutoff may move every sample.
struct Svf {
    double ic1 = 0, ic2 = 0;
    // Returns low, band and high outputs for one sample.
    void process(double x, double f, double q, double& low, double& band, double& high)
    {
        const double g = std::tan(std::numbers::pi * std::min(f, 0.45 * kRate) / kRate);
        const double k = 1 / q;
        const double a1 = 1 / (1 + g * (g + k));
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + g * a1 * v3;
        const double v2 = ic2 + g * v1;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Runs a stateful per-sample process round the loop twice and keeps the second pass, so
// the output is periodic: out[i] = f(i) with i in 0..n-1, called for 2n samples.
Signal periodic(size_t n, const std::function<double(size_t)>& f);
// The same with a chain of biquads over a periodic input.
Signal filtered(const Signal& in, std::vector<Biquad> chain);

// Adds `event` into `out` from frame `at`, wrapping round the end.
void addWrapped(Signal& out, const Signal& event, int64_t at, double gain);
void addWrapped(Stereo& out, const Signal& event, int64_t at, double gain, double pan);

// A simple stereo reverb (parallel combs and series allpasses, Schroeder's layout),
// applied periodically; returns the wet signal only.
Stereo reverb(const Stereo& dry, double roomSeconds, double damping, Rng& rng);

double rms(const Signal& s);
double peak(const Stereo& s);
void scale(Stereo& s, double gain);
void mix(Stereo& into, const Stereo& from, double gain);

} // namespace loops
