#include "SeedHook.h"
#include "lofiaudio/Reverb.h"
#include "lofiaudio/SynthBlocks.h"
#include "platform/audio/FlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// ---------------------------------------------------------------- XRand

struct XRandCase {
    uint64_t seed;
    uint64_t states[4];
    float units[4];
};

// Worked out with an independent xorshift64 (13, 7, 17) in arbitrary precision.
const XRandCase xrandCases[] = {
    {1, {0x40822041, 0x100041060c011441, 0x9b1e842f6e862629, 0xf554f503555d8025},
     {0.0f, 0.0625038743019104f, 0.6059343814849854f, 0.95832759141922f}},
    {0x9E3779B97F4A7C15, {0xdc1b77ae0bf34dad, 0x64f0eeb9026e6076, 0x7b07ce91e5906136, 0x305f050c368dcc74},
     {0.8597940802574158f, 0.39430129528045654f, 0.48058784008026123f, 0.18894988298416138f}},
    {0xFFFFFFFFFFFFFFFF, {0x3f801fc0, 0x0fffbffe03feefff, 0x070dc404c67d0de0, 0x3217a46feef88ffb},
     {0.0f, 0.0624961256980896f, 0.027553796768188477f, 0.19567322731018066f}},
};

TEST(XRand, KnownSequences)
{
    for (const XRandCase& c : xrandCases) {
        XRand steps(c.seed);
        XRand units(c.seed);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(steps.next(), c.states[i]) << std::hex << c.seed << " step " << i;
            EXPECT_EQ(units.unit(), c.units[i]) << std::hex << c.seed << " draw " << i;
        }
    }
}

