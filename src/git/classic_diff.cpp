// The classic O(ND) diff with its usual cost limits, used for regions where every common
// line repeats too often for histogram matching. It first trims the common ends, sets
// aside lines that cannot match (or that only match far too often amid unmatched ones),
// then bisects the rest along the middle snake.

#include "git/line_diff_sides.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace git::diff::detail {
namespace {

// Upper bound for the match count at which classify calls a line too frequent; smaller regions get
// a lower bound from bogo_sqrt.
constexpr long kMaxEqualLimit = 1024;
constexpr long kSimilarScanWindow = 100;
constexpr long kKeepDiscardedRun = 4;
constexpr long kMaxCostMin = 256;
constexpr long kHeuristicMinCost = 256;
constexpr long kSnakeCount = 20;
constexpr long kHeuristicFactor = 4;
constexpr long kLineMax = LONG_MAX;

// A power of two above the square root of n and at most twice it, found by doubling once for every
// two bits of n. For n = 100 the loop runs four times (100, 25, 6, 1) and returns 16; for n = 0 it
// returns 1.
long bogo_sqrt(long n)
{
    long i = 1;
    for (; n > 0; n >>= 2)
        i <<= 1;
    return i;
}

// Whether a line matching too often (dis 2) sits in a run dominated by unmatched lines
// (dis 0), in which case it is better treated as changed.
bool discard_multi_match(const std::vector<char>& dis, long i, long s, long e)
{
    // The scan looks at no more than 100 lines each way, which bounds the work per line when a
    // long run of frequent lines calls this again and again.
    if (i - s > kSimilarScanWindow)
        s = i - kSimilarScanWindow;
    if (e - i > kSimilarScanWindow)
        e = i + kSimilarScanWindow;
    long r, rdis0 = 0, rpdis0 = 1, rdis1 = 0, rpdis1 = 1;
    // Walks back over unmatched and too-frequent lines and stops at the first line of class 1,
    // which is a usable anchor and ends the run.
    for (r = 1; i - r >= s; ++r) {
        if (!dis[static_cast<size_t>(i - r)])
            ++rdis0;
        else if (dis[static_cast<size_t>(i - r)] == 2)
            ++rpdis0;
        else
            break;
    }
    // Without an unmatched line on both sides, the line may border matching text, so it is kept.
    if (rdis0 == 0)
        return false;
    for (r = 1; i + r <= e; ++r) {
        if (!dis[static_cast<size_t>(i + r)])
            ++rdis1;
        else if (dis[static_cast<size_t>(i + r)] == 2)
            ++rpdis1;
        else
            break;
    }
    if (rdis1 == 0)
        return false;
    rdis1 += rdis0;
    rpdis1 += rpdis0;
    // True when unmatched lines number more than three times the frequent ones, whose two counters
    // each start at 1. A single frequent line with 4 unmatched lines on each side gives 2 * 4 < 2
    // + 8 and is discarded; with 3 on each side it is 8 < 8, so it stays.
    return rpdis1 * kKeepDiscardedRun < rpdis1 + rdis1;
}

// The point where a box is cut in two. min_lo and min_hi become need_min for the half before and
// the half after it.
struct Split {
    long i1 = 0, i2 = 0;
    bool min_lo = false, min_hi = false;
};

// Divide and conquer over the kept lines: run starts compare on the whole box, compare trims it
// and asks find_split for a cut, then recurses into both halves. The halves can share one pair of
// work arrays because find_split is done with them before compare recurses.
class Classic {
public:
    Classic(std::vector<uint32_t> ha1, std::vector<long> index1, std::vector<uint32_t> ha2, std::vector<long> index2)
        : ha1_(std::move(ha1))
        , ha2_(std::move(ha2))
        , index1_(std::move(index1))
        , index2_(std::move(index2))
    {
        long n1 = static_cast<long>(ha1_.size());
        long n2 = static_cast<long>(ha2_.size());
        // Diagonals i1 - i2 run from -n2 to n1, and one more slot at each end holds a sentinel.
        ndiags_ = n1 + n2 + 3;
        kvd_.assign(static_cast<size_t>(2 * ndiags_ + 2), 0);
        // Both pointers are shifted so that negative diagonals can be used as indexes. With n1 = 3
        // and n2 = 2 there are 8 slots per direction: kvdf_[-3] is slot 0, kvdf_[4] is slot 7 and
        // kvdb_[-3] is slot 8. The vector must not be resized afterwards, or the pointers dangle.
        kvdf_ = kvd_.data() + n2 + 1;
        kvdb_ = kvd_.data() + ndiags_ + n2 + 1;
        // The limit stays at 256 until a box set has 65536 diagonals, where bogo_sqrt first
        // returns 512.
        max_cost_ = std::max(bogo_sqrt(ndiags_), kMaxCostMin);
    }

