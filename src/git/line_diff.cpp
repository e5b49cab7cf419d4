#include "git/line_diff.h"

#include "git/line_diff_sides.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

namespace git::diff {
namespace {

using detail::LineSide;

// A fast hash of a line, seeded once per process so that no text can be made to collide
// on purpose: the table's probes would then grow with the count of lines.
class LineHasher {
public:
    LineHasher()
        : seed_(process_seed())
    {
    }

    uint64_t operator()(std::string_view text) const
    {
        const char* p = text.data();
        std::size_t n = text.size();
        uint64_t h = seed_ ^ (n * kP0);
        for (; n >= 16; n -= 16, p += 16)
            h = mix(read64(p) ^ kP1 ^ h, read64(p + 8) ^ kP2);
        if (n >= 8) {
            h = mix(read64(p) ^ kP1 ^ h, kP2 ^ n);
            p += 8;
            n -= 8;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        return mix(mix(tail ^ kP1 ^ h, kP2 ^ n), kP3);
    }

private:
    static constexpr uint64_t kP0 = 0xa0761d6478bd642fULL;
    static constexpr uint64_t kP1 = 0xe7037ed1a0b428dbULL;
    static constexpr uint64_t kP2 = 0x8ebc6af09c88c6e3ULL;
    static constexpr uint64_t kP3 = 0x589965cc75374cc3ULL;

    static uint64_t mix(uint64_t a, uint64_t b)
    {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }
    static uint64_t read64(const char* p)
    {
        uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static uint64_t process_seed()
    {
        static const uint64_t seed = [] {
            std::random_device device;
            return (uint64_t { device() } << 32) ^ device();
        }();
        return seed;
    }

    uint64_t seed_;
};

// Gives equal lines equal ids, so the algorithms compare integers. An open-addressed
// table of (hash, id) pairs beside the first line of each id: a node-based map cost an
// allocation per distinct line and most of the diff of a large file.
class Interner {
public:
    explicit Interner(size_t expected)
    {
        std::size_t capacity = 64;
        while (capacity < expected)
            capacity <<= 1;
        slots_.assign(capacity, Slot {});
        lines_.reserve(expected / 2);
    }

    LineSide side(std::span<const std::string_view> lines)
    {
        LineSide side;
        side.text = lines;
        side.ids.reserve(lines.size());
        // The table is far larger than the caches for a long text: each line's slot is
        // fetched while the lines before it are looked up, as the lines themselves are
        // read in order.
        constexpr std::size_t kAhead = 16;
        uint32_t hashes[kAhead];
        const std::size_t count = lines.size();
        for (std::size_t i = 0; i < std::min(kAhead, count); ++i)
            hashes[i] = ahead(lines[i]);
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t hash = hashes[i % kAhead];
            if (i + kAhead < count)
                hashes[i % kAhead] = ahead(lines[i + kAhead]);
            side.ids.push_back(intern(lines[i], hash));
        }
        side.changed_storage.assign(lines.size() + 2, 0);
        return side;
    }

    uint32_t count() const { return static_cast<uint32_t>(lines_.size()); }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t hash = 0;
        uint32_t id = kEmpty;
    };

    // The hash of a line soon to be looked up, its slot on its way into the cache.
    uint32_t ahead(std::string_view line) const
    {
        const auto hash = static_cast<uint32_t>(hasher_(line));
        __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        return hash;
    }

    uint32_t intern(std::string_view line, uint32_t hash)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.id == kEmpty) {
                const auto id = static_cast<uint32_t>(lines_.size());
                slot = { hash, id };
                lines_.push_back(line);
                if (lines_.size() * 10 > slots_.size() * 7)
                    grow();
                return id;
            }
            if (slot.hash == hash && lines_[slot.id] == line)
                return slot.id;
        }
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2, Slot {});
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == kEmpty)
                continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].id != kEmpty)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    LineHasher hasher_;
    std::vector<Slot> slots_;
    std::vector<std::string_view> lines_; // the first line of each id
};

// Pairs the runs of changed lines of both sides, walking from the end as the unchanged
// lines between them correspond one to one.
std::vector<LineChange> collect_changes(const LineSide& a, const LineSide& b)
{
    std::vector<LineChange> changes;
    long i1 = a.size(), i2 = b.size();
    for (; i1 >= 0 || i2 >= 0; --i1, --i2) {
        if (!a.changed(i1 - 1) && !b.changed(i2 - 1))
            continue;
        long l1 = i1, l2 = i2;
        while (a.changed(i1 - 1))
            --i1;
        while (b.changed(i2 - 1))
            --i2;
        changes.push_back(
            { static_cast<size_t>(i1), static_cast<size_t>(l1), static_cast<size_t>(i2), static_cast<size_t>(l2) });
    }
    return { changes.rbegin(), changes.rend() };
}

} // namespace

std::vector<LineChange> diff_lines(
    std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines)
{
    Interner interner(old_lines.size() + new_lines.size());
    LineSide a = interner.side(old_lines);
    LineSide b = interner.side(new_lines);
    detail::histogram_diff(a, b, interner.count());
    detail::compact_changes(a, b);
    detail::compact_changes(b, a);
    return collect_changes(a, b);
}

} // namespace git::diff
