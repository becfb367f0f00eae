#include "common/std/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace vesk {
namespace {

// Page faults this thread has taken so far.
long faults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// What a composed window's frame does with its picture: two copies of it, written whole, then
// freed, the first copy last.
void frame(std::size_t bytes)
{
    void* first = std::malloc(bytes);
    void* second = std::malloc(bytes);
    ASSERT_TRUE(first && second);
    std::memset(first, 0x33, bytes);
    std::memset(second, 0x44, bytes);
    // The writes stay: the compiler may not drop them as stores to blocks about to be freed.
    asm volatile("" : : "r"(first), "r"(second) : "memory");
    std::free(second);
    std::free(first);
}

TEST(Heap, FramesOfAWindowSizedPictureReuseThePagesOfTheFrameBefore)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's allocator, or no glibc: the settings do not apply";
#else
    ASSERT_TRUE(Heap::keepLargeBlocks());
    const long page = sysconf(_SC_PAGESIZE);
    // Windows of 1400 x 900 and of 2560 x 1440 points, four bytes a point; the window resized
    // between them.
    for (const std::size_t bytes : {std::size_t(1400) * 900 * 4, std::size_t(2560) * 1440 * 4}) {
        SCOPED_TRACE(bytes);
        frame(bytes); // the first frame of this size brings its pages in
        const long before = faults();
        for (int i = 0; i < 5; ++i)
            frame(bytes);
        const long pages = long(2 * bytes) / page;
        // Without the settings every frame faults in about all of its pages again.
        EXPECT_LT(faults() - before, pages / 20) << "of " << 5 * pages << " pages written";
    }
#endif
}

} // namespace
} // namespace vesk
