#pragma once

// A per-thread bump allocator for the CommonMark parser. The parser makes many small,
// short-lived allocations; taking them from large slabs and dropping the slabs in one
// step after a parse is several times faster than the general heap.

#include <cmark-gfm.h>

#include <cstddef>
#include <memory>
#include <vector>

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

// Slabs taken out of one thread's arena, to serve another's. A parse converted in pieces on
// threads of their own takes the slabs of the pieces' parses into its own thread's arena,
// so that what it parses next reuses that memory instead of asking for more: the allocator
// may keep what another thread frees for that thread alone.
class CmarkArenaSlabs {
public:
    CmarkArenaSlabs() = default;

private:
    friend CmarkArenaSlabs take_spare_cmark_arena_slabs();
    friend void adopt_cmark_arena_slabs(CmarkArenaSlabs slabs);
    std::vector<std::unique_ptr<std::byte[]>> slabs_; // each of the arena's ordinary size
};

// Takes the slabs of this thread's arena past the one in use, which hold nothing; a larger
// than ordinary one among them is freed. Since the end of the outermost scope frees all but
// a couple, take them inside a scope that encloses the parse.
[[nodiscard]] CmarkArenaSlabs take_spare_cmark_arena_slabs();

// Adds `slabs` to this thread's arena, to serve its parsers before it makes new slabs; the
// end of its outermost scope frees them as it frees its own.
void adopt_cmark_arena_slabs(CmarkArenaSlabs slabs);

} // namespace gfm_markdown_viewer
