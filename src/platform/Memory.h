#pragma once

#include <cstddef>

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

} // namespace Memory