TEST(XRand, RangeDrawsAndUnitBounds)
{
    XRand r(0x9E3779B97F4A7C15);
    EXPECT_FLOAT_EQ(r.range(2.0f, 4.0f), 2.0f + 2.0f * 0.8597940802574158f);
    XRand wide(7);
    for (int i = 0; i < 100000; ++i) {
        const float u = wide.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

uint64_t allOnes() { return std::numeric_limits<uint64_t>::max(); }

TEST(XRand, SeedsAreNeverZero)
{
    {
        FixedSeeds seeds(0);
        EXPECT_EQ(XRand().s, 1u); // a draw of 0 becomes 1
        EXPECT_EQ(XRand().s, 2u);
    }
    // A source that could give 2^64 - 1 is asked again rather than wrapping to 0: here it
    // always would, so only the counter below shows the retry.
    static int calls = 0;
    const auto previous = XRand::setSeedSource(+[]() -> uint64_t { return ++calls < 3 ? allOnes() : 41; });
    EXPECT_EQ(XRand().s, 42u);
    EXPECT_EQ(calls, 3);
    XRand::setSeedSource(previous);
    // The system's source: two generators almost surely differ, and neither is 0.
    const XRand a, b;
    EXPECT_NE(a.s, 0u);
    EXPECT_NE(a.s, b.s);
    EXPECT_EQ(XRand(0).s, 1u);
}

// ---------------------------------------------------------------- Every

// Absolute frames of the events of `timer` over `blocks` blocks of n frames.
std::vector<long> eventFrames(Every timer, int n, int blocks, std::vector<int>* perBlock = nullptr)
{
    std::vector<long> frames;
    for (int b = 0; b < blocks; ++b) {
        int count = 0;
        timer.step(n, [&](int k) {
            EXPECT_GE(k, 0);
            EXPECT_LT(k, n);
            frames.push_back(long(b) * n + k);
            ++count;
        });
        if (perBlock)
            perBlock->push_back(count);
    }
    return frames;
}

TEST(Every, FixedIntervalCarriesTheRemainder)
{
    // 0.07 s is 3360 frames: the events drift through the 512-frame blocks, one at most per
    // block, each within a frame of its ideal place.
    const std::vector<long> frames = eventFrames(Every::fixed(0.07f), 512, 2000);
    ASSERT_EQ(frames.size(), size_t(2000 * 512 / 3360));
    for (size_t j = 0; j < frames.size(); ++j)
        EXPECT_NEAR(double(frames[j]), 3360.0 * double(j + 1), 1.0) << "event " << j;
    std::vector<long> offsets;
    for (long f : frames)
        offsets.push_back(f % 512);
    EXPECT_NE(offsets[0], offsets[1]);
}

TEST(Every, SeveralEventsInOneBlock)
{
    // 240-frame intervals in 512-frame blocks: two or three events in every block.
    std::vector<int> perBlock;
    const std::vector<long> frames = eventFrames(Every::fixed(0.005f), 512, 100, &perBlock);
    for (int count : perBlock) {
        EXPECT_GE(count, 2);
        EXPECT_LE(count, 3);
    }
    for (size_t j = 1; j < frames.size(); ++j)
        EXPECT_NEAR(double(frames[j] - frames[j - 1]), 240.0, 1.0);
    EXPECT_EQ(frames.size(), size_t(100 * 512 / 240));
}

TEST(Every, AnEventExactlyAtTheBlockEndFallsInThisBlock)
{
    // The timer runs out exactly as the block ends (left reaches 0): the event belongs to
    // this block, at its last frame at the latest, never to the next.
    const float blockSeconds = 512.0f / 48000.0f;
    std::vector<int> perBlock;
    const std::vector<long> frames = eventFrames(Every::fixed(blockSeconds), 512, 10, &perBlock);
    ASSERT_EQ(frames.size(), 10u);
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(perBlock[size_t(b)], 1);
        EXPECT_EQ(frames[size_t(b)], long(b) * 512 + 511);
    }
}

TEST(Every, RandomIntervalsStayInTheirRange)
{
    for (int trial = 0; trial < 20; ++trial) {
        const Every timer(0.25f, 1.6f);
        EXPECT_GE(timer.left, 0.0f);
        EXPECT_LE(timer.left, 1.6f);
        const std::vector<long> frames = eventFrames(timer, 1024, 20000);
        ASSERT_GT(frames.size(), 100u);
        for (size_t j = 1; j < frames.size(); ++j) {
            const long gap = frames[j] - frames[j - 1];
            EXPECT_GE(gap, 0.25 * 48000 - 1);
            EXPECT_LE(gap, 1.6 * 48000 + 1);
        }
    }
}

// ---------------------------------------------------------------- Biquad

// The cookbook designs in double precision, written out from the formulas independently.
double referenceMagnitude(Biquad::Kind kind, double f, double q, double at)
{
    const double fs = 48000.0;
    const double fEff = f > 21600.0 ? 21600.0 : std::max(f, 10.0);
    const double w0 = 2.0 * std::numbers::pi * fEff / fs;
    const double c = std::cos(w0), s = std::sin(w0);
    double alpha, B0, B1, B2;
    if (kind == Biquad::Kind::bandpass) {
        alpha = s / (2.0 * std::max(q, 0.0001));
        B0 = alpha, B1 = 0, B2 = -alpha;
    } else {
        const double Q = std::pow(10.0, q / 20.0);
        alpha = s / (2.0 * Q);
        if (kind == Biquad::Kind::lowpass)
            B0 = (1 - c) / 2, B1 = 1 - c, B2 = (1 - c) / 2;
        else
            B0 = (1 + c) / 2, B1 = -(1 + c), B2 = (1 + c) / 2;
    }
    const double A0 = 1 + alpha, A1 = -2 * c, A2 = 1 - alpha;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * at / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((B0 + B1 * z1 + B2 * z2) / (A0 + A1 * z1 + A2 * z2));
}

// Runs a unit sine at `at` Hz through the filter for two seconds and measures the
// amplitude of the second second by projection (a whole number of cycles).
double measuredMagnitude(Biquad filter, double at)
{
    const int n = 48000;
    double sn = 0, cs = 0;
    for (int i = 0; i < 2 * n; ++i) {
        const double phase = 2.0 * std::numbers::pi * at * double(i) / 48000.0;
        const float y = filter(float(std::sin(phase)));
        if (i >= n) {
            sn += double(y) * std::sin(phase);
            cs += double(y) * std::cos(phase);
        }
    }
    return 2.0 * std::hypot(sn, cs) / double(n);
}

struct FilterCase {
    const char* name;
    Biquad::Kind kind;
    float f, q;
    double at;
};

const FilterCase filterCases[] = {
    {"low-pass at its cut-off, q 0 dB is Q 1", Biquad::Kind::lowpass, 1000, 0, 1000},
    {"low-pass pass band", Biquad::Kind::lowpass, 1000, 0, 250},
    {"low-pass stop band", Biquad::Kind::lowpass, 1000, 0, 4000},
    {"low-pass resonance 6 dB", Biquad::Kind::lowpass, 1000, 6, 1000},
    {"low-pass q 0.7", Biquad::Kind::lowpass, 380, 0.7f, 380},
    {"high-pass stop band", Biquad::Kind::highpass, 180, 0.7f, 90},
    {"high-pass at its cut-off", Biquad::Kind::highpass, 180, 0.7f, 180},
    {"high-pass pass band", Biquad::Kind::highpass, 180, 0.7f, 2000},
    {"band-pass gain 1 at its centre", Biquad::Kind::bandpass, 1200, 1.2f, 1200},
    {"band-pass below", Biquad::Kind::bandpass, 1200, 1.2f, 600},
    {"band-pass above", Biquad::Kind::bandpass, 1200, 1.2f, 4800},
    {"band-pass narrow", Biquad::Kind::bandpass, 5200, 3, 5000},
    {"30 kHz uses the 21.6 kHz angle", Biquad::Kind::bandpass, 30000, 1, 21600},
    {"30 kHz band-pass below", Biquad::Kind::bandpass, 30000, 1, 10000},
    {"30 kHz low-pass", Biquad::Kind::lowpass, 30000, 0, 12000},
    {"band-pass q 0 is very wide", Biquad::Kind::bandpass, 1000, 0, 1000},
    {"band-pass q 0 far below", Biquad::Kind::bandpass, 1000, 0, 100},
    {"band-pass q 0 far above", Biquad::Kind::bandpass, 1000, 0, 15000},
};

TEST(Biquad, MagnitudeMatchesTheDoublePrecisionDesign)
{
    for (const FilterCase& c : filterCases) {
        const Biquad filter(c.kind, c.f, c.q);
        const double want = referenceMagnitude(c.kind, c.f, c.q, c.at);
        const double got = measuredMagnitude(filter, c.at);
        EXPECT_NEAR(got, want, 0.003 * want + 2e-5) << c.name;
        EXPECT_TRUE(std::isfinite(filter.b0) && std::isfinite(filter.a1) && std::isfinite(filter.a2)) << c.name;
    }
}

TEST(Biquad, FrequenciesBelowTenHertzCountAsTen)
{
    for (const Biquad::Kind kind : {Biquad::Kind::lowpass, Biquad::Kind::highpass, Biquad::Kind::bandpass}) {
        const Biquad ten(kind, 10, 1);
        for (const float f : {0.0f, -300.0f, 9.99f, -1e30f}) {
            const Biquad low(kind, f, 1);
            EXPECT_EQ(low.b0, ten.b0) << f;
            EXPECT_EQ(low.b1, ten.b1) << f;
            EXPECT_EQ(low.a1, ten.a1) << f;
            EXPECT_EQ(low.a2, ten.a2) << f;
        }
    }
    // Single precision cannot place a 10 Hz pole finely (1 - cos w0 is under 1e-6): within
    // a few per cent of the design, which tells 10 Hz from anything else.
    for (const double at : {5.0, 10.0, 40.0}) {
        const double want = referenceMagnitude(Biquad::Kind::lowpass, 10, 0, at);
        EXPECT_NEAR(measuredMagnitude(Biquad(Biquad::Kind::lowpass, 0, 0), at), want, 0.05 * want) << at;
    }
    const double centre = measuredMagnitude(Biquad(Biquad::Kind::bandpass, -5, 1), 10);
    EXPECT_NEAR(centre, 1.0, 0.05);
}

TEST(Biquad, FreshFilterPassesNothingAndSetKeepsTheState)
{
    Biquad fresh(Biquad::Kind::bandpass);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(fresh(1.0f), 0.0f);

    Biquad f(Biquad::Kind::lowpass, 500, 0.7f);
    for (int i = 0; i < 100; ++i)
        f(1.0f);
    const float z1 = f.z1, z2 = f.z2;
    f.set(900, 0.7f);
    EXPECT_EQ(f.z1, z1);
    EXPECT_EQ(f.z2, z2);
    EXPECT_EQ(f.kind, Biquad::Kind::lowpass);
}

// ---------------------------------------------------------------- Noise

// In-place radix-2 FFT.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Averaged power spectrum (Hann windows of 4096), then the least-squares slope of the
// power in octave bands between lo and hi Hz, in dB per octave.
double octaveSlope(Noise noise, double lo, double hi)
{
    constexpr size_t seg = 4096;
    XRand rng(0x1234567);
    std::vector<double> power(seg / 2, 0.0);
    for (int s = 0; s < 256; ++s) {
        std::vector<std::complex<double>> a(seg);
        for (size_t i = 0; i < seg; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(seg));
            a[i] = double(noise.next(rng)) * hann;
        }
        fft(a);
        for (size_t k = 0; k < seg / 2; ++k)
            power[k] += std::norm(a[k]);
    }
    std::vector<double> xs, ys;
    for (double fc = lo; fc <= hi * 1.001; fc *= 2.0) {
        double sum = 0;
        int count = 0;
        for (size_t k = 1; k < seg / 2; ++k) {
            const double f = double(k) * 48000.0 / double(seg);
            if (f >= fc / std::sqrt(2.0) && f < fc * std::sqrt(2.0))
                sum += power[k], ++count;
        }
        xs.push_back(std::log2(fc));
        ys.push_back(10.0 * std::log10(sum / count));
    }
    double mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i)
        mx += xs[i], my += ys[i];
    mx /= double(xs.size()), my /= double(xs.size());
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < xs.size(); ++i)
        sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) * (xs[i] - mx);
    return sxy / sxx;
}

