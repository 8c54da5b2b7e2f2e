#include "lofiaudio/Voices.h"

#include <algorithm>
#include <cmath>

namespace {

// Waits out the delay. Gives the first frame to play in this block, or -1 when the whole
// block is still delay.
int startFrame(int& delay, int n)
{
    if (delay >= n) {
        delay -= n;
        return -1;
    }
    const int i = delay;
    delay = 0;
    return i;
}

} // namespace

Tone::Tone(const Params& p)
    : delay(p.delay), len(p.len), attack(p.attack), peak(p.peak), env(p.env), f0(p.f0), f1(p.f1),
      glide(std::max(1, p.glide)), expGlide(p.expGlide), vibRate(p.vibRate), vibDepth(p.vibDepth), wet(p.wet)
{
    // Decays from the peak to about 0.0001 at the last frame.
    if (env.kind == Env::Kind::struck && len > attack)
        mul = std::pow(0.0001f / std::max(peak, 0.0002f), 1.0f / float(len - attack));
}

bool Tone::render(float* dry, float* send, int n, XRand&)
{
    int i = startFrame(delay, n);
    if (i < 0)
        return true;
    const bool struck = env.kind == Env::Kind::struck;
    const int release = struck ? 0 : synth::frames(env.release);
    const float ratio = f1 / f0;
    while (t < len && i < n) {
        const float x = float(std::min(t, glide)) / float(glide);
        float fr = expGlide ? f0 * std::pow(ratio, x) : f0 + (f1 - f0) * x;
        if (vibDepth > 0) {
            vph += vibRate / synth::kRateF;
            if (vph >= 1.0f)
                vph -= 1.0f;
            fr += vibDepth * synth::sinTurns(vph);
        }
        ph += fr / synth::kRateF;
        if (ph >= 1.0f)
            ph -= 1.0f;

        float a;
        if (t < attack)
            a = float(t) * peak / float(attack);
        else if (struck)
            a = t == attack ? peak : g * mul;
        else if (t < len - release)
            a = peak;
        else
            a = float(len - t) * peak / float(std::max(release, 1));
        g = a;

        const float s = synth::sinTurns(ph) * a;
        dry[i] += s;
        if (wet > 0)
            send[i] += s * wet;
        ++t;
        ++i;
    }
    return t < len;
}

Swell::Swell(const Params& p)
    : delay(p.delay), len(p.len), peakAt(p.peakAt), peak(p.peak), f0(p.f0), f1(p.f1), q(p.q), noise(p.noise),
      filt(p.filt)
{
}

bool Swell::render(float* dry, float*, int n, XRand& rng)
{
    int i = startFrame(delay, n);
    if (i < 0)
        return true;
    while (t < len && i < n) {
        // The sweep re-sets the filter every 64 frames, not every frame.
        if (t % 64 == 0)
            filt.set(f0 + (f1 - f0) * float(t) / float(len), q);
        const float e = t < peakAt ? float(t) / float(peakAt) : float(len - t) / float(std::max(len - peakAt, 1));
        const float y = filt(noise.next(rng));
        dry[i] += e * y * peak;
        ++t;
        ++i;
    }
    return t < len;
}

bool Burst::render(float* dry, float*, int n, XRand& rng)
{
    int i = startFrame(delay, n);
    if (i < 0)
        return true;
    while (left > 0 && i < n) {
        const float w = 2.0f * rng.unit() - 1.0f;
        dry[i] += filt(w) * amp;
        amp *= mul;
        --left;
        ++i;
    }
    return left > 0;
}

VoicePool::VoicePool(int capacity) : capacity_(std::max(1, capacity))
{
    voices_.reserve(size_t(capacity_));
}

bool VoicePool::add(const Voice& voice)
{
    if (int(voices_.size()) >= capacity_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    voices_.push_back(voice);
    return true;
}

void VoicePool::render(float* dry, float* send, int n, XRand& rng)
{
    size_t kept = 0;
    for (size_t v = 0; v < voices_.size(); ++v) {
        const bool playing = std::visit([&](auto& voice) { return voice.render(dry, send, n, rng); }, voices_[v]);
        if (!playing)
            continue;
        if (kept != v)
            voices_[kept] = std::move(voices_[v]);
        ++kept;
    }
    // Erasing keeps the storage.
    voices_.erase(voices_.begin() + std::ptrdiff_t(kept), voices_.end());
}
