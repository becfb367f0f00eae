#include "common/std/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

#if defined(__GLIBC__)
// The arenas the allocator has made so far, from its own report.
int arenas()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out || malloc_info(0, out) != 0)
        return -1;
    std::fclose(out);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}
#endif

// Threads that read as the consoles' readers do (blocks of 64 KiB allocated on their own
// thread, freed by another) share the allocator's arenas with the rest: no thread keeps an arena
// of its own growing with what was freed in it.
TEST(Heap, ReaderThreadsShareTheArenas)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's allocator, or no glibc: the settings do not apply";
#else
    // In a process of its own; it starts with the arenas this one's earlier threads made.
    EXPECT_EXIT(
        {
            if (!Heap::fewArenas())
                std::exit(2);
            const int before = arenas();
            std::vector<void*> read(16 * 12, nullptr);
            std::vector<std::thread> readers;
            for (int r = 0; r < 12; ++r)
                readers.emplace_back([&read, r] {
                    for (int k = 0; k < 16; ++k) {
                        read[std::size_t(r * 16 + k)] = std::malloc(64 * 1024);
                        std::memset(read[std::size_t(r * 16 + k)], 0x55, 64 * 1024);
                    }
                });
            for (std::thread& t : readers)
                t.join();
            for (void* block : read)
                std::free(block);
            const int made = arenas();
            std::fprintf(stderr, "arenas: %d before, %d after\n", before, made);
            std::exit(before >= 1 && made <= std::max(before, Heap::kArenas) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

} // namespace
} // namespace vesk
