// Histogram matching: in a region, find the longest run of lines common to both sides
// among the least frequent old lines, keep it, and recurse on both sides of it. Line
// numbers are 1-based inside this file, as the region arithmetic is easier that way.

#include "git/line_diff_sides.h"

#include <algorithm>
#include <climits>

namespace git::diff::detail {
namespace {

// Common lines that all occur more often than this in the old region hand the region
// to the classic diff.
constexpr unsigned kMaxChainLength = 64;

struct Region {
    unsigned begin1 = 0, end1 = 0, begin2 = 0, end2 = 0;
};

struct Record {
    unsigned ptr = 0; // first occurrence in the old region
    unsigned cnt = 0; // occurrences in the old region
};

class Histogram {
public:
    Histogram(LineSide& a, LineSide& b, uint32_t id_count)
        : a_(a)
        , b_(b)
        , id_count_(id_count)
        , ids_(id_count)
    {
    }

    void run()
    {
        struct Pending {
            long line1, count1, line2, count2;
        };
        std::vector<Pending> stack { { 1, a_.size(), 1, b_.size() } };
        while (!stack.empty()) {
            Pending p = stack.back();
            stack.pop_back();
            diff_region(p.line1, p.count1, p.line2, p.count2, [&](long l1, long c1, long l2, long c2) {
                stack.push_back({ l1, c1, l2, c2 });
            });
        }
    }

private:
    uint32_t id_a(long line) const { return a_.ids[static_cast<size_t>(line - 1)]; }
    uint32_t id_b(long line) const { return b_.ids[static_cast<size_t>(line - 1)]; }

    template<typename Defer> void diff_region(long line1, long count1, long line2, long count2, Defer defer)
    {
        for (;;) {
            if (count1 <= 0 && count2 <= 0)
                return;
            if (count1 == 0) {
                mark(b_, line2, count2);
                return;
            }
            if (count2 == 0) {
                mark(a_, line1, count1);
                return;
            }
            Region lcs;
            if (find_lcs(lcs, line1, count1, line2, count2)) {
                classic_diff(a_, line1 - 1, count1, b_, line2 - 1, count2, id_count_);
                return;
            }
            if (lcs.begin1 == 0 && lcs.begin2 == 0) {
                mark(a_, line1, count1);
                mark(b_, line2, count2);
                return;
            }
            long end1 = line1 + count1 - 1;
            long end2 = line2 + count2 - 1;
            defer(line1, lcs.begin1 - line1, line2, lcs.begin2 - line2);
            count1 = end1 - lcs.end1;
            line1 = lcs.end1 + 1;
            count2 = end2 - lcs.end2;
            line2 = lcs.end2 + 1;
        }
    }

    static void mark(LineSide& side, long line, long count)
    {
        for (long i = 0; i < count; ++i)
            side.changed(line - 1 + i) = 1;
    }

    // True when the region must go to the classic diff.
    bool find_lcs(Region& lcs, long line1, long count1, long line2, long count2)
    {
        next_generation();
        records_.clear();
        next_ptrs_.assign(static_cast<size_t>(count1), 0);
        line_map_.assign(static_cast<size_t>(count1), 0);
        shift_ = line1;
        line1_ = line1;
        line2_ = line2;
        end1_ = line1 + count1 - 1;
        end2_ = line2 + count2 - 1;
        scan_old();
        cnt_ = kMaxChainLength + 1;
        has_common_ = false;
        for (long b_ptr = line2; b_ptr <= end2_;)
            b_ptr = try_lcs(lcs, b_ptr);
        return has_common_ && kMaxChainLength < cnt_;
    }

    void next_generation()
    {
        if (++generation_ == 0) {
            for (IdState& state : ids_)
                state.stamp = 0;
            generation_ = 1;
        }
    }

    unsigned& next_ptr(long ptr) { return next_ptrs_[static_cast<size_t>(ptr - shift_)]; }
    unsigned cnt_at(long ptr) const { return records_[line_map_[static_cast<size_t>(ptr - shift_)]].cnt; }

    // Walks the old region backwards so that each record ends up at the first occurrence
    // with `next_ptr` chaining the later ones.
    void scan_old()
    {
        for (long ptr = end1_; ptr >= line1_; --ptr) {
            uint32_t id = id_a(ptr);
            uint32_t index;
            IdState& state = ids_[id];
            if (state.stamp == generation_) {
                index = state.record;
                Record& rec = records_[index];
                next_ptr(ptr) = rec.ptr;
                rec.ptr = static_cast<unsigned>(ptr);
                if (rec.cnt < UINT_MAX)
                    ++rec.cnt;
            } else {
                index = static_cast<uint32_t>(records_.size());
                records_.push_back({ static_cast<unsigned>(ptr), 1 });
                state = { generation_, index };
            }
            line_map_[static_cast<size_t>(ptr - shift_)] = index;
        }
    }

    long try_lcs(Region& lcs, long b_ptr)
    {
        long b_next = b_ptr + 1;
        uint32_t id = id_b(b_ptr);
        const IdState state = ids_[id];
        if (state.stamp != generation_)
            return b_next;
        const Record& rec = records_[state.record];
        has_common_ = true;
        if (rec.cnt > cnt_)
            return b_next;

        long as = rec.ptr;
        for (;;) {
            long np = next_ptr(as);
            long bs = b_ptr;
            long ae = as;
            long be = bs;
            unsigned rc = rec.cnt;
            while (line1_ < as && line2_ < bs && id_a(as - 1) == id_b(bs - 1)) {
                --as;
                --bs;
                if (1 < rc)
                    rc = std::min(rc, cnt_at(as));
            }
            while (ae < end1_ && be < end2_ && id_a(ae + 1) == id_b(be + 1)) {
                ++ae;
                ++be;
                if (1 < rc)
                    rc = std::min(rc, cnt_at(ae));
            }
            if (b_next <= be)
                b_next = be + 1;
            if (static_cast<long>(lcs.end1 - lcs.begin1) < ae - as || rc < cnt_) {
                lcs = Region { static_cast<unsigned>(as), static_cast<unsigned>(ae), static_cast<unsigned>(bs),
                    static_cast<unsigned>(be) };
                cnt_ = rc;
            }
            if (np == 0)
                break;
            while (np <= ae) {
                np = next_ptr(np);
                if (np == 0)
                    return b_next;
            }
            as = np;
        }
        return b_next;
    }

    LineSide& a_;
    LineSide& b_;
    uint32_t id_count_;
    // Per line id, side by side as both are read for every line: the generation (the
    // region being scanned) that last saw the id and its record there.
    struct IdState {
        uint32_t stamp = 0;
        uint32_t record = 0;
    };
    std::vector<IdState> ids_;
    uint32_t generation_ = 0;
    std::vector<Record> records_;
    std::vector<unsigned> next_ptrs_;
    std::vector<uint32_t> line_map_;
    long shift_ = 0, line1_ = 0, line2_ = 0, end1_ = 0, end2_ = 0;
    unsigned cnt_ = 0;
    bool has_common_ = false;
};

} // namespace

void histogram_diff(LineSide& old_side, LineSide& new_side, uint32_t id_count)
{
    Histogram(old_side, new_side, id_count).run();
}

} // namespace git::diff::detail
