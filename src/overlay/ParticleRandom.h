#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// Where the overlay's particle fields get their random numbers. The program uses a
// system-seeded source; tests and measurements give a seeded or a scripted one so that a
// run can be repeated.
class ParticleRandom {
public:
    virtual ~ParticleRandom() = default;
    // A uniform number in [0, 1] (the system sources never return exactly 1).
    virtual float unit() = 0;
    // A uniform number between a and b.
    float uniform(float a, float b) { return a + (b - a) * unit(); }
    // A uniform whole number 0 ... n - 1 (0 when n is 1 or less).
    int below(int n);

    // A generator seeded from the system's random device: what the program uses.
    static std::shared_ptr<ParticleRandom> system();
    // A generator that gives the same sequence for the same seed.
    static std::shared_ptr<ParticleRandom> seeded(std::uint64_t seed);
};

// A Mersenne twister seeded from the system's entropy, or from a given seed.
class SystemParticleRandom final : public ParticleRandom {
public:
    SystemParticleRandom() : engine_(std::random_device {}()) {}
    explicit SystemParticleRandom(std::uint32_t seed) : engine_(seed) {}
    float unit() override
    {
        // 24 bits: every value is a float, and both ends can come out.
        return float(engine_() >> 8) * (1.0f / 16777215.0f);
    }

private:
    std::mt19937 engine_;
};

// A test double: hands out the given values in turn, from the start again after the last
// (0.5 for ever when given none).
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