TEST(Noise, SpectralSlopes)
{
    EXPECT_NEAR(octaveSlope(Noise(Noise::Kind::white), 125, 8000), 0.0, 0.3);
    EXPECT_NEAR(octaveSlope(Noise(Noise::Kind::pink), 125, 8000), -3.0, 0.4);
    // Above the leaky integrator's corner (about 150 Hz).
    EXPECT_NEAR(octaveSlope(Noise(Noise::Kind::brown), 1000, 8000), -6.0, 0.5);
}

TEST(Noise, WhiteRangeAndBrownWander)
{
    XRand rng(99);
    Noise white(Noise::Kind::white);
    float lo = 1, hi = -1;
    for (int i = 0; i < 200000; ++i) {
        const float w = white.next(rng);
        ASSERT_GE(w, -1.0f);
        ASSERT_LT(w, 1.0f);
        lo = std::min(lo, w), hi = std::max(hi, w);
    }
    EXPECT_LT(lo, -0.999f);
    EXPECT_GT(hi, 0.999f);

    // Brown: 3.5 times a leaky sum, a wander around zero that never runs away.
    Noise brown(Noise::Kind::brown);
    double mean = 0;
    float peak = 0;
    for (int i = 0; i < 480000; ++i) {
        const float b = brown.next(rng);
        EXPECT_FLOAT_EQ(b, 3.5f * brown.last);
        mean += b;
        peak = std::max(peak, std::abs(b));
    }
    EXPECT_NEAR(mean / 480000.0, 0.0, 0.05);
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
}

