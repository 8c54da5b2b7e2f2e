#pragma once

#include "lofiaudio/SynthBlocks.h"

#include <cstdint>

// While it lives, every new generator is seeded from a counter instead of the system's
// random source, so that two layers made with the same start render the same samples.
class FixedSeeds {
public:
    explicit FixedSeeds(uint64_t start = 1000) : previous_(XRand::setSeedSource(&draw)) { next() = start; }
    ~FixedSeeds() { XRand::setSeedSource(previous_); }
    FixedSeeds(const FixedSeeds&) = delete;
    FixedSeeds& operator=(const FixedSeeds&) = delete;

    // The next generators start again from `start`.
    void restart(uint64_t start) { next() = start; }

private:
    static uint64_t& next()
    {
        static uint64_t value = 0;
        return value;
    }
    static uint64_t draw() { return next()++; }

    XRand::SeedSource previous_;
};
