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
};

// The allocator to hand to `cmark_parser_new_with_mem`; valid only inside a scope.
// Its `free` does nothing, so trees need not be freed node by node.
[[nodiscard]] cmark_mem* cmark_arena_allocator();

} // namespace gfm_markdown_viewer
