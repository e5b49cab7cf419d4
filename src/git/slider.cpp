// Slider post-processing. A group of added (or removed) lines can often slide up or down
// over equal lines without changing the diff's meaning; we merge groups that touch, line
// a group up with a change on the other side when it can, and otherwise pick the place
// whose two split points read most naturally by indentation (blank lines and indent
// changes scored as below).

#include "git/line_diff_sides.h"

#include <cassert>

namespace git::diff::detail {
namespace {

// Caps the indentation that counts, so a very deep line scores as 200 columns and its scan can
// stop there.
constexpr int kMaxIndent = 200;
// Bounds how far measure_split looks through blank lines, so a long blank stretch costs at most 20
// steps each way.
constexpr int kMaxBlanks = 20;
constexpr long kMaxSliding = 100;

constexpr int kStartOfFilePenalty = 1;
constexpr int kEndOfFilePenalty = 21;
constexpr int kTotalBlankWeight = -30;
constexpr int kPostBlankWeight = 6;
constexpr int kRelativeIndentPenalty = -4;
constexpr int kRelativeIndentWithBlankPenalty = 10;
constexpr int kRelativeOutdentPenalty = 24;
constexpr int kRelativeOutdentWithBlankPenalty = 17;
constexpr int kRelativeDedentPenalty = 23;
constexpr int kRelativeDedentWithBlankPenalty = 17;
constexpr int kIndentWeight = 60;

// A run of changed lines [start, end); `end` is the index of the unchanged line after it.
struct Group {
    long start = 0;
    long end = 0;
};

// Compares ids rather than text, so sliding costs one integer comparison per line.
bool lines_match(const LineSide& side, long a, long b)
{
    return side.ids[static_cast<size_t>(a)] == side.ids[static_cast<size_t>(b)];
}

Group group_first(const LineSide& side)
{
    Group g;
    while (side.changed(g.end))
        ++g.end;
    return g;
}

// Every unchanged line closes a group, even an empty one. With flags 0 1 1 0 the groups are [0,0),
// [1,3) and [4,4); the next call then returns false because end equals size().
bool group_next(const LineSide& side, Group& g)
{
    if (g.end == side.size())
        return false;
    g.start = g.end + 1;
    for (g.end = g.start; side.changed(g.end); ++g.end) { }
    return true;
}

// Steps over the unchanged line before the group, which becomes the `end` of the one found.
bool group_previous(const LineSide& side, Group& g)
{
    if (g.start == 0)
        return false;
    g.end = g.start - 1;
    for (g.start = g.end; side.changed(g.start - 1); --g.start) { }
    return true;
}

bool group_slide_down(LineSide& side, Group& g)
{
    if (g.end < side.size() && lines_match(side, g.start, g.end)) {
        side.changed(g.start++) = 0;
        side.changed(g.end++) = 1;
        while (side.changed(g.end))
            ++g.end;
        return true;
    }
    return false;
}

// Mirror of group_slide_down: the group's last line must equal the line just before it, and a
// group touched above is swallowed.
bool group_slide_up(LineSide& side, Group& g)
{
    if (g.start > 0 && lines_match(side, g.start - 1, g.end - 1)) {
        side.changed(--g.start) = 1;
        side.changed(--g.end) = 0;
        while (side.changed(g.start - 1))
            --g.start;
        return true;
    }
    return false;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Indentation width (tab stops of 8), or -1 for a line of white space only.
int indent_of(std::string_view line)
{
    int width = 0;
    for (char c : line) {
        if (!is_space(c))
            return width;
        // A tab goes to the next stop, so at width 3 it adds 5. Other white space, such as '\r',
        // adds nothing.
        if (c == ' ')
            width += 1;
        else if (c == '\t')
            width += 8 - width % 8;
        // This returns before the rest is seen, so a line of 200 blank columns counts as indented,
        // not as blank.
        if (width >= kMaxIndent)
            return kMaxIndent;
    }
    return -1;
}

// The surroundings of a boundary just before line `split`. An indent of -1 means a blank line or
// no line at all.
struct SplitMeasurement {
    bool end_of_file = false;
    int indent = -1;
    int pre_blank = 0;
    int pre_indent = -1;
    int post_blank = 0;
    int post_indent = -1;
};

// Sums over both ends of a group; lower is better.
struct SplitScore {
    int effective_indent = 0;
    int penalty = 0;
};

SplitMeasurement measure_split(const LineSide& side, long split)
{
    SplitMeasurement m;
    auto indent_at = [&](long i) { return indent_of(side.text[static_cast<size_t>(i)]); };
    if (split >= side.size()) {
        m.end_of_file = true;
        m.indent = -1;
    } else {
        m.indent = indent_at(split);
    }
    for (long i = split - 1; i >= 0; --i) {
        m.pre_indent = indent_at(i);
        if (m.pre_indent != -1)
            break;
        // After 20 blank lines the search gives up and takes indent 0, as if it had met an
        // unindented line.
        if (++m.pre_blank == kMaxBlanks) {
            m.pre_indent = 0;
            break;
        }
    }
    for (long i = split + 1; i < side.size(); ++i) {
        m.post_indent = indent_at(i);
        if (m.post_indent != -1)
            break;
        if (++m.post_blank == kMaxBlanks) {
            m.post_indent = 0;
            break;
        }
    }
    return m;
}

// Adds to `s` instead of setting it, because one position is scored by two splits.
void add_split_score(const SplitMeasurement& m, SplitScore& s)
{
    // Blank lines at the top of the file leave pre_indent at -1 too, so pre_blank must also be 0.
    if (m.pre_indent == -1 && m.pre_blank == 0)
        s.penalty += kStartOfFilePenalty;
    if (m.end_of_file)
        s.penalty += kEndOfFilePenalty;

    // The end of the file also has indent -1 and so counts as one blank. Right after a non-blank
    // last line the penalty is 21 - 30 + 6 = -3.
    int post_blank = m.indent == -1 ? 1 + m.post_blank : 0;
    int total_blank = m.pre_blank + post_blank;
    s.penalty += kTotalBlankWeight * total_blank;
    s.penalty += kPostBlankWeight * post_blank;

    // A blank split line borrows the indent of the next non-blank line.
    int indent = m.indent != -1 ? m.indent : m.post_indent;
    bool any_blanks = total_blank != 0;
    s.effective_indent += indent;

    if (indent == -1 || m.pre_indent == -1 || indent == m.pre_indent)
        return;
    if (indent > m.pre_indent) {
        s.penalty += any_blanks ? kRelativeIndentWithBlankPenalty : kRelativeIndentPenalty;
    } else if (m.post_indent != -1 && m.post_indent > indent) {
        // Shallower than the line before but followed by a deeper one, as where a new block opens.
        // Indents 4, 0, 4 without blanks cost 24; 4, 0, 0 cost 23 below.
        s.penalty += any_blanks ? kRelativeOutdentWithBlankPenalty : kRelativeOutdentPenalty;
    } else {
        s.penalty += any_blanks ? kRelativeDedentWithBlankPenalty : kRelativeDedentPenalty;
    }
}

// Only the sign of the indent difference counts, worth 60. Indent 4 with penalty 50 still beats
// indent 8 with penalty 0: -60 + 50 = -10.
int compare_scores(const SplitScore& a, const SplitScore& b)
{
    int indents = (a.effective_indent > b.effective_indent) - (a.effective_indent < b.effective_indent);
    return kIndentWeight * indents + (a.penalty - b.penalty);
}

// The lowest-scoring end position for a group that can end anywhere in
// [earliest_end, g.end].
long best_shift_by_indent(const LineSide& side, const Group& g, long earliest_end, long group_size)
{
    long shift = earliest_end;
    // Limits the candidates: with g.end 50, group_size 3 and earliest_end 10, only ends 46 to 50
    // are tried.
    if (g.end - group_size - 1 > shift)
        shift = g.end - group_size - 1;
    if (g.end - kMaxSliding > shift)
        shift = g.end - kMaxSliding;
    long best_shift = -1;
    SplitScore best;
    for (; shift <= g.end; ++shift) {
        SplitScore score;
        add_split_score(measure_split(side, shift), score);
        // The first split lies below the group, this one above it.
        add_split_score(measure_split(side, shift - group_size), score);
        // `<=` lets the lower position win a tie.
        if (best_shift == -1 || compare_scores(score, best) <= 0) {
            best = score;
            best_shift = shift;
        }
    }
    return best_shift;
}

} // namespace

// Changes flags in `side` only; `go` just walks `other`. Both sides must have the same number of
// unchanged lines, so that equal steps keep g and go at the same place in the diff.
void compact_changes(LineSide& side, LineSide& other)
{
    Group g = group_first(side);
    Group go = group_first(other);
    for (;;) {
        if (g.end != g.start) {
            long group_size;
            long earliest_end;
            long end_matching_other;
            // Slide up then down as far as possible, merging groups met on the way,
            // until the group stops growing.
            do {
                // Merging makes the group larger and may let it slide further, so another pass
                // runs. The last pass merges nothing, which leaves group_size exact for the
                // scoring and makes each later slide move by one line.
                group_size = g.end - g.start;
                end_matching_other = -1;
                while (group_slide_up(side, g)) {
                    [[maybe_unused]] bool synced = group_previous(other, go);
                    assert(synced);
                }
                earliest_end = g.end;
                if (go.end > go.start)
                    end_matching_other = g.end;
                // Overwriting on the way down keeps the lowest end that faces a change on the
                // other side.
                while (group_slide_down(side, g)) {
                    [[maybe_unused]] bool synced = group_next(other, go);
                    assert(synced);
                    if (go.end > go.start)
                        end_matching_other = g.end;
                }
            } while (group_size != g.end - g.start);

            if (g.end == earliest_end) {
                // Cannot move.
            } else if (end_matching_other != -1) {
                // The group is at its lowest place here. Going back up must meet a non-empty `go`,
                // since end_matching_other was set during this same pass.
                while (go.end == go.start) {
                    group_slide_up(side, g);
                    group_previous(other, go);
                }
            } else {
                long best_shift = best_shift_by_indent(side, g, earliest_end, group_size);
                while (g.end > best_shift) {
                    group_slide_up(side, g);
                    group_previous(other, go);
                }
            }
        }
        if (!group_next(side, g))
            break;
        group_next(other, go);
    }
}

} // namespace git::diff::detail
