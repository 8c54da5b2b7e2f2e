// Vertices are written through a bounded writer: whole triangles, never past the end.
#include "overlay/OverlayParticles.h"

#include <gtest/gtest.h>

#include <array>

namespace {

SnowVertex at(float x, float y, float kind = 0)
{
    SnowVertex v;
    v.a = {x, y, kind, 0};
    return v;
}

} // namespace

TEST(SnowVertexWriter, QuadsAreTwoTrianglesInTheSharedOrder)
{
    std::array<SnowVertex, 6> memory {};
    SnowVertexWriter out(memory.data(), memory.size());
    ASSERT_TRUE(out.quad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)));
    const float expected[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};   // TL TR BL, TR BR BL
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(memory[std::size_t(i)].a.x, expected[i][0]) << i;
        EXPECT_EQ(memory[std::size_t(i)].a.y, expected[i][1]) << i;
    }
    EXPECT_EQ(out.count(), 6u);
    EXPECT_EQ(out.remaining(), 0u);
    EXPECT_FALSE(out.overflowed());
}

TEST(SnowVertexWriter, WritesNothingPastItsEnd)
{
    // Eight slots and a guard behind them: a quad after a triangle does not fit.
    std::array<SnowVertex, 9> memory {};
    memory[8] = at(-7, -7);
    SnowVertexWriter out(memory.data(), 8);
    ASSERT_TRUE(out.triangle(at(1, 1), at(2, 1), at(1, 2)));
    EXPECT_DEBUG_DEATH(
        {
            EXPECT_FALSE(out.quad(at(0, 0), at(1, 0), at(0, 1), at(1, 1)));
            EXPECT_TRUE(out.overflowed());
            EXPECT_EQ(out.count(), 3u);   // whole triangles only
        },
        "more vertices than its vertexBound");
    EXPECT_EQ(memory[3].a.x, 0.0f);
    EXPECT_EQ(memory[8].a.x, -7.0f);
}

TEST(SnowVertexWriter, NoMemoryNoRoom)
{
    SnowVertexWriter out(nullptr, 100);
    EXPECT_EQ(out.capacity(), 0u);
}
