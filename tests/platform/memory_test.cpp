#include "platform/Memory.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

namespace {

// The resident bytes of the mapping that starts at `at` (smaps).
std::size_t residentAt(const void* at)
{
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(at));
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return std::size_t(-1);
    char line[4096];
    bool in = false;
    std::size_t kb = std::size_t(-1);
    while (std::fgets(line, sizeof line, smaps)) {
        if (std::strncmp(line, start, std::strlen(start)) == 0)
            in = true;
        else if (in && std::sscanf(line, "Rss: %zu kB", &kb) == 1)
            break;
    }
    std::fclose(smaps);
    return kb == std::size_t(-1) ? kb : kb * 1024;
}

// The sum of bytes, so that every page is read.
unsigned long sum(const unsigned char* p, std::size_t n)
{
    unsigned long s = 0;
    for (std::size_t i = 0; i < n; i += 512)
        s += p[i];
    return s;
}

} // namespace

// Only a file's own bytes are let go: a read-only mapping reads the same afterwards, from the
// file; a mapping written since it was made (copied pages, as a library's relocations are
// before they are protected) keeps its pages, written or not, and so does a writable one.
TEST(Memory, OnlyPagesThatHoldTheFilesOwnBytesAreLetGo)
{
    constexpr std::size_t size = 4u << 20;
    char name[] = "/tmp/velmora-pages-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    ASSERT_EQ(write(fd, bytes.data(), size), ssize_t(size));

    struct Case {
        const char* what;
        int protection;
        bool written;    // a byte changed on every page before it is protected as `protection`
        bool released;
    };
    const Case cases[] = {
        { "read-only, as the file", PROT_READ, false, true },
        { "written, then read-only", PROT_READ, true, false },
        { "writable, never written", PROT_READ | PROT_WRITE, false, false },
        { "writable and written", PROT_READ | PROT_WRITE, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* p = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
        ASSERT_NE(p, MAP_FAILED);
        std::vector<unsigned char> expected = bytes;
        if (c.written)
            for (std::size_t i = 0; i < size; i += 4096) {
                p[i] = static_cast<unsigned char>(p[i] + 1);
                ++expected[i];
            }
        ASSERT_EQ(mprotect(p, size, c.protection), 0);
        const unsigned long before = sum(p, size);
        EXPECT_EQ(before, sum(expected.data(), size));
        ASSERT_EQ(residentAt(p), size);

        const std::size_t released = Memory::releaseFilePages(std::strrchr(name, '/'));
        EXPECT_EQ(released, c.released ? size : 0);
        EXPECT_EQ(residentAt(p), c.released ? 0 : size);
        // What it reads is unchanged either way.
        EXPECT_EQ(sum(p, size), before);
        EXPECT_EQ(std::memcmp(p, expected.data(), size), 0);
        munmap(p, size);
    }
    // Nothing of another file is let go.
    auto* q = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ASSERT_NE(q, MAP_FAILED);
    const unsigned long all = sum(q, size);
    EXPECT_EQ(Memory::releaseFilePages("/no-such-file-mapped-here"), 0u);
    EXPECT_EQ(residentAt(q), size);
    EXPECT_EQ(sum(q, size), all);
    munmap(q, size);
    close(fd);
    unlink(name);
}

// Several files at once, with one reading of the mappings: each named file's pages go, and
// those of a file not named stay.
TEST(Memory, SeveralFilesAreLetGoInOneCall)
{
    constexpr std::size_t size = 1u << 20;
    struct Mapped {
        char name[32] = "/tmp/velmora-pages-XXXXXX";
        int fd = -1;
        unsigned char* p = nullptr;
    };
    Mapped files[3];
    for (Mapped& m : files) {
        m.fd = mkstemp(m.name);
        ASSERT_GE(m.fd, 0);
        std::vector<unsigned char> bytes(size, static_cast<unsigned char>(m.name[20]));
        ASSERT_EQ(write(m.fd, bytes.data(), size), ssize_t(size));
        m.p = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, m.fd, 0));
        ASSERT_NE(m.p, MAP_FAILED);
        ASSERT_EQ(sum(m.p, size), std::size_t(static_cast<unsigned char>(m.name[20])) * (size / 512));
        ASSERT_EQ(residentAt(m.p), size);
    }
    const std::size_t released = Memory::releaseFilePages({ std::strrchr(files[0].name, '/'), std::strrchr(files[1].name, '/') });
    EXPECT_EQ(released, 2 * size);
    EXPECT_EQ(residentAt(files[0].p), 0u);
    EXPECT_EQ(residentAt(files[1].p), 0u);
    EXPECT_EQ(residentAt(files[2].p), size) << "a file not named was let go";
    for (Mapped& m : files) {
        EXPECT_EQ(sum(m.p, size), std::size_t(static_cast<unsigned char>(m.name[20])) * (size / 512));
        munmap(m.p, size);
        close(m.fd);
        unlink(m.name);
    }
}

// After links the compiler's pages go a few seconds after the last, then at a few looks
// spaced ever wider (a variant compiled by a later frame brings them back), and then nothing
// is left waiting: a timer that let pages go every few seconds for good dropped the driver's
// drawing code, which the next frame faulted straight back in.
TEST(Memory, TheCompilersPagesGoAfterTheLastLinkAndNoTimerStaysBehind)
{
    int argc = 1;
    char arg0[] = "memory_test";
    char* argv[] = { arg0, nullptr };
    QCoreApplication app(argc, argv);
    const int before = Memory::compilerReleases();
    EXPECT_FALSE(Memory::compilerReleasePending());
    const int afterMs = 20;   // the program waits seconds; the schedule is the same
    for (int link = 0; link < 3; ++link)
        Memory::releaseCompilerPagesSoon(afterMs);
    EXPECT_TRUE(Memory::compilerReleasePending());
    EXPECT_EQ(Memory::compilerReleases(), before);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Memory::compilerReleasePending(); }, 120000));
    EXPECT_EQ(Memory::compilerReleases(), before + 1 + Memory::compilerFollowUps);
    // Nothing more comes without a link.
    QTest::qWait(4 * afterMs << Memory::compilerFollowUps);
    EXPECT_EQ(Memory::compilerReleases(), before + 1 + Memory::compilerFollowUps);
    // The next link starts the looks again, as many.
    Memory::releaseCompilerPagesSoon(afterMs);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Memory::compilerReleasePending(); }, 120000));
    EXPECT_EQ(Memory::compilerReleases(), before + 2 * (1 + Memory::compilerFollowUps));
}
