// What a frame of each field costs on the CPU: a step and a write of its vertices, under a
// heavy load. Prints the figures; asserts nothing about speed.
#include "overlay/FireflyField.h"
#include "overlay/LeafField.h"
#include "overlay/RainField.h"

#include "FieldTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace fieldtest;

namespace {

template <typename Step>
double microsecondsPerFrame(OverlayParticles& field, int frames, Step step)
{
    std::vector<SnowVertex> memory;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        step();
        const int bound = field.vertexBound();
        if (memory.size() < std::size_t(bound))
            memory.resize(std::size_t(bound) * 2);
        SnowVertexWriter writer(memory.data(), std::size_t(bound));
        field.writeVertices(writer);
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / frames;
}

} // namespace

TEST(FieldCost, MicrosecondsPerFrame)
{
    std::vector<SnowSurface> surfaces;
    for (int i = 0; i < 20; ++i)
        surfaces.push_back(surface(i + 1, QRectF(60 + (i % 5) * 480, 120 + (i / 5) * 280, 420, 240)));
    surfaces.push_back(surface(99, QRectF(800, 1360, 960, 80)));

    LeafField leaves(QSizeF(2560, 1440), LeafField::Style::leaves(), nullptr, ParticleRandom::seeded(1));
    LeafField petals(QSizeF(2560, 1440), LeafField::Style::petals(), nullptr, ParticleRandom::seeded(1));
    for (int i = 0; i < 30 * 240; ++i) {
        leaves.step(1.0f / 30, 1, 3, surfaces);
        petals.step(1.0f / 30, 1, 3, surfaces);
    }
    const double leafCost = microsecondsPerFrame(leaves, 600, [&] { leaves.step(1.0f / 30, 1, 3, surfaces); });
    const double petalCost = microsecondsPerFrame(petals, 600, [&] { petals.step(1.0f / 30, 1, 3, surfaces); });

    FireflyField flies(QSizeF(2560, 1440), ParticleRandom::seeded(1));
    for (int i = 0; i < 15 * 90; ++i)
        flies.step(1.0f / 15, 3, surfaces);
    const double flyCost = microsecondsPerFrame(flies, 600, [&] { flies.step(1.0f / 15, 3, surfaces); });

    RainField rain(QSizeF(1440, 900), ParticleRandom::seeded(1));
    for (int i = 0; i < 30 * 30; ++i)
        rain.step(1.0f / 30, 1, 0);
    const double rainCost = microsecondsPerFrame(rain, 600, [&] { rain.step(1.0f / 30, 1, 0); });

    std::printf("field                                   particles  us per frame (step + vertices)\n");
    std::printf("leaves, 2560 x 1440, amount 3, 21 edges %9zu %10.1f\n", leaves.leaves().size(), leafCost);
    std::printf("petals, 2560 x 1440, amount 3, 21 edges %9zu %10.1f\n", petals.leaves().size(), petalCost);
    std::printf("fireflies, 2560 x 1440, amount 3        %9zu %10.1f\n", flies.flies().size(), flyCost);
    std::printf("rain, 1440 x 900, rate 1                %9zu %10.1f\n", rain.drops().size() + rain.runners().size(), rainCost);
    EXPECT_FALSE(leaves.leaves().empty());
}