    // Changed positions are reported through the kept lines' original indices.
    template<typename Mark1, typename Mark2> void run(Mark1 mark1, Mark2 mark2)
    {
        compare(0, static_cast<long>(ha1_.size()), 0, static_cast<long>(ha2_.size()), false, mark1, mark2);
    }

private:
    template<typename Mark1, typename Mark2>
    void compare(long off1, long lim1, long off2, long lim2, bool need_min, Mark1& mark1, Mark2& mark2)
    {
        // Equal lines at either end are unchanged and need no mark. Checking both bounds in each
        // loop keeps the tail from running back over the head.
        for (; off1 < lim1 && off2 < lim2 && ha1_[off1] == ha2_[off2]; ++off1, ++off2) { }
        for (; off1 < lim1 && off2 < lim2 && ha1_[lim1 - 1] == ha2_[lim2 - 1]; --lim1, --lim2) { }
        // With one side used up, everything left on the other side is changed. These two exits are
        // the only places where marks are made; a split itself marks nothing.
        if (off1 == lim1) {
            for (; off2 < lim2; ++off2)
                mark2(index2_[off2]);
            return;
        }
        if (off2 == lim2) {
            for (; off1 < lim1; ++off1)
                mark1(index1_[off1]);
            return;
        }
        Split split = find_split(off1, lim1, off2, lim2, need_min);
        compare(off1, split.i1, off2, split.i2, split.min_lo, mark1, mark2);
        compare(split.i1, lim1, split.i2, lim2, split.min_hi, mark1, mark2);
    }

