#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

// How the process's memory is handed out, set once at start-up.
namespace Memory {

// Blocks of this size and more (pictures being decoded, textures, frames) get a mapping of
// their own, returned to the system when they are freed.
inline constexpr std::size_t largeBlock = std::size_t(1) << 20;

// Called first thing in main, before any picture is decoded. The C library otherwise raises
// its threshold for mapped blocks to the size of each one freed: after the first decoded
// painting the next frames and textures come from the heap, and what a view releases stays
// resident for good (a heap gives back only its top).
void mapLargeBlocks();

// Gives the system back the free pages inside the heap, not only at its top: after a burst
// of frees (programs let go) the heap's holes would otherwise stay resident.
void trimHeap();

// Lets go of the resident pages of the files mapped here whose path holds `file`, where
// they are the file's own bytes: mappings that cannot be written and hold no page of their
// own (a library's code, never its relocated data). The pages stay in the system's file
// cache and come back on their next use, as the kernel would bring them back after taking
// them under memory pressure. The bytes let go.
std::size_t releaseFilePages(std::string_view file);
// The same for several files at once, with one reading of the process's mappings.
std::size_t releaseFilePages(std::initializer_list<std::string_view> files);

// The shader compiler of the software renderer (LLVM): ~55 MB of its code are resident after
// pipelines are linked and are not run again until the next link, or a draw that meets new
// state and compiles a variant of its pipeline (the frames after a link, a tier chosen).
// Called after each link: let go `after` the last call, then looked at again a few times at
// doubling intervals (2, 4 … 32 times `after`), each time let go again if a variant's compile
// brought it back; nothing runs after that until the next link. The driver's own code goes
// with it only while it stays out: most of it draws every frame, and pages that come
// straight back are faults for nothing. Main thread, with an application object.
inline constexpr int compilerFollowUps = 5;
void releaseCompilerPagesSoon(int afterMs = 4000);

// How many looks at the compiler's pages were taken (each lets go what is resident), and
// whether one is still to come.
int compilerReleases();
bool compilerReleasePending();

} // namespace Memory
