#include "common/std/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk::Heap {

bool keepLargeBlocks()
{
#if defined(__GLIBC__)
    // Setting either turns off the allocator's own adjustment of both, which raises the
    // threshold only past blocks already freed and trims the heap at twice that.
    return mallopt(M_MMAP_THRESHOLD, int(kLargest)) == 1 && mallopt(M_TRIM_THRESHOLD, int(kKept)) == 1;
#else
    return false;
#endif
}

bool fewArenas()
{
#if defined(__GLIBC__)
    return mallopt(M_ARENA_MAX, kArenas) == 1;
#else
    return false;
#endif
}

} // namespace vesk::Heap