// ---------------------------------------------------------------- Osc and LFO

TEST(Osc, SineAndSawShapes)
{
    Osc sine{Osc::Kind::sine, 480.0f, 0.0f};
    for (int i = 1; i <= 200; ++i)
        ASSERT_NEAR(sine.next(), std::sin(2.0 * std::numbers::pi * 480.0 * i / 48000.0), 2e-4) << i;

    // A rising ramp through zero at the start of each turn, from +1 down to -1 at half a
    // turn. 1100 Hz never lands exactly on either point within these frames.
    Osc saw{Osc::Kind::saw, 1100.0f, 0.0f};
    for (int i = 1; i <= 200; ++i) {
        const double ph = std::fmod(1100.0 * i / 48000.0, 1.0);
        const double want = ph < 0.5 ? 2.0 * ph : 2.0 * ph - 2.0;
        ASSERT_NEAR(saw.next(), want, 1e-4) << i;
    }

    // The caller's offset adds to the frequency.
    Osc a{Osc::Kind::sine, 1000.0f, 0.0f}, b{Osc::Kind::sine, 900.0f, 0.0f};
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.next(), b.next(100.0f));
}

TEST(LFO, BlockSteppingLandsOnTheSamePhase)
{
    LFO perSample{2.0f, 0.5f, 0.0f}, perBlock{2.0f, 0.5f, 0.0f};
    float v = 0;
    for (int b = 0; b < 100; ++b) {
        for (int i = 0; i < 480; ++i)
            v = perSample.sample();
        const float w = perBlock.block(480);
        EXPECT_NEAR(w, v, 2e-3f);
        EXPECT_GE(perBlock.ph, 0.0f);
        EXPECT_LT(perBlock.ph, 1.0f);
    }
    // Two turns a second for one second: back at the start.
    EXPECT_TRUE(perBlock.ph < 1e-4f || perBlock.ph > 1.0f - 1e-4f) << perBlock.ph;
    LFO quarter{1.0f, 0.3f, 0.0f};
    EXPECT_NEAR(quarter.block(12000), 0.3f, 1e-6f);
}

