#include "gfm_markdown_viewer/cmark_arena.h"

#include <gtest/gtest.h>

#include <cmark-gfm.h>

#include <cstring>
#include <string>
#include <thread>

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

// A step that would pass its limit is stopped before the block that passes it, and what
// it took goes back with its scope; a step within its limit runs to its end.
TEST(CmarkArena, StopsAStepAtItsLimit)
{
    struct Step {
        std::size_t blocks = 0;
    };
    const auto allocate = [](void* context) {
        cmark_mem* mem = cmark_arena_allocator();
        for (int i = 0; i < 1000; ++i) {
            (void)mem->calloc(1000, 1);
            ++static_cast<Step*>(context)->blocks;
        }
    };
    const std::size_t before = cmark_arena_bytes();
    {
        const CmarkArenaScope scope;
        Step stopped;
        EXPECT_FALSE(run_within_arena_limit(before + 100'000, allocate, &stopped));
        EXPECT_GT(stopped.blocks, 90u);
        EXPECT_LT(stopped.blocks, 100u);
        EXPECT_LE(cmark_arena_bytes(), before + 100'000);

        // Limits nest: the inner one stops the inner step, the outer one goes on.
        Step inner;
        Step outer;
        struct Both {
            Step* inner;
            Step* outer;
            void (*step)(void*);
            bool inner_finished = true;
        } both { &inner, &outer, +allocate };
        EXPECT_TRUE(run_within_arena_limit(
            cmark_arena_bytes() + 4'000'000,
            [](void* context) {
                auto& both = *static_cast<Both*>(context);
                both.inner_finished = run_within_arena_limit(cmark_arena_bytes() + 50'000, both.step, both.inner);
                both.step(both.outer);
            },
            &both));
        EXPECT_FALSE(both.inner_finished);
        EXPECT_EQ(outer.blocks, 1000u);
    }
    EXPECT_EQ(cmark_arena_bytes(), before) << "the scope took everything back";
}

// A tree made in an arena of its own on one thread is read on another, and once handed
// over its slabs serve the parsers of the thread that adopts them: they are not given back
// to the allocator of the thread that made them.
TEST(CmarkArena, AnArenaOfItsOwnMovesBetweenThreads)
{
    CmarkArena piece;
    cmark_node* document = nullptr;
    void* first_block = nullptr;
    std::size_t own_bytes = 0;
    std::thread([&] {
        const UseCmarkArena use(piece);
        first_block = cmark_arena_allocator()->calloc(1, 1);
        cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, cmark_arena_allocator());
        cmark_parser_feed(parser, "# Title\n", 8);
        document = cmark_parser_finish(parser);
        cmark_parser_free(parser);
    }).join();
    std::thread([&] {
        {
            const UseCmarkArena use(piece);
            const CmarkArenaScope scope; // what the reading allocates goes back with it
            cmark_node* text = cmark_node_first_child(cmark_node_first_child(document));
            EXPECT_STREQ(cmark_node_get_literal(text), "Title");
            EXPECT_GT(cmark_arena_bytes(), 0u);
        }
        own_bytes = cmark_arena_bytes();
    }).join();
    EXPECT_EQ(own_bytes, 0u) << "the reading thread's own arena was used";

    // The adopting thread's arena fills the slabs it kept (a couple at most), then goes on
    // in the adopted one.
    const CmarkArenaScope scope;
    adopt_cmark_arena_slabs(piece.hand_over());
    bool reused = false;
    for (int i = 0; i < 4 && !reused; ++i)
        reused = cmark_arena_allocator()->calloc(900 << 10, 1) == first_block;
    EXPECT_TRUE(reused);
}

} // namespace
} // namespace gfm_markdown_viewer
