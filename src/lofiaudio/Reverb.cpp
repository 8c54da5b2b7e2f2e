#include "lofiaudio/Reverb.h"

#include "platform/audio/FlushDenormals.h"

#include <algorithm>

namespace {

// Freeverb's tuning in samples at 44.1 kHz, and its stereo spread.
constexpr int combTuning[Reverb::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int allPassTuning[Reverb::kAllPasses] = {556, 441, 341, 225};
constexpr int stereoSpread = 23;
constexpr double rateScale = 1.08843537414966; // 48000 / 44100

// How often a ringing network is looked over for having died away while nothing is sent.
constexpr int kQuietCheckFrames = 48000;

int scaled(int samples) { return int(double(samples) * rateScale); }

bool allZero(const float* x, int n)
{
    bool zero = true;
    for (int i = 0; i < n; ++i)
        zero &= x[i] == 0.0f; // -0 too
    return zero;
}

} // namespace

Reverb::Reverb()
{
    for (int ch = 0; ch < 2; ++ch) {
        const int spread = ch * stereoSpread;
        for (int c = 0; c < kCombs; ++c)
            combs_[ch][c].buf.assign(size_t(scaled(combTuning[c] + spread)), 0.0f);
        for (int a = 0; a < kAllPasses; ++a)
            passes_[ch][a].buf.assign(size_t(scaled(allPassTuning[a] + spread)), 0.0f);
    }
}

void Reverb::run(const float* send, float* left, float* right, int n)
{
    if (n <= 0)
        return;
    const bool silent = allZero(send, n);
    if (quiet_ && silent) {
        // Empty lines sent nothing stay empty and give +0 at every sample: the outputs get
        // that +0 added (turning a -0 into +0, as the network would). An empty line reads
        // the same from any position; the positions move on all the same.
        for (int i = 0; i < n; ++i)
            left[i] += 0.0f;
        if (right != left)
            for (int i = 0; i < n; ++i)
                right[i] += 0.0f;
        for (auto& channel : combs_)
            for (Comb& c : channel)
                c.i = int((int64_t(c.i) + n) % int64_t(c.buf.size()));
        for (auto& channel : passes_)
            for (AllPass& a : channel)
                a.i = int((int64_t(a.i) + n) % int64_t(a.buf.size()));
        return;
    }
    // The tails decay towards zero for ever: without flushing they end as denormals.
    FlushDenormals flush;
    runChannel(0, send, left, n);
    runChannel(1, send, right, n);
    quiet_ = false;
    if (!silent) {
        silentFrames_ = 0;
        return;
    }
    silentFrames_ += n;
    if (silentFrames_ >= kQuietCheckFrames) {
        silentFrames_ = 0;
        quiet_ = holdsNothing();
    }
}

bool Reverb::holdsNothing() const
{
    for (const auto& channel : combs_)
        for (const Comb& c : channel)
            if (c.lp != 0.0f || !allZero(c.buf.data(), int(c.buf.size())))
                return false;
    for (const auto& channel : passes_)
        for (const AllPass& a : channel)
            if (!allZero(a.buf.data(), int(a.buf.size())))
                return false;
    return true;
}

void Reverb::runChannel(int channel, const float* send, float* out, int n)
{
    auto& combs = combs_[channel];
    auto& passes = passes_[channel];
    // The state in locals for the whole call, and the samples in runs over which no line
    // wraps: no per-sample index checks, nothing written back per sample. Per sample the
    // arithmetic is the network's own, in its order.
    float lp[kCombs];
    for (int c = 0; c < kCombs; ++c)
        lp[c] = combs[c].lp;
    for (int s = 0; s < n;) {
        int run = n - s;
        for (const Comb& c : combs)
            run = std::min(run, int(c.buf.size()) - c.i);
        for (const AllPass& a : passes)
            run = std::min(run, int(a.buf.size()) - a.i);
        float* cb[kCombs];
        float* ab[kAllPasses];
        for (int c = 0; c < kCombs; ++c)
            cb[c] = combs[c].buf.data() + combs[c].i;
        for (int a = 0; a < kAllPasses; ++a)
            ab[a] = passes[a].buf.data() + passes[a].i;
        const float* x = send + s;
        float* y = out + s;
        for (int j = 0; j < run; ++j) {
            const float in = x[j];
            float sum = 0.0f;
#pragma GCC unroll 8
            for (int c = 0; c < kCombs; ++c) {
                const float o = cb[c][j];
                lp[c] = 0.25f * lp[c] + 0.75f * o;
                cb[c][j] = 0.9f * lp[c] + 0.015f * in;
                sum += o;
            }
#pragma GCC unroll 4
            for (int a = 0; a < kAllPasses; ++a) {
                const float o = ab[a][j];
                ab[a][j] = 0.5f * o + sum;
                sum = o - sum;
            }
            y[j] += 0.9f * sum;
        }
        for (Comb& c : combs)
            if ((c.i += run) == int(c.buf.size()))
                c.i = 0;
        for (AllPass& a : passes)
            if ((a.i += run) == int(a.buf.size()))
                a.i = 0;
        s += run;
    }
    for (int c = 0; c < kCombs; ++c)
        combs[c].lp = lp[c];
}
