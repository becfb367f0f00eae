#pragma once
// How the C library's allocator hands back large blocks.
//
// A window composed for web views hands its whole picture to the compositor every frame, and on
// the way the picture is copied twice into blocks of its own size (about 5 MB for a window of
// 1400 x 900). Left to itself, glibc's allocator gives each such block fresh pages straight from
// the kernel and returns them when the block is freed, so every frame pays a page fault for every
// 4 KB of each copy: tens of milliseconds per frame on a virtual machine, more than the painting.
// keepLargeBlocks() has blocks up to kLargest come from the heap, and the heap keep up to kKept
// freed at its end, so the next frame's copies reuse pages that are already there.
//
// Pure POSIX; call it first thing in main.
#include <cstddef>

namespace vesk::Heap {

// Blocks up to this size come from the heap (the largest the allocator allows).
inline constexpr std::size_t kLargest = std::size_t(32) << 20;
// The heap gives freed memory at its end back to the system only past this much.
inline constexpr std::size_t kKept = std::size_t(64) << 20;

// Sets both for the process; false when the allocator has no such settings (or refused them).
bool keepLargeBlocks();

// The arenas the allocator may make. Left to itself it gives each thread that allocates an arena
// of its own, up to eight per processor, and each arena keeps what was freed in it for its own
// thread: every console's reader thread allocates the chunks it reads, and with ten consoles
// printing without pause the process kept growing (about 1 MB per GB of output, 5 % in four
// minutes) long after every scrollback was full. With two the process stays flat.
inline constexpr int kArenas = 2;

// Sets it for the process, before the threads start; false when the allocator has no such setting.
bool fewArenas();

} // namespace vesk::Heap
