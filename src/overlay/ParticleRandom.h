#pragma once

#include <cstdint>
#include <memory>

// Where the overlay's particle fields get their random numbers. The program's fields each
// draw from an unseeded generator (seeded from the system's random device); tests and
// measurements hand in a seeded generator or a scripted source so that a run repeats.
class ParticleRandom {
public:
    virtual ~ParticleRandom() = default;

    // A uniform value in [0, 1).
    virtual float unit() = 0;

    // U(a ... b): a uniform value between a and b.
    float uniform(float a, float b) { return a + (b - a) * unit(); }
    // A uniform whole number 0 ... n - 1 (0 when n is 1 or less).
    int below(int n);

    // A generator seeded from the system's random device: what the program uses.
    static std::shared_ptr<ParticleRandom> system();
    // A generator that gives the same sequence for the same seed.
    static std::shared_ptr<ParticleRandom> seeded(std::uint64_t seed);
};
