#pragma once

// A per-thread bump allocator for the CommonMark parser. The parser makes many small,
// short-lived allocations; taking them from large slabs and dropping the slabs in one
// step after a parse is several times faster than the general heap. A piece of work that
// moves between threads (a piece of a long text, parsed on one thread and converted on
// another) has an arena of its own, which the thread running it uses instead.

#include <cmark-gfm.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace gfm_markdown_viewer {

class CmarkArenaState;

// While one is alive on a thread, `cmark_arena_allocator()` serves that thread's
// parsers from the slabs of the arena the thread uses (its own, or the `CmarkArena` in
// use on it). Scopes nest; each gives back, when it ends, what was allocated since it
// began, so no parser or tree may outlive the scope it was made in.
class CmarkArenaScope {
public:
    CmarkArenaScope();
    ~CmarkArenaScope();
    CmarkArenaScope(const CmarkArenaScope&) = delete;
    CmarkArenaScope& operator=(const CmarkArenaScope&) = delete;

private:
    CmarkArenaState* arena_;
    std::size_t mark_slab_;
    std::size_t mark_used_;
    std::size_t mark_handed_out_;
};

// The allocator to hand to `cmark_parser_new_with_mem`; valid only inside a scope.
// Its `free` does nothing, so trees need not be freed node by node.
[[nodiscard]] cmark_mem* cmark_arena_allocator();

// The bytes the arena the calling thread uses has handed out and not yet taken back.
[[nodiscard]] std::size_t cmark_arena_bytes();

// Runs `step(context)`, which feeds or finishes this thread's parsers, and stops it where
// the arena would hand out more than `limit` bytes in all: the parser cannot fail on its
// own, and a text can ask for hundreds of bytes per byte. Returns whether `step` ran to
// its end. When it did not, every parser and tree it touched is half made: drop them
// without freeing them (the scope they were made in takes their memory back). `step`
// must hold nothing that needs destroying, since it is left without returning. Limits
// nest; each applies while its step runs.
[[nodiscard]] bool run_within_arena_limit(std::size_t limit, void (*step)(void* context), void* context);

// Slabs taken out of one arena, to serve another's parsers: a parse converted in pieces
// takes the slabs of the pieces' arenas into its own thread's arena, so that what it
// parses next reuses that memory instead of asking for more, since the allocator may keep
// what was freed on another thread for that thread alone.
class CmarkArenaSlabs {
public:
    CmarkArenaSlabs() = default;

private:
    friend class CmarkArena;
    friend void adopt_cmark_arena_slabs(CmarkArenaSlabs slabs);
    std::vector<std::unique_ptr<std::byte[]>> slabs_; // each of the arena's ordinary size
};

// The parser memory of one piece of work that may move between threads. Inside it an
// outermost scope lasts as long as it does, so what is made in it (a tree, between its
// parse on one thread and its conversion on another) stays until it is handed over or
// destroyed. Used by one thread at a time; handing it from one thread to the next must
// be ordered, as a pool's jobs are.
class CmarkArena {
public:
    CmarkArena();
    ~CmarkArena();
    CmarkArena(const CmarkArena&) = delete;
    CmarkArena& operator=(const CmarkArena&) = delete;

    // Its slabs, for another arena to reuse; what was made in it is gone. Not while in use.
    [[nodiscard]] CmarkArenaSlabs hand_over();

private:
    friend class UseCmarkArena;
    std::unique_ptr<CmarkArenaState> state_;
};

// While alive, the calling thread's scopes, allocator, limits and byte count use `arena`
// instead of the thread's own arena. Uses nest with the scopes inside them.
class UseCmarkArena {
public:
    explicit UseCmarkArena(CmarkArena& arena);
    ~UseCmarkArena();
    UseCmarkArena(const UseCmarkArena&) = delete;
    UseCmarkArena& operator=(const UseCmarkArena&) = delete;

private:
    CmarkArenaState* previous_;
};

// Adds `slabs` to the arena the calling thread uses, to serve its parsers before it makes
// new slabs; the end of its outermost scope frees them as it frees its own.
void adopt_cmark_arena_slabs(CmarkArenaSlabs slabs);

} // namespace gfm_markdown_viewer
