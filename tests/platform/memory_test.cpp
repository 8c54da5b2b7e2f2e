#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// Keeps the compiler from leaving out an allocation whose contents nothing reads.
void use(void* p)
{
    asm volatile("" : : "r"(p) : "memory");
}

std::size_t mapped()
{
    return mallinfo2().hblkhd;
}

} // namespace

TEST(Memory, ABlockFreedAfterALargerOneStillGoesBackToTheSystem)
{
    Memory::mapLargeBlocks();
    // A decoded painting, freed: the C library's own rule would now keep every block up to
    // its size in the heap.
    void* painting = std::malloc(24u << 20);
    ASSERT_TRUE(painting);
    std::memset(painting, 1, 24u << 20);
    use(painting);
    std::free(painting);

    for (const std::size_t size : { Memory::largeBlock, std::size_t(8u << 20) }) {
        SCOPED_TRACE(size);
        const std::size_t before = mapped();
        void* frame = std::malloc(size);
        ASSERT_TRUE(frame);
        std::memset(frame, 2, size);
        use(frame);
        EXPECT_GE(mapped(), before + size);
        std::free(frame);
        EXPECT_EQ(mapped(), before);
    }
}
