#include "platform/Memory.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace Memory {

void mapLargeBlocks()
{
    // Setting the threshold fixes it: glibc no longer moves it, nor the heap's trim threshold.
    mallopt(M_MMAP_THRESHOLD, int(largeBlock));
}

void trimHeap()
{
    malloc_trim(0);
}

std::size_t releaseFilePages(std::string_view file)
{
    return releaseFilePages({ file });
}

namespace {

struct Range {
    unsigned long from = 0, to = 0;
    bool candidate = false;   // a mapping of one of the files that cannot be written
    int file = -1;            // the first of the files its path holds
    std::size_t resident = 0, own = 0;
};

// The process's mappings, those of the named files marked, with their resident and own bytes.
std::vector<Range> fileMappings(std::initializer_list<std::string_view> files)
{
    std::vector<Range> ranges;
    // smaps, not maps: a mapping's own (copied-on-write) pages show as Anonymous. Read once
    // for all the files: the kernel walks every mapping's pages to write it.
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return ranges;
    const auto startsWith = [](const char* line, std::string_view prefix) {
        return std::strncmp(line, prefix.data(), prefix.size()) == 0;
    };
    char line[4096];
    while (std::fgets(line, sizeof line, smaps)) {
        // A mapping's first line starts with its address (lower-case hex); its fields'
        // names start with a capital, and only two of them are read.
        const char c = line[0];
        const bool header = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        int pathAt = 0;
        if (header && std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &pathAt) >= 3
            && pathAt > 0 && std::strchr(line, '-') < std::strchr(line, ' ')) {
            std::string_view path(line + pathAt);
            while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
                path.remove_suffix(1);
            Range r { from, to, false, -1, 0, 0 };
            // Private or shared, but never writable: nothing in it can differ from the file.
            int index = 0;
            for (std::string_view file : files) {
                if (r.file < 0 && !file.empty() && path.find(file) != std::string_view::npos)
                    r.file = index;
                ++index;
            }
            r.candidate = r.file >= 0 && perms[1] != 'w';
            ranges.push_back(r);
            continue;
        }
        if (ranges.empty() || !ranges.back().candidate)
            continue;
        std::size_t kb = 0;
        if (startsWith(line, "Rss:") && std::sscanf(line, "Rss: %zu kB", &kb) == 1)
            ranges.back().resident = kb * 1024;
        else if (startsWith(line, "Anonymous:") && std::sscanf(line, "Anonymous: %zu kB", &kb) == 1)
            ranges.back().own = kb * 1024;
    }
    std::fclose(smaps);
    return ranges;
}

} // namespace

namespace {

// Lets go of the mappings of file `file` (an index into the files they were read for; any
// of them for -1).
std::size_t release(const std::vector<Range>& ranges, int file)
{
    std::size_t released = 0;
    for (const Range& r : ranges) {
        // A read-only mapping with pages of its own was written before it was protected (a
        // library's relocations): dropping those would give the file's bytes back instead.
        if (!r.candidate || (file >= 0 && r.file != file) || r.own > 0 || r.resident == 0)
            continue;
        if (madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED) == 0)
            released += r.resident;
    }
    return released;
}

// Resident bytes of the read-only mappings of file `file` (as released above).
std::size_t resident(const std::vector<Range>& ranges, int file)
{
    std::size_t total = 0;
    for (const Range& r : ranges)
        if (r.candidate && r.file == file)
            total += r.resident;
    return total;
}

} // namespace

std::size_t releaseFilePages(std::initializer_list<std::string_view> files)
{
    return release(fileMappings(files), -1);
}

namespace {

int releases = 0;
QTimer* releaseTimer = nullptr;
int followUpsLeft = 0;
int followUpMs = 0;

void releaseCompiler()
{
    // One reading of the mappings for all three files: the kernel walks every page of the
    // process to write it (tens of milliseconds), and letting go of one file's pages does
    // not change what the others hold.
    const std::vector<Range> ranges = fileMappings({ "/libLLVM", "/swrast_dri", "/libgallium" });
    release(ranges, 0);
    // The driver's code, per file: let go again only if little of what went last time came
    // back (its compiling code), never when its drawing code faults straight in.
    struct Driver {
        int file;
        std::size_t released = 0;
        bool alone = false;
    };
    static Driver drivers[] = { { 1 }, { 2 } };
    for (Driver& d : drivers) {
        if (d.alone)
            continue;
        if (d.released > 0 && resident(ranges, d.file) * 4 > d.released) {
            d.alone = true;
            continue;
        }
        d.released = release(ranges, d.file);
    }
    ++releases;
}

} // namespace

void releaseCompilerPagesSoon(int afterMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (!releaseTimer) {
        releaseTimer = new QTimer(app);
        releaseTimer->setSingleShot(true);
        QObject::connect(releaseTimer, &QTimer::destroyed, [] { releaseTimer = nullptr; });
        QObject::connect(releaseTimer, &QTimer::timeout, releaseTimer, [] {
            releaseCompiler();
            if (followUpsLeft > 0) {
                --followUpsLeft;
                followUpMs *= 2;
                releaseTimer->start(followUpMs);
            }
        });
    }
    followUpsLeft = compilerFollowUps;
    followUpMs = afterMs;
    releaseTimer->start(afterMs);
}

int compilerReleases() { return releases; }

bool compilerReleasePending() { return releaseTimer && releaseTimer->isActive(); }

} // namespace Memory
