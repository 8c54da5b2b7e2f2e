#pragma once

#include <cstdint>

// The fire's synthesiser at 44,100 Hz: a noise bed that follows the fire's intensity,
// random crackles, and six one-shot voices. A value type owned by the render thread;
// FireAudio hands it the triggers and inputs once per buffer. Every figure below is
// single precision and the order of the generator's steps is fixed, so a seed gives
// the same samples everywhere.
struct FireSynth {
    static constexpr float sr = 44100.0f;
    // Envelopes below these are silent and their voices are skipped.
    static constexpr float voiceFloor = 0.0005f;
    static constexpr float crackleFloor = 0.002f;

    float hissEnv = 0, hissT = 0, steamLP = 0;
    float cur = 0;      // smoothed loudness of the bed
    float brown = 0;    // brown-noise state
    float hissLP = 0;   // the bed's soft hiss
    float crackEnv = 0, crackAmp = 0, crackLP = 0;
    float crackDecay = 0.99f, crackBright = 0.7f;
    float pokeBoost = 0; // extra crackle rate after a poke, a log or a hiss
    float thunkEnv = 0, thunkPhase = 0;
    float strikeEnv = 0, strikeT = 0, strikeLP = 0;
    float whooshEnv = 0, whooshT = 0, whooshLP = 0;
    float fizzEnv = 0;
    uint32_t seed = 0x2545f491;

    // One-shot voices, in the order the render thread consumes their triggers.
    void thunk();
    void strike();
    void whoosh();
    void fizzle();
    void poke();
    void hiss(float amplitude);

    // Renders `frames` samples: towards loudness `target`, scaled by `gain`, soft-clipped.
    // `right` may be the same buffer as `left` (or null: left only).
    void render(float* left, float* right, int frames, float target, float gain);

    // Something still sounds or decays.
    bool busy() const;

    // One step of the generator: a value in 0...1.
    float rand()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    }
};
