#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Where the overlay's particle fields get their random numbers. The program uses a
// system-seeded source; tests and measurements give a seeded or a scripted one so that a
// run can be repeated. Every field draws from this one kind of source.
class ParticleRandom {
public:
    virtual ~ParticleRandom() = default;
    // A uniform number in [0, 1): 0 can come out, 1 never does.
    virtual float unit() = 0;
    // A uniform number in [a, b).
    float uniform(float a, float b) { return a + (b - a) * unit(); }
    // A uniform whole number 0 ... n - 1 (0 when n is 1 or less).
    int below(int n);

    // 24-bit numbers from a 64-bit Mersenne twister seeded from the system's random
    // device: what the program uses.
    static std::shared_ptr<ParticleRandom> system();
    // The same generator with a given seed: the same sequence for the same seed.
    static std::shared_ptr<ParticleRandom> seeded(std::uint64_t seed);
};

// A test double: hands out the given values in turn, from the start again after the last
// (0.5 for ever when given none). Values of 1 and more are the test's own business.
class ScriptedParticleRandom final : public ParticleRandom {
public:
    explicit ScriptedParticleRandom(std::vector<float> values = {}) : values_(std::move(values)) {}
    float unit() override
    {
        ++draws_;
        if (values_.empty())
            return 0.5f;
        const float v = values_[next_];
        next_ = (next_ + 1) % values_.size();
        return v;
    }
    // How many numbers were taken.
    std::size_t draws() const { return draws_; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
    std::size_t draws_ = 0;
};