    // Searches forward from the top left corner and backward from the bottom right one, adding one
    // edit to each per round. kvdf[d] holds the largest i1 reached on diagonal d, kvdb[d] the
    // smallest. Both sides must be non-empty and already trimmed by compare, since the starting
    // points are stored without following equal lines from them.
    Split find_split(long off1, long lim1, long off2, long lim2, bool need_min)
    {
        const uint32_t* ha1 = ha1_.data();
        const uint32_t* ha2 = ha2_.data();
        long* kvdf = kvdf_;
        long* kvdb = kvdb_;
        long dmin = off1 - lim2, dmax = lim1 - off2;
        long fmid = off1 - off2, bmid = lim1 - lim2;
        // The corners' distance in diagonals has the same parity as the total edit count. If it is
        // odd the searches can only meet in a forward step, otherwise in a backward one. A box of
        // 3 by 2 lines has corner diagonals 0 and 1, so it is odd.
        bool odd = (fmid - bmid) & 1;
        long fmin = fmid, fmax = fmid;
        long bmin = bmid, bmax = bmid;
        Split spl;

        kvdf[fmid] = off1;
        kvdb[bmid] = lim1;

        for (long ec = 1;; ++ec) {
            bool got_snake = false;
            long d, i1, i2, prev1;

            // The range grows by one diagonal per side, with -1 just outside so that the missing
            // neighbour never wins. At the edge of the box it shrinks instead, which keeps the
            // parity that the steps of 2 rely on.
            if (fmin > dmin)
                kvdf[--fmin - 1] = -1;
            else
                ++fmin;
            if (fmax < dmax)
                kvdf[++fmax + 1] = -1;
            else
                --fmax;

            for (d = fmax; d >= fmin; d -= 2) {
                // Coming from d - 1 skips an old line, coming from d + 1 skips a new one; the path
                // further along wins, and a tie goes to the old line.
                if (kvdf[d - 1] >= kvdf[d + 1])
                    i1 = kvdf[d - 1] + 1;
                else
                    i1 = kvdf[d + 1];
                prev1 = i1;
                i2 = i1 - d;
                for (; i1 < lim1 && i2 < lim2 && ha1[i1] == ha2[i2]; ++i1, ++i2) { }
                if (i1 - prev1 > kSnakeCount)
                    got_snake = true;
                kvdf[d] = i1;
                // The forward path has reached or passed the backward one on this diagonal, so the
                // cut lies on a shortest path and both halves are searched exactly.
                if (odd && bmin <= d && d <= bmax && kvdb[d] <= i1)
                    return Split { i1, i2, true, true };
            }

            // Mirror image of the forward step: the smallest i1 wins, so the sentinel is the
            // largest long.
            if (bmin > dmin)
                kvdb[--bmin - 1] = kLineMax;
            else
                ++bmin;
            if (bmax < dmax)
                kvdb[++bmax + 1] = kLineMax;
            else
                --bmax;

            for (d = bmax; d >= bmin; d -= 2) {
                if (kvdb[d - 1] < kvdb[d + 1])
                    i1 = kvdb[d - 1];
                else
                    i1 = kvdb[d + 1] - 1;
                prev1 = i1;
                i2 = i1 - d;
                for (; i1 > off1 && i2 > off2 && ha1[i1 - 1] == ha2[i2 - 1]; --i1, --i2) { }
                if (prev1 - i1 > kSnakeCount)
                    got_snake = true;
                kvdb[d] = i1;
                if (!odd && fmin <= d && d <= fmax && i1 <= kvdf[d])
                    return Split { i1, i2, true, true };
            }

            // An exact search skips both shortcuts below and runs until the paths meet.
            if (need_min)
                continue;

            // Past the trigger cost with a long snake seen: take a diagonal that got far
            // from its corner without straying from the middle.
            if (got_snake && ec > kHeuristicMinCost) {
                long best = 0;
                for (d = fmax; d >= fmin; d -= 2) {
                    long dd = d > fmid ? d - fmid : fmid - d;
                    i1 = kvdf[d];
                    i2 = i1 - d;
                    // Lines covered on both sides, less the drift from the starting diagonal. At
                    // cost 257 this must exceed 1028 for the point to count.
                    long v = (i1 - off1) + (i2 - off2) - dd;
                    if (v > kHeuristicFactor * ec && v > best && off1 + kSnakeCount <= i1 && i1 < lim1
                        && off2 + kSnakeCount <= i2 && i2 < lim2) {
                        // Accepts the point only if the 20 lines before it match. The bounds
                        // tested above keep these reads inside the box.
                        for (long k = 1; ha1[i1 - k] == ha2[i2 - k]; ++k) {
                            if (k == kSnakeCount) {
                                best = v;
                                spl.i1 = i1;
                                spl.i2 = i2;
                                break;
                            }
                        }
                    }
                }
                if (best > 0) {
                    // The first half is already known to be solvable with ec edits, so an exact
                    // search there stays bounded; the rest may take shortcuts again.
                    spl.min_lo = true;
                    spl.min_hi = false;
                    return spl;
                }
                for (d = bmax; d >= bmin; d -= 2) {
                    long dd = d > bmid ? d - bmid : bmid - d;
                    i1 = kvdb[d];
                    i2 = i1 - d;
                    long v = (lim1 - i1) + (lim2 - i2) - dd;
                    if (v > kHeuristicFactor * ec && v > best && off1 < i1 && i1 <= lim1 - kSnakeCount && off2 < i2
                        && i2 <= lim2 - kSnakeCount) {
                        // Same test for the backward paths, with the 20 matching lines after the
                        // point.
                        for (long k = 0; ha1[i1 + k] == ha2[i2 + k]; ++k) {
                            if (k == kSnakeCount - 1) {
                                best = v;
                                spl.i1 = i1;
                                spl.i2 = i2;
                                break;
                            }
                        }
                    }
                }
                if (best > 0) {
                    spl.min_lo = false;
                    spl.min_hi = true;
                    return spl;
                }
            }

            // Too expensive: take the furthest-reaching path found so far.
            if (ec >= max_cost_) {
                long fbest = -1, fbest1 = -1;
                for (d = fmax; d >= fmin; d -= 2) {
                    // A stored position can lie beyond the box, so it is pulled back along its own
                    // diagonal. With d = 2, lim2 = 5 and i1 = 9, i2 would be 7, and the point
                    // becomes (7, 5).
                    i1 = std::min(kvdf[d], lim1);
                    i2 = i1 - d;
                    if (lim2 < i2) {
                        i1 = lim2 + d;
                        i2 = lim2;
                    }
                    if (fbest < i1 + i2) {
                        fbest = i1 + i2;
                        fbest1 = i1;
                    }
                }
                long bbest = kLineMax, bbest1 = kLineMax;
                for (d = bmax; d >= bmin; d -= 2) {
                    i1 = std::max(off1, kvdb[d]);
                    i2 = i1 - d;
                    if (i2 < off2) {
                        i1 = off2 + d;
                        i2 = off2;
                    }
                    if (i1 + i2 < bbest) {
                        bbest = i1 + i2;
                        bbest1 = i1;
                    }
                }
                // Compares how many lines each direction has covered and cuts at the one that got
                // further; a tie goes to the backward path. The covered half is then searched
                // exactly.
                if ((lim1 + lim2) - bbest < fbest - (off1 + off2))
                    return Split { fbest1, fbest - fbest1, true, false };
                return Split { bbest1, bbest - bbest1, false, true };
            }
        }
    }

