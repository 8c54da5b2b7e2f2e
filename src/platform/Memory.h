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

// Lets go of the resident pages of the files mapped here whose path holds `file`, where
// they are the file's own bytes: mappings that cannot be written and hold no page of their
// own (a library's code, never its relocated data). The pages stay in the system's file
// cache and come back on their next use, as the kernel would bring them back after taking
// them under memory pressure. The bytes let go.
std::size_t releaseFilePages(std::string_view file);
// The same for several files at once, with one reading of the process's mappings.
std::size_t releaseFilePages(std::initializer_list<std::string_view> files);

// The shader compiler of the software renderer (LLVM, and the driver's compiling code):
// ~55 MB of its code are resident after the pipelines are linked and are not run again
// until the next link or a draw that needs a new variant. Released a few seconds after
// the last call, so that the first frames after a link have compiled their variants, and
// every 15 s from then on (main thread, with an application object).
void releaseCompilerPagesSoon();

} // namespace Memory
