#include "gfm_markdown_viewer/cmark_arena.h"

#include <algorithm>
#include <cassert>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
static_assert(kAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
constexpr std::size_t kHeader = kAlignment; // holds the block's size, keeps alignment
constexpr std::size_t kSlabSize = std::size_t(1) << 20;
// A comment or README parse fits in a few slabs; the tree of a huge text is given back
// (each thread that parses keeps what it retains).
constexpr std::size_t kMaxRetainedSlabs = 2;

std::size_t round_up(std::size_t n)
{
    return (n + kAlignment - 1) & ~(kAlignment - 1);
}

} // namespace

class CmarkArenaState {
public:
    void* allocate(std::size_t size)
    {
        const std::size_t needed = kHeader + round_up(std::max<std::size_t>(size, 1));
        check_limit(needed);
        if (slabs_.empty() || used_ + needed > slabs_[current_].size)
            next_slab(needed);
        std::byte* block = slabs_[current_].data.get() + used_;
        used_ += needed;
        handed_out_ += needed;
        std::memcpy(block, &size, sizeof size);
        last_ = block + kHeader;
        return last_;
    }

    void* reallocate(void* pointer, std::size_t size)
    {
        if (!pointer)
            return allocate(size);
        std::size_t old_size;
        std::memcpy(&old_size, static_cast<std::byte*>(pointer) - kHeader, sizeof old_size);
        // The most recent block can usually grow where it stands.
        if (pointer == last_) {
            const std::size_t start
                = static_cast<std::size_t>(static_cast<std::byte*>(pointer) - slabs_[current_].data.get());
            const std::size_t end = start + round_up(std::max<std::size_t>(size, 1));
            if (end <= slabs_[current_].size) {
                if (end > used_)
                    check_limit(end - used_);
                handed_out_ = handed_out_ + end - used_;
                used_ = end;
                std::memcpy(static_cast<std::byte*>(pointer) - kHeader, &size, sizeof size);
                return pointer;
            }
        }
        void* moved = allocate(size);
        std::memcpy(moved, pointer, std::min(old_size, size));
        return moved;
    }

    struct Mark {
        std::size_t slab;
        std::size_t used;
        std::size_t handed_out;
    };

    [[nodiscard]] Mark mark() const { return { current_, used_, handed_out_ }; }

    // Gives back everything allocated since `mark`; later slabs stay for reuse.
    void release(Mark mark)
    {
        current_ = mark.slab;
        used_ = mark.used;
        handed_out_ = mark.handed_out;
        last_ = nullptr;
    }

    [[nodiscard]] std::size_t handed_out() const { return handed_out_; }

    struct Limit {
        std::size_t bytes = SIZE_MAX;
        std::jmp_buf* jump = nullptr;
    };
    Limit set_limit(Limit limit) { return std::exchange(limit_, limit); }

    void reset()
    {
        // Keep as many ordinary slabs as this parse used, up to a few: fresh pages
        // cost more than a small parse itself. A smaller parse gives the surplus back,
        // and a huge one, most likely a one-off, leaves a single slab to the thread.
        const std::size_t keep = peak_ < kMaxRetainedSlabs ? kMaxRetainedSlabs : 1;
        std::vector<Slab> kept;
        for (std::size_t i = 0; i < slabs_.size() && i <= peak_ && kept.size() < keep; ++i)
            if (slabs_[i].size == kSlabSize)
                kept.push_back(std::move(slabs_[i]));
        slabs_ = std::move(kept);
        current_ = 0;
        peak_ = 0;
        used_ = 0;
        handed_out_ = 0;
        last_ = nullptr;
    }

    // Every ordinary slab; the larger ones are freed, and what was made in them is gone.
    std::vector<std::unique_ptr<std::byte[]>> take_all()
    {
        std::vector<std::unique_ptr<std::byte[]>> taken;
        for (Slab& slab : slabs_)
            if (slab.size == kSlabSize)
                taken.push_back(std::move(slab.data));
        slabs_.clear();
        release({ 0, 0, 0 });
        peak_ = 0;
        return taken;
    }

    void adopt(std::vector<std::unique_ptr<std::byte[]>> spare)
    {
        for (auto& data : spare)
            slabs_.push_back({ std::move(data), kSlabSize });
    }

