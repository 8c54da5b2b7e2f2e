#include "fireplace/FireSynth.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

void FireSynth::thunk()
{
    thunkPhase = 0;
    pokeBoost = 0.5f;
    thunkEnv = 1;
}

void FireSynth::strike()
{
    strikeEnv = 1;
    strikeT = 0;
}

void FireSynth::whoosh()
{
    whooshEnv = 1;
    whooshT = 0;
}

void FireSynth::fizzle() { fizzEnv = 1; }

void FireSynth::poke() { pokeBoost = 1; }

void FireSynth::hiss(float amplitude)
{
    hissEnv = amplitude;
    hissT = 0;
    pokeBoost = std::max(pokeBoost, 0.6f);
}

void FireSynth::render(float* left, float* right, int frames, float target, float gain)
{
    if (!left)
        return;
    constexpr float dt = 1.0f / sr;
    for (int i = 0; i < frames; ++i) {
        cur = cur + (target - cur) * 0.00005f;
        const float w = 2.0f * rand() - 1.0f;

        // Bed: brown noise with a little soft hiss, both following the loudness.
        brown = (brown + 0.02f * w) / 1.02f;
        hissLP = hissLP + (w - hissLP) * 0.06f;
        float s = 1.6f * brown * cur + 0.06f * hissLP * cur;

        // Crackle: one at a time. Below the floor a new one may start; at the floor or
        // above it sounds, so an envelope exactly at the floor still decays audibly.
        if (crackEnv < crackleFloor) {
            const float u = rand();
            if ((12.0f * cur + 60.0f * pokeBoost) / sr > u) {
                const float u1 = rand();
                const float u2 = rand();
                const float u3 = rand();
                crackAmp = 0.12f + 0.9f * u1 * u2;
                if (u3 < 0.18f) { // dull and long
                    crackDecay = 0.9965f;
                    crackBright = 0.25f;
                } else { // short and bright
                    crackDecay = 0.988f;
                    crackBright = 0.75f;
                }
                crackEnv = 1;
            }
        }
        if (crackEnv >= crackleFloor) {
            crackLP = crackLP + (w - crackLP) * crackBright;
            s += crackLP * crackEnv * crackAmp * 0.9f;
            crackEnv = crackEnv * crackDecay;
        }

        pokeBoost = std::max(pokeBoost - 0.00003779289f, 0.0f); // 1 in 0.6 s

        if (thunkEnv > voiceFloor) { // a pitch falling from 98 Hz to 48 Hz
            thunkPhase += (48.0f + 50.0f * thunkEnv) * kTwoPi / sr;
            s += (0.2f * w * thunkEnv + 0.8f * std::sin(thunkPhase)) * thunkEnv;
            thunkEnv *= 0.9997f;
        }
        if (strikeEnv > voiceFloor) {
            strikeT += dt;
            strikeLP = strikeLP + (w - strikeLP) * 0.3f;
            const float a = std::min(40.0f * strikeT, 1.0f) * strikeEnv; // 25 ms attack
            s += 0.45f * (w - strikeLP) * a * (0.6f + 0.4f * rand());
            strikeEnv *= 0.99988f;
        }
        if (whooshEnv > voiceFloor) {
            whooshT += dt;
            const float a = std::min(4.0f * whooshT, 1.0f); // 0.25 s swell
            whooshLP = whooshLP + (0.02f + 0.08f * a) * (w - whooshLP); // opens as it swells
            s += whooshLP * a * whooshEnv * 2.2f;
            if (whooshT > 0.25f)
                whooshEnv *= 0.99993f;
        }
        if (fizzEnv > voiceFloor) {
            s += 0.12f * w * fizzEnv;
            fizzEnv *= 0.99985f;
        }
        if (hissEnv > voiceFloor) {
            hissT += dt;
            steamLP = steamLP + (w - steamLP) * 0.35f;
            const float a = std::min(22.0f * hissT, 1.0f);
            s += 0.34f * (w - steamLP) * a * hissEnv * (0.7f + 0.3f * rand());
            if (hissT > 0.18f)
                hissEnv *= 0.99996f;
        }
        left[i] = s * gain;
    }
    // Soft clip. Both channels carry the same signal: clip once, copy.
    for (int i = 0; i < frames; ++i)
        left[i] = std::tanh(left[i]);
    if (right && right != left)
        std::copy(left, left + frames, right);
}

bool FireSynth::busy() const
{
    return cur > 0.0001f || crackEnv >= crackleFloor || thunkEnv > voiceFloor || strikeEnv > voiceFloor
        || whooshEnv > voiceFloor || fizzEnv > voiceFloor || hissEnv > voiceFloor || pokeBoost > 0;
}
