#include "platform/Memory.h"

#include <malloc.h>

namespace Memory {

void mapLargeBlocks()
{
    // Setting the threshold fixes it: glibc no longer moves it, nor the heap's trim threshold.
    mallopt(M_MMAP_THRESHOLD, int(largeBlock));
}

} // namespace Memory