    int depth = 0;

private:
    struct Slab {
        std::unique_ptr<std::byte[]> data;
        std::size_t size = 0;
    };

    // Leaves the limited step, before anything is changed, when `more` bytes would pass
    // its limit.
    void check_limit(std::size_t more) const
    {
        if (limit_.jump && (more > limit_.bytes || handed_out_ > limit_.bytes - more))
            std::longjmp(*limit_.jump, 1);
    }

    void next_slab(std::size_t needed)
    {
        last_ = nullptr;
        used_ = 0;
        // A retained slab after the current one is reused before a new one is made.
        if (!slabs_.empty() && current_ + 1 < slabs_.size() && slabs_[current_ + 1].size >= needed) {
            ++current_;
            peak_ = std::max(peak_, current_);
            return;
        }
        const std::size_t size = std::max(kSlabSize, needed);
        // operator new[] aligns to 16 bytes, which is `kAlignment` here.
        Slab slab { std::unique_ptr<std::byte[]>(new std::byte[size]), size };
        slabs_.insert(slabs_.begin() + std::ptrdiff_t(slabs_.empty() ? 0 : current_ + 1), std::move(slab));
        current_ = slabs_.size() == 1 ? 0 : current_ + 1;
        peak_ = std::max(peak_, current_);
    }

    std::vector<Slab> slabs_;
    std::size_t current_ = 0;
    std::size_t peak_ = 0; // the last slab this parse reached
    std::size_t used_ = 0;
    std::size_t handed_out_ = 0; // by every scope
    void* last_ = nullptr;
    Limit limit_;
};

namespace {

using Arena = CmarkArenaState;

// Each thread's own arena, and the arena of a piece of work in use on the thread instead.
thread_local Arena own_arena;
thread_local Arena* used_arena = nullptr;

Arena& arena()
{
    Arena* used = used_arena;
    return used ? *used : own_arena;
}

void* arena_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        std::abort();
    void* block = arena().allocate(count * size);
    std::memset(block, 0, count * size);
    return block;
}

void* arena_realloc(void* pointer, std::size_t size)
{
    return arena().reallocate(pointer, size);
}

void arena_free(void*)
{
}

cmark_mem kArenaMem { arena_calloc, arena_realloc, arena_free };

} // namespace

CmarkArenaScope::CmarkArenaScope()
    : arena_(&arena())
    , mark_slab_(arena_->mark().slab)
    , mark_used_(arena_->mark().used)
    , mark_handed_out_(arena_->mark().handed_out)
{
    ++arena_->depth;
}

CmarkArenaScope::~CmarkArenaScope()
{
    assert(arena_ == &arena() && "a scope ends in the arena it began in");
    arena_->release({ mark_slab_, mark_used_, mark_handed_out_ });
    if (--arena_->depth == 0)
        arena_->reset();
}

cmark_mem* cmark_arena_allocator()
{
    assert(arena().depth > 0);
    return &kArenaMem;
}

std::size_t cmark_arena_bytes()
{
    return arena().handed_out();
}

// Only trivially destructible locals live here between the jump target and the jump.
bool run_within_arena_limit(std::size_t limit, void (*step)(void* context), void* context)
{
    std::jmp_buf jump;
    Arena& limited = arena();
    const Arena::Limit outer = limited.set_limit({ limit, &jump });
    if (setjmp(jump) != 0) {
        limited.set_limit(outer);
        return false;
    }
    step(context);
    limited.set_limit(outer);
    return true;
}

CmarkArena::CmarkArena()
    : state_(std::make_unique<CmarkArenaState>())
{
    // Its own outermost scope, which lasts as long as it does.
    state_->depth = 1;
}

CmarkArena::~CmarkArena() = default;

CmarkArenaSlabs CmarkArena::hand_over()
{
    assert(used_arena != state_.get() && "handed over while in use");
    CmarkArenaSlabs slabs;
    slabs.slabs_ = state_->take_all();
    return slabs;
}

UseCmarkArena::UseCmarkArena(CmarkArena& arena)
    : previous_(std::exchange(used_arena, arena.state_.get()))
{
}

UseCmarkArena::~UseCmarkArena()
{
    used_arena = previous_;
}

void adopt_cmark_arena_slabs(CmarkArenaSlabs slabs)
{
    arena().adopt(std::move(slabs.slabs_));
}

} // namespace gfm_markdown_viewer
