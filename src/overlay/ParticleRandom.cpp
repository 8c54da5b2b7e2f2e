/*
 * Draws from one Mersenne twister class behind ParticleRandom; system() and seeded() differ only
 * in where its seed comes from.
 */
#include "overlay/ParticleRandom.h"

#include <algorithm>
#include <random>

namespace {

class Generator final : public ParticleRandom {
public:
    explicit Generator(std::uint64_t seed) : engine_(seed) {}

    float unit() override
    {
        // 24 random bits: every value is a float exactly, and 1 is never reached.
        return float(engine_() >> 40) * (1.0f / 16777216.0f);
    }

private:
    std::mt19937_64 engine_;
};

} // namespace

int ParticleRandom::below(int n)
{
    if (n <= 1)
        return 0;
    // The cap holds when a source hands out 1 (n = 5 would give 5, becomes 4) or float(n) rounds a
    // large n up.
    return std::min(int(unit() * float(n)), n - 1);
}

std::shared_ptr<ParticleRandom> ParticleRandom::system()
{
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
    return std::make_shared<Generator>(seed);
}

std::shared_ptr<ParticleRandom> ParticleRandom::seeded(std::uint64_t seed)
{
    return std::make_shared<Generator>(seed);
}
