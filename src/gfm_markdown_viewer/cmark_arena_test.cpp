#include "gfm_markdown_viewer/cmark_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gfm_markdown_viewer {
namespace {

TEST(CmarkArena, ServesZeroedGrowableBlocks)
{
    const CmarkArenaScope scope;
    cmark_mem* mem = cmark_arena_allocator();

    auto* zeroed = static_cast<unsigned char*>(mem->calloc(64, 1));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(zeroed[i], 0);

    // Growing the latest block in place, then a block that must move, keep the bytes.
    auto* grown = static_cast<char*>(mem->realloc(nullptr, 8));
    std::memcpy(grown, "abcdefg", 8);
    grown = static_cast<char*>(mem->realloc(grown, 4096));
    EXPECT_STREQ(grown, "abcdefg");
    (void)mem->calloc(16, 1);
    grown = static_cast<char*>(mem->realloc(grown, 3 << 20)); // larger than a slab
    EXPECT_STREQ(grown, "abcdefg");
    grown[(3 << 20) - 1] = 'z';
    mem->free(grown);
}

TEST(CmarkArena, NestedScopesGiveMemoryBack)
{
    const CmarkArenaScope outer;
    cmark_mem* mem = cmark_arena_allocator();
    auto* kept = static_cast<char*>(mem->calloc(32, 1));
    std::strcpy(kept, "outer block");
    void* inner_block = nullptr;
    {
        const CmarkArenaScope inner;
        inner_block = mem->calloc(1000, 1);
        std::memset(inner_block, 'x', 1000);
    }
    // The next block reuses the inner scope's memory, zeroed, and the outer one is intact.
    auto* reused = static_cast<unsigned char*>(mem->calloc(1000, 1));
    EXPECT_EQ(static_cast<void*>(reused), inner_block);
    EXPECT_EQ(reused[999], 0);
    EXPECT_STREQ(kept, "outer block");
}

} // namespace
} // namespace gfm_markdown_viewer
