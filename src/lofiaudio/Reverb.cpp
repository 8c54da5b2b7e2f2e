#include "lofiaudio/Reverb.h"

#include "platform/audio/FlushDenormals.h"

namespace {

// Freeverb's tuning in samples at 44.1 kHz, and its stereo spread.
constexpr int combTuning[Reverb::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int allPassTuning[Reverb::kAllPasses] = {556, 441, 341, 225};
constexpr int stereoSpread = 23;
constexpr double rateScale = 1.08843537414966; // 48000 / 44100

int scaled(int samples) { return int(double(samples) * rateScale); }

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
    // The tails decay towards zero for ever: without flushing they end as denormals.
    FlushDenormals flush;
    runChannel(0, send, left, n);
    runChannel(1, send, right, n);
}

void Reverb::runChannel(int channel, const float* send, float* out, int n)
{
    auto& combs = combs_[channel];
    auto& passes = passes_[channel];
    for (int s = 0; s < n; ++s) {
        const float x = send[s];
        float sum = 0.0f;
        for (Comb& c : combs) {
            float* buf = c.buf.data();
            const float o = buf[c.i];
            c.lp = 0.25f * c.lp + 0.75f * o;
            buf[c.i] = 0.9f * c.lp + 0.015f * x;
            if (++c.i == int(c.buf.size()))
                c.i = 0;
            sum += o;
        }
        for (AllPass& a : passes) {
            float* buf = a.buf.data();
            const float o = buf[a.i];
            buf[a.i] = 0.5f * o + sum;
            if (++a.i == int(a.buf.size()))
                a.i = 0;
            sum = o - sum;
        }
        out[s] += 0.9f * sum;
    }
}
