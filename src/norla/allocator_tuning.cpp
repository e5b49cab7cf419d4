#include "norla/allocator_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace norla {

void tune_allocator()
{
#if defined(__GLIBC__)
    // glibc gives each thread a heap of its own (up to eight a core) that keeps what the
    // thread freed for its own next allocations. The blocking pool's 32 threads take the
    // minute's notification poll in turn, so each poll left what it allocated (the 480 KB
    // answer, its 1,000 records and their texts: about 1.6 MB) in another heap, and the
    // program grew 1.4 MB a minute while signed in and idle. A few heaps shared by every
    // thread reuse it.
    mallopt(M_ARENA_MAX, kMaxArenas);
    // Once it has freed a mapped block, glibc maps only larger ones and lets a heap keep
    // twice that much free at its end: with the cap alone, the first polls still left
    // 2.3 MB in the heaps they ran in.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kReturnedBlockSize));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReturnedBlockSize));
#endif
}

} // namespace norla
