#pragma once

// How the C library's allocator keeps freed memory, set for a program left open all day.

#include <cstddef>

namespace norla {

// The most heaps (glibc's arenas) the program's threads allocate from.
inline constexpr int kMaxArenas = 4;
// Blocks from this size up are mapped on their own and go back to the system when freed,
// and a heap keeps at most this much free space at its end.
inline constexpr std::size_t kReturnedBlockSize = 128 * 1024;

// Caps the heaps at `kMaxArenas` and fixes the sizes above, which the allocator would
// otherwise raise to the largest block freed so far. Call first in `main`, before any
// thread starts: glibc fixes its limit of heaps when it makes the ninth, after which the
// cap changes nothing. Does nothing with another C library.
void tune_allocator();

} // namespace norla