// ---------------------------------------------------------------- Reverb

TEST(Reverb, DelayLengthsAt48k)
{
    const Reverb r;
    const int combs[2][8] = {{1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760},
                             {1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785}};
    const int passes[2][4] = {{605, 480, 371, 244}, {630, 505, 396, 269}};
    for (int ch = 0; ch < 2; ++ch) {
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(r.combLength(ch, c), combs[ch][c]) << ch << " comb " << c;
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(r.allPassLength(ch, a), passes[ch][a]) << ch << " all-pass " << a;
    }
}

TEST(Reverb, FirstEchoesComeAtTheCombDelays)
{
    Reverb r;
    const int n = 4096;
    std::vector<float> send(n, 0.0f), left(n, 0.0f), right(n, 0.0f);
    send[0] = 1.0f;
    // Run in uneven blocks: the lines carry over.
    for (int o = 0; o < n;) {
        const int m = std::min(300, n - o);
        r.run(send.data() + o, left.data() + o, right.data() + o, m);
        o += m;
    }
    // Silence until the shortest comb returns the impulse, scaled by its input gain 0.015
    // and the wet gain 0.9; the four all-passes pass it straight through at first.
    for (int i = 0; i < 1214; ++i)
        ASSERT_EQ(left[size_t(i)], 0.0f) << i;
    for (int i = 0; i < 1239; ++i)
        ASSERT_EQ(right[size_t(i)], 0.0f) << i;
    EXPECT_FLOAT_EQ(left[1214], 0.9f * 0.015f);
    EXPECT_FLOAT_EQ(right[1239], 0.9f * 0.015f);
    // The other combs' first echoes (1694 and 1760 are left out: there the first echo
    // meets an all-pass echo of an earlier one, 1214 + 480 and 1389 + 371, and they cancel).
    for (int d : {1293, 1389, 1475, 1547, 1622})
        EXPECT_NE(left[size_t(d)], 0.0f) << d;
    for (int d : {1318, 1414, 1500, 1572, 1647, 1719, 1785})
        EXPECT_NE(right[size_t(d)], 0.0f) << d;
    EXPECT_EQ(left[1215], 0.0f);
    EXPECT_NE(left[1214 + 244], 0.0f); // the last all-pass's own delay

    // One buffer for both channels gets both wet signals.
    Reverb mono;
    std::vector<float> both(n, 0.0f);
    mono.run(send.data(), both.data(), both.data(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_FLOAT_EQ(both[size_t(i)], left[size_t(i)] + right[size_t(i)]) << i;
}

TEST(Reverb, TailsFlushToZeroAndTheCallersModeIsKept)
{
    Reverb r;
    std::vector<float> send(512, 0.0f), left(512), right(512);
    send[0] = 1.0f;
    bool silent = false;
    int blocks = 0;
    for (int b = 0; b < 4000 && !silent; ++b, ++blocks) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        r.run(send.data(), left.data(), right.data(), 512);
        send[0] = 0.0f;
        silent = true;
        for (int i = 0; i < 512; ++i) {
            ASSERT_NE(std::fpclassify(left[size_t(i)]), FP_SUBNORMAL);
            ASSERT_NE(std::fpclassify(right[size_t(i)]), FP_SUBNORMAL);
            silent = silent && b > 10 && left[size_t(i)] == 0.0f && right[size_t(i)] == 0.0f;
        }
    }
    EXPECT_TRUE(silent) << "the tail never reached exact silence";
    EXPECT_GT(blocks, 100);
    // Outside the block the program's own floating-point mode is back.
    volatile float tiny = 1e-38f;
    volatile float half = tiny * 0.5f;
    EXPECT_EQ(std::fpclassify(half), FP_SUBNORMAL);
}


// The network written out sample by sample, every line stepped at every sample: what the
// reverb must give bit for bit however it runs its blocks.
class PlainReverb {
public:
    explicit PlainReverb(const Reverb& shape)
    {
        for (int ch = 0; ch < 2; ++ch) {
            for (int c = 0; c < Reverb::kCombs; ++c)
                combs[ch][c].buf.assign(size_t(shape.combLength(ch, c)), 0.0f);
            for (int a = 0; a < Reverb::kAllPasses; ++a)
                passes[ch][a].buf.assign(size_t(shape.allPassLength(ch, a)), 0.0f);
        }
    }

    void run(const float* send, float* left, float* right, int n)
    {
        FlushDenormals flush;
        for (int ch = 0; ch < 2; ++ch) {
            float* out = ch == 0 ? left : right;
            for (int s = 0; s < n; ++s) {
                const float x = send[s];
                float sum = 0.0f;
                for (Line& c : combs[ch]) {
                    const float o = c.buf[size_t(c.i)];
                    c.lp = 0.25f * c.lp + 0.75f * o;
                    c.buf[size_t(c.i)] = 0.9f * c.lp + 0.015f * x;
                    c.i = (c.i + 1) % int(c.buf.size());
                    sum += o;
                }
                for (Line& a : passes[ch]) {
                    const float o = a.buf[size_t(a.i)];
                    a.buf[size_t(a.i)] = 0.5f * o + sum;
                    a.i = (a.i + 1) % int(a.buf.size());
                    sum = o - sum;
                }
                out[s] += 0.9f * sum;
            }
        }
    }

private:
    struct Line {
        std::vector<float> buf;
        int i = 0;
        float lp = 0;
    };
    Line combs[2][Reverb::kCombs];
    Line passes[2][Reverb::kAllPasses];
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Reverb, GivesThePlainNetworksSamplesBitForBit)
{
    // A send of bursts with long silences between them (the tails die away to exact zero
    // and are woken again), -0 samples in the send and in the outputs it adds to, blocks
    // of uneven sizes so that every line wraps inside some block, and one buffer for both
    // channels.
    struct Case {
        const char* what;
        std::vector<int> blocks; // cycled
        bool oneBuffer;
    };
    const Case cases[] = {
        {"blocks of 512", {512}, false},
        {"uneven blocks", {1, 7, 243, 1024, 4096, 300, 2}, false},
        {"one buffer for both channels", {1024, 77}, true},
    };
    const int rate = 48000;
    const int total = 100 * rate;
    std::vector<float> send(size_t(total), 0.0f);
    XRand noise(12345);
    for (int start : {0, 60 * rate, 61 * rate + 5000}) // the second after the tails died
        for (int i = start; i < start + rate / 3; ++i)
            send[size_t(i)] = 0.5f * (2.0f * noise.unit() - 1.0f);
    for (int i = 30 * rate; i < 31 * rate; i += 3)
        send[size_t(i)] = -0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reverb reverb;
        PlainReverb plain(reverb);
        std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = i % 5 == 0 ? -0.0f : float(int(i % 7) - 3) * 0.001f;
        std::vector<float> plainLeft = left, plainRight = right;
        bool quietAgain = false;
        size_t k = 0;
        for (int o = 0; o < total; ++k) {
            const int m = std::min(c.blocks[k % c.blocks.size()], total - o);
            float* r = c.oneBuffer ? left.data() + o : right.data() + o;
            float* pr = c.oneBuffer ? plainLeft.data() + o : plainRight.data() + o;
            reverb.run(send.data() + o, left.data() + o, r, m);
            plain.run(send.data() + o, plainLeft.data() + o, pr, m);
            quietAgain = quietAgain || (o > rate && o < 60 * rate && reverb.isQuiet());
            o += m;
        }
        EXPECT_TRUE(quietAgain) << "the first burst's tail never counted as died away";
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(sameBits(left[i], plainLeft[i])) << "left " << i << ": " << left[i] << " vs " << plainLeft[i];
            ASSERT_TRUE(sameBits(right[i], plainRight[i])) << "right " << i << ": " << right[i] << " vs " << plainRight[i];
        }
    }
}

TEST(Reverb, QuietOnlyWhileNothingRings)
{
    Reverb r;
    EXPECT_TRUE(r.isQuiet()) << "a new network holds nothing";
    std::vector<float> send(512, 0.0f), left(512, 0.0f), right(512, 0.0f);
    r.run(send.data(), left.data(), right.data(), 512);
    EXPECT_TRUE(r.isQuiet());
    send[100] = 1e-30f; // any sample at all wakes it
    r.run(send.data(), left.data(), right.data(), 512);
    EXPECT_FALSE(r.isQuiet());
    send[100] = 0.0f;
    // One second of silence is not enough for the tail to die away.
    for (int b = 0; b < 200; ++b)
        r.run(send.data(), left.data(), right.data(), 512);
    EXPECT_FALSE(r.isQuiet());
}

} // namespace