    std::vector<uint32_t> ha1_, ha2_;
    std::vector<long> index1_, index2_;
    long ndiags_ = 0;
    std::vector<long> kvd_;
    long* kvdf_ = nullptr;
    long* kvdb_ = nullptr;
    long max_cost_ = 0;
};

} // namespace

// Works on old_count and new_count lines from the given starts and only ever sets change flags,
// never clears them. If one side is empty, all lines of the other find no match and are marked.
// The last parameter is not used.
void classic_diff(
    LineSide& old_side, long old_begin, long old_count, LineSide& new_side, long new_begin, long new_count, uint32_t)
{
    const uint32_t* ids1 = old_side.ids.data() + old_begin;
    const uint32_t* ids2 = new_side.ids.data() + new_begin;
    long n1 = old_count, n2 = new_count;

    // Occurrences of each line on each side of the region.
    std::unordered_map<uint32_t, std::pair<long, long>> counts;
    for (long i = 0; i < n1; ++i)
        ++counts[ids1[i]].first;
    for (long i = 0; i < n2; ++i)
        ++counts[ids2[i]].second;

    long start = 0;
    long limit = std::min(n1, n2);
    while (start < limit && ids1[start] == ids2[start])
        ++start;
    long tail = 0;
    // The tail may use only what the head left of the shorter side, so no line is counted in both.
    for (long lim = limit - start; tail < lim && ids1[n1 - 1 - tail] == ids2[n2 - 1 - tail];)
        ++tail;
    // Inclusive ends: when nothing is left on a side, its end is start - 1 and the loops below do
    // not run.
    long end1 = n1 - tail - 1;
    long end2 = n2 - tail - 1;

    // Classes are 0 for no match on the other side, 1 for an ordinary line and 2 for too many
    // matches. With n = 100 the limit is 16. A line with a single match is never class 2, since
    // the limit is at least 2 for any non-empty side.
    auto classify = [&](const uint32_t* ids, long n, long end, bool first_side) {
        std::vector<char> dis(static_cast<size_t>(n + 1), 0);
        long limit_matches = std::min(bogo_sqrt(n), kMaxEqualLimit);
        for (long i = start; i <= end; ++i) {
            auto it = counts.find(ids[i]);
            long matches = first_side ? it->second.second : it->second.first;
            dis[static_cast<size_t>(i)] = matches == 0 ? 0 : matches >= limit_matches ? 2 : 1;
        }
        return dis;
    };
    std::vector<char> dis1 = classify(ids1, n1, end1, true);
    std::vector<char> dis2 = classify(ids2, n2, end2, false);

    // Lines left out are marked changed here, as the bisection never sees them. For the others,
    // index records the position in the whole side, so the callbacks below need no further offset.
    auto keep = [&](const uint32_t* ids, const std::vector<char>& dis, long end, LineSide& side, long base,
                    std::vector<uint32_t>& ha, std::vector<long>& index) {
        for (long i = start; i <= end; ++i) {
            char d = dis[static_cast<size_t>(i)];
            if (d == 1 || (d == 2 && !discard_multi_match(dis, i, start, end))) {
                index.push_back(base + i);
                ha.push_back(ids[i]);
            } else {
                side.changed(base + i) = 1;
            }
        }
    };
    std::vector<uint32_t> ha1, ha2;
    std::vector<long> index1, index2;
    keep(ids1, dis1, end1, old_side, old_begin, ha1, index1);
    keep(ids2, dis2, end2, new_side, new_begin, ha2, index2);

    Classic classic(std::move(ha1), std::move(index1), std::move(ha2), std::move(index2));
    classic.run([&](long line) { old_side.changed(line) = 1; }, [&](long line) { new_side.changed(line) = 1; });
}

} // namespace git::diff::detail
