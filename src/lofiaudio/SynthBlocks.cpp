#include "lofiaudio/SynthBlocks.h"

#include <atomic>
#include <mutex>
#include <random>

namespace {

std::atomic<XRand::SeedSource> seedSource{nullptr};

uint64_t systemRandom()
{
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard<std::mutex> guard(lock);
    return (uint64_t(device()) << 32) ^ uint64_t(device());
}

} // namespace

uint64_t XRand::freshSeed()
{
    const SeedSource source = seedSource.load(std::memory_order_acquire);
    // A draw in [0, 2^64 - 1), plus 1: never 0, which xorshift could not leave.
    uint64_t r = source ? source() : systemRandom();
    while (r == UINT64_MAX)
        r = source ? source() : systemRandom();
    return r + 1;
}

XRand::SeedSource XRand::setSeedSource(SeedSource source)
{
    return seedSource.exchange(source, std::memory_order_acq_rel);
}

Every::Every(float lo, float hi) : lo(lo), hi(hi)
{
    const float period = lo + (hi - lo) * rng.unit();
    left = rng.unit() * period;
}

Every Every::fixed(float seconds)
{
    Every e;
    e.lo = e.hi = e.left = seconds;
    return e;
}

void Biquad::set(float f, float q)
{
    // Above 21.6 kHz the design angle stops at 21.6 kHz's; below 10 Hz it is 10 Hz's.
    const float w0 = f > 21600.0f ? 2.8274333f : std::max(f, 10.0f) * kTwoPi / synth::kRateF;
    const float c = std::cos(w0);
    const float s = std::sin(w0);
    float alpha, n0, n1, n2;
    if (kind == Kind::bandpass) {
        alpha = s / (2.0f * std::max(q, 0.0001f));
        n0 = alpha;
        n1 = 0.0f;
        n2 = -alpha;
    } else {
        const float resonance = std::pow(10.0f, q / 20.0f);
        alpha = s / (2.0f * std::max(resonance, 0.0001f));
        if (kind == Kind::lowpass) {
            n0 = (1.0f - c) / 2.0f;
            n1 = 1.0f - c;
        } else {
            n0 = (1.0f + c) / 2.0f;
            n1 = -(1.0f + c);
        }
        n2 = n0;
    }
    const float a0 = 1.0f + alpha;
    b0 = n0 / a0;
    b1 = n1 / a0;
    b2 = n2 / a0;
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / (1.0f + alpha);
}
