#pragma once

// A per-thread bump allocator for the CommonMark parser. The parser makes many small,
// short-lived allocations; taking them from large slabs and dropping the slabs in one
// step after a parse is several times faster than the general heap.

#include <cmark-gfm.h>

#include <cstddef>

namespace gfm_markdown_viewer {

// While one is alive on a thread, `cmark_arena_allocator()` serves that thread's
// parsers from the thread's slabs. Scopes nest; each gives back, when it ends, what was
// allocated since it began, so no parser or tree may outlive the scope it was made in.
class CmarkArenaScope {
public:
    CmarkArenaScope();
    ~CmarkArenaScope();
    CmarkArenaScope(const CmarkArenaScope&) = delete;
    CmarkArenaScope& operator=(const CmarkArenaScope&) = delete;

private:
    std::size_t mark_slab_;
    std::size_t mark_used_;
    std::size_t mark_handed_out_;
};

// The allocator to hand to `cmark_parser_new_with_mem`; valid only inside a scope.
// Its `free` does nothing, so trees need not be freed node by node.
[[nodiscard]] cmark_mem* cmark_arena_allocator();

// The bytes this thread's arena has handed out and not yet taken back.
[[nodiscard]] std::size_t cmark_arena_bytes();

// Runs `step(context)`, which feeds or finishes this thread's parsers, and stops it where
// the arena would hand out more than `limit` bytes in all: the parser cannot fail on its
// own, and a text can ask for hundreds of bytes per byte. Returns whether `step` ran to
// its end. When it did not, every parser and tree it touched is half made: drop them
// without freeing them (the scope they were made in takes their memory back). `step`
// must hold nothing that needs destroying, since it is left without returning. Limits
// nest; each applies while its step runs.
[[nodiscard]] bool run_within_arena_limit(std::size_t limit, void (*step)(void* context), void* context);

} // namespace gfm_markdown_viewer
