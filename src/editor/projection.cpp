/*
 * Builds the rows of a diff view from a file's combined, unstaged and staged diffs. Each hunk is
 * walked into a `HunkDisplay`, inline or split; `from_diffs` then places the hunks in document
 * order, fills the stretches between them with unchanged rows or folds, and resolves the staged
 * groups. Work is done on diff lines, and rows move to document lines near the end if the text has
 * extra line breaks. `from_lines` makes the lookup tables last, from the finished rows.
 */
#include "editor/projection.h"

#include <algorithm>
#include <limits>

namespace editor::projection {

namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Stops at the largest value instead of wrapping round to a small line number.
uint64_t sat_add(uint64_t a, uint64_t b)
{
    return a > kU64Max - b ? kU64Max : a + b;
}
uint64_t sat_sub(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

int64_t sat_add_signed(int64_t a, int64_t b)
{
    int64_t out = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of `b` tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

// Old count minus new count, the amount to add to a later document line to get its old line. The
// difference is cut to the signed range before the cast.
int64_t signed_delta(uint64_t old_side, uint64_t new_side)
{
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    if (old_side >= new_side)
        return static_cast<int64_t>(std::min(old_side - new_side, kMax));
    return -static_cast<int64_t>(std::min(new_side - old_side, kMax));
}

void show_doc_line(HunkDisplay& display, uint64_t doc_line)
{
    // The first line is set once and the last one overwritten, so callers have to report lines in
    // ascending order.
    if (!display.first_doc_line)
        display.first_doc_line = doc_line;
    display.last_doc_line = doc_line;
}

// Per-hunk state shared by the inline and split walks.
struct HunkWalk {
    // These three are references and must outlive the walk. The counter is shared with the walks
    // of the file's other hunks.
    const DiffHunk& hunk;
    const KeyMap& unstaged_keys;
    OccurrenceCounter& occurrences;
    HunkDisplay display;
    // The staged lines gathered so far for one group; empty while no such group is open.
    std::optional<StagedGroupBuilder> builder;
    // Both indexes are zero-based and point at the next line of their side. Removed lines advance
    // the old one, added lines the document one, context lines both.
    uint64_t old_index = 0;
    uint64_t doc_index = 0;

    HunkWalk(const DiffHunk& h, const KeyMap& keys, OccurrenceCounter& counter)
        : hunk(h)
        , unstaged_keys(keys)
        , occurrences(counter)
    {
        uint64_t old_side = 0;
        uint64_t new_side = 0;
        for (const DiffLine& line : hunk.lines) {
            if (line.kind != DiffLineKind::Added)
                old_side = sat_add(old_side, 1);
            if (line.kind != DiffLineKind::Removed)
                new_side = sat_add(new_side, 1);
        }
        // A hunk that removes one line among six context lines has 7 old and 6 new lines, so its
        // delta is 1.
        display.line_delta = signed_delta(old_side, new_side);
        // Hunk starts count from 1; a start of 0 stays 0 rather than wrapping.
        old_index = sat_sub(hunk.old_start, 1);
        doc_index = sat_sub(hunk.new_start, 1);
        display.doc_start = doc_index;
    }

    // Also called when no group is open, at context lines and at the end of a hunk.
    void finish_group() { finish_staged_group(builder, display.pending_groups); }

    void append_context(const DiffLine&)
    {
        display.rows.push_back(DocumentLine {
            .status = LineStatus::HunkContext,
            .unstaged = Staging::None,
            .staged = false,
            .doc_line = doc_index,
            .group_id = std::nullopt,
            .old_line = old_index,
        });
        show_doc_line(display, doc_index);
        old_index = sat_add(old_index, 1);
        doc_index = sat_add(doc_index, 1);
    }

    // The unstaged group of a changed line, or none (then the line is staged).
    std::optional<SharedText> lookup(const LineKey& key) const
    {
        if (auto found = unstaged_keys.find(key); found != unstaged_keys.end())
            return found->second;
        return std::nullopt;
    }

    // Adds a staged line to the open builder, starting one when needed.
    void join_builder(const DiffLine& line, LineKey key, std::optional<size_t> row)
    {
        // The group starts at the current indexes, so this has to run before the line itself
        // advances them.
        if (!builder)
            builder = start_staged_group(old_index, doc_index, hunk);
        builder->lines.push_back(line);
        builder->keys.push_back(std::move(key));
        // The inline walk knows the row already. The split walk passes none, because its rows are
        // made later by `flush_split_queues`, which notes them itself.
        if (row)
            builder->rows.push_back(*row);
        if (line.kind == DiffLineKind::Added)
            builder->new_count = sat_add(builder->new_count, 1);
        else
            builder->old_count = sat_add(builder->old_count, 1);
    }
};

void walk_inline(HunkWalk& walk)
{
    for (const DiffLine& line : walk.hunk.lines) {
        if (line.kind == DiffLineKind::Context) {
            walk.finish_group();
            walk.append_context(line);
            continue;
        }
        bool removed = line.kind == DiffLineKind::Removed;
        // Every changed line goes through the counter once and in diff order, whether staged or
        // not.
        LineKey key = walk.occurrences.next(line.text, walk.doc_index, removed);
        std::optional<SharedText> group = walk.lookup(key);
        // The combined diff holds both kinds of change, so a changed line with no unstaged group
        // is taken as staged.
        bool staged = !group;
        // An unstaged line ends the open staged group, so an inline group is an unbroken run. The
        // row number handed over is the current size, that is, the row about to be added.
        if (group)
            walk.finish_group();
        else
            walk.join_builder(line, std::move(key), walk.display.rows.size());
        // A removed line takes the document line it would stand before and does not advance the
        // document index, so several in a row share one value.
        if (removed) {
            walk.display.rows.push_back(RemovedLine {
                .unstaged = !staged,
                .staged = staged,
                .doc_line = walk.doc_index,
                .old_line = walk.old_index,
                .group_id = std::move(group),
                .text = line.text,
            });
            walk.old_index = sat_add(walk.old_index, 1);
            continue;
        }
        walk.display.rows.push_back(DocumentLine {
            .status = LineStatus::Added,
            .unstaged = staged ? Staging::Staged : Staging::Unstaged,
            .staged = staged,
            .doc_line = walk.doc_index,
            .group_id = std::move(group),
            .old_line = std::nullopt,
        });
        show_doc_line(walk.display, walk.doc_index);
        walk.doc_index = sat_add(walk.doc_index, 1);
    }
    walk.finish_group();
}

void walk_split(HunkWalk& walk)
{
    // Changed lines wait here until the next context line or the end of the hunk, because a pair
    // can be formed only when both sides are known.
    std::deque<PendingLine> removed_queue;
    std::deque<PendingLine> added_queue;
    for (const DiffLine& line : walk.hunk.lines) {
        if (line.kind == DiffLineKind::Context) {
            // The flush must come before the group is closed, as it adds row numbers to the open
            // builder.
            flush_split_queues(removed_queue, added_queue, walk.display, walk.builder);
            walk.finish_group();
            walk.append_context(line);
            continue;
        }
        bool removed = line.kind == DiffLineKind::Removed;
        LineKey key = walk.occurrences.next(line.text, walk.doc_index, removed);
        std::optional<SharedText> group = walk.lookup(key);
        bool staged = !group;
        // Unlike in the inline walk, an unstaged line does not close the staged group, since rows
        // are noted only while the builder is open and that happens at the flush.
        if (staged)
            walk.join_builder(line, std::move(key), std::nullopt);
        PendingLine pending {
            .text = line.text,
            .old_line = walk.old_index,
            .doc_line = walk.doc_index,
            .group_id = std::move(group),
            .staged = staged,
        };
        if (removed) {
            removed_queue.push_back(std::move(pending));
            walk.old_index = sat_add(walk.old_index, 1);
        } else {
            added_queue.push_back(std::move(pending));
            walk.doc_index = sat_add(walk.doc_index, 1);
        }
    }
    flush_split_queues(removed_queue, added_queue, walk.display, walk.builder);
    walk.finish_group();
}

// Row numbers count within the hunk here; `from_diffs` shifts them to the whole view.
void note_staged_row(std::optional<StagedGroupBuilder>& builder, bool staged, size_t row)
{
    if (staged && builder)
        builder->rows.push_back(row);
}

uint64_t hunk_sort_key(const HunkDisplay& display)
{
    // A hunk that shows no document line, such as one with removals and no context, is placed by
    // its start.
    return display.first_doc_line.value_or(display.doc_start);
}

void append_unchanged_rows(std::vector<DisplayLine>& rows, uint64_t start, uint64_t end, int64_t delta)
{
    for (uint64_t d = start; d < end; ++d) {
        int64_t old_line
            = sat_add_signed(static_cast<int64_t>(std::min<uint64_t>(d, std::numeric_limits<int64_t>::max())), delta);
        rows.push_back(DocumentLine {
            .status = LineStatus::Plain,
            .unstaged = Staging::None,
            .staged = false,
            .doc_line = d,
            .group_id = std::nullopt,
            .old_line = old_line > 0 ? static_cast<uint64_t>(old_line) : 0,
        });
    }
}

GapExpansion expansion_for(const GapExpansions& expansions, uint64_t start, uint64_t end)
{
    if (auto found = expansions.find({ start, end }); found != expansions.end())
        return found->second;
    // A fold that nobody has expanded has no entry and gets the default values.
    return {};
}

// Rows built on diff lines moved onto document lines. A diff line covering several
// document lines repeats its row for each; the removed text of a split pair stays
// beside the first of them, the others show as added lines.
std::vector<DisplayLine> rows_on_doc_lines(std::vector<DisplayLine> rows, const ExtraLineBreaks& breaks)
{
    auto doc = [&](uint64_t diff_line) { return doc_line_of_diff_line(breaks, diff_line); };
    std::vector<DisplayLine> out;
    out.reserve(rows.size() + breaks.size());
    for (DisplayLine& row : rows) {
        if (auto* line = std::get_if<DocumentLine>(&row)) {
            uint64_t first = doc(line->doc_line);
            uint64_t end = std::max(doc(sat_add(line->doc_line, 1)), sat_add(first, 1));
            for (uint64_t d = first; d < end; ++d) {
                DocumentLine copy = *line;
                copy.doc_line = d;
                out.push_back(std::move(copy));
            }
        } else if (auto* pair = std::get_if<SplitPair>(&row)) {
            uint64_t first = doc(pair->doc_line);
            uint64_t end = doc(sat_add(pair->doc_line, 1));
            // Filled in before the pair is moved out below, since it copies the pair's group.
            DocumentLine added {
                .status = LineStatus::Added,
                .unstaged = pair->staged ? Staging::Staged : Staging::Unstaged,
                .staged = pair->staged,
                .doc_line = 0,
                .group_id = pair->group_id,
                .old_line = std::nullopt,
            };
            pair->doc_line = first;
            out.push_back(std::move(*pair));
            for (uint64_t d = sat_add(first, 1); d < end; ++d) {
                added.doc_line = d;
                out.push_back(added);
            }
        } else if (auto* removed = std::get_if<RemovedLine>(&row)) {
            // Removed text is not in the document, so its row is never repeated; just its position
            // is translated.
            removed->doc_line = doc(removed->doc_line);
            out.push_back(std::move(row));
        } else if (auto* gap = std::get_if<Gap>(&row)) {
            *gap = Gap {
                .run_start = doc(gap->run_start),
                .run_end = doc(gap->run_end),
                .hidden_start = doc(gap->hidden_start),
                .hidden_end = doc(gap->hidden_end),
            };
            out.push_back(std::move(row));
        } else {
            out.push_back(std::move(row));
        }
    }
    return out;
}

std::optional<LineSpan> span_on_doc_lines(std::optional<LineSpan> span, const ExtraLineBreaks& breaks)
{
    if (!span)
        return span;
    // The end is exclusive and maps to the first document line after the span, so all parts of the
    // last diff line stay inside.
    return LineSpan { doc_line_of_diff_line(breaks, span->first), doc_line_of_diff_line(breaks, span->second) };
}

} // namespace

HunkDisplay build_hunk_display_inline(const DiffHunk& hunk, const KeyMap& unstaged_keys, OccurrenceCounter& occurrences)
{
    HunkWalk walk(hunk, unstaged_keys, occurrences);
    walk_inline(walk);
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself.
    return std::move(walk.display);
}

HunkDisplay build_hunk_display_split_inner(
    const DiffHunk& hunk, const KeyMap& unstaged_keys, OccurrenceCounter& occurrences)
{
    HunkWalk walk(hunk, unstaged_keys, occurrences);
    walk_split(walk);
    return std::move(walk.display);
}

void flush_split_queues(std::deque<PendingLine>& removed, std::deque<PendingLine>& added, HunkDisplay& display,
    std::optional<StagedGroupBuilder>& builder)
{
    // Pairs the lines by position, not by likeness: 3 removed and 1 added give one pair and two
    // removed rows. At most one of the two loops below then has anything left.
    for (; !removed.empty() && !added.empty(); removed.pop_front(), added.pop_front()) {
        PendingLine& r = removed.front();
        PendingLine& a = added.front();
        // A pair with one staged and one unstaged side counts as unstaged and takes the group of
        // an unstaged side, the removed one first. A fully staged pair gets no group here; its row
        // goes to the builder instead.
        bool both_staged = r.staged && a.staged;
        std::optional<SharedText> group;
        if (!both_staged) {
            if (!r.staged && r.group_id)
                group = r.group_id;
            else if (!a.staged)
                group = a.group_id;
        }
        // Has to run before the row is added, while the size is still that row's index.
        note_staged_row(builder, both_staged, display.rows.size());
        display.rows.push_back(SplitPair {
            .unstaged = !both_staged,
            .staged = both_staged,
            .doc_line = a.doc_line,
            .old_line = r.old_line,
            .group_id = std::move(group),
            .removed_text = r.text,
        });
        show_doc_line(display, a.doc_line);
    }
    // Left-over removed lines do not touch the first and last shown lines, as they show no
    // document line.
    for (; !removed.empty(); removed.pop_front()) {
        PendingLine& r = removed.front();
        note_staged_row(builder, r.staged, display.rows.size());
        display.rows.push_back(RemovedLine {
            .unstaged = !r.staged,
            .staged = r.staged,
            .doc_line = r.doc_line,
            .old_line = r.old_line,
            .group_id = r.group_id,
            .text = r.text,
        });
    }
    for (; !added.empty(); added.pop_front()) {
        PendingLine& a = added.front();
        note_staged_row(builder, a.staged, display.rows.size());
        display.rows.push_back(DocumentLine {
            .status = LineStatus::Added,
            .unstaged = a.staged ? Staging::Staged : Staging::Unstaged,
            .staged = a.staged,
            .doc_line = a.doc_line,
            .group_id = a.group_id,
            .old_line = std::nullopt,
        });
        show_doc_line(display, a.doc_line);
    }
}

void fold_unchanged_run(
    uint64_t doc_line_count, uint64_t start, uint64_t end, uint64_t top, uint64_t bottom, int64_t delta, FoldOutput out)
{
    // Empty runs are usual, for example between adjacent hunks or before a hunk at the top.
    if (start >= end)
        return;
    uint64_t length = end - start;
    bool at_edge = start == 0 || end == doc_line_count;
    if (length <= kMaxUnfoldedLines) {
        append_unchanged_rows(out.rows, start, end, delta);
        return;
    }
    uint64_t shown_top = std::min(length, top);
    uint64_t hidden_start = start + shown_top;
    uint64_t shown_bottom = std::min(length - shown_top, bottom);
    uint64_t hidden_end = end - shown_bottom;
    if (hidden_start >= hidden_end) {
        append_unchanged_rows(out.rows, start, end, delta);
        return;
    }
    append_unchanged_rows(out.rows, start, hidden_start, delta);
    // Too little is left to be worth hiding, so the rest is shown as well and no gap appears.
    if (hidden_end - hidden_start <= kMaxUnfoldedLines) {
        append_unchanged_rows(out.rows, hidden_start, hidden_end, delta);
    } else if (at_edge) {
        // Folds at either end of the document add no gap row but are reported as spans, which
        // cover the whole run. Both tests can hold for a run that spans the document.
        if (start == 0)
            out.leading_hidden = LineSpan { 0, end };
        if (end == doc_line_count)
            out.trailing_hidden = LineSpan { start, end };
    } else {
        // The gap keeps the whole run beside the hidden part, because expansions are looked up by
        // the run's ends, which stay the same as more lines are revealed.
        out.rows.push_back(
            Gap { .run_start = start, .run_end = end, .hidden_start = hidden_start, .hidden_end = hidden_end });
    }
    append_unchanged_rows(out.rows, hidden_end, end, delta);
}

Projection Projection::from_diffs(uint64_t doc_line_count, const FileDiff& combined, const FileDiff& unstaged,
    const FileDiff& staged, const GapExpansions& expansions, DiffViewMode mode, const ExtraLineBreaks& extra_breaks)
{
    if (combined.hunks.empty() && extra_breaks.empty())
        return full(doc_line_count);
    // Rows are built on diff lines and moved onto document lines at the end.
    uint64_t diff_line_count = sat_sub(doc_line_count, extra_breaks.size());
    if (combined.hunks.empty()) {
        return from_lines(doc_line_count, rows_on_doc_lines(full(diff_line_count).lines, extra_breaks), {},
            std::nullopt, std::nullopt);
    }

    CollectedGroups unstaged_groups = collect_groups(unstaged.hunks, HunkSource::Unstaged);
    GroupMap staged_groups = collect_groups(staged.hunks, HunkSource::Staged).groups;

    // One counter serves all hunks, which are walked in the diff's order before any sorting.
    OccurrenceCounter occurrences;
    std::vector<HunkDisplay> displays;
    displays.reserve(combined.hunks.size());
    for (const DiffHunk& hunk : combined.hunks) {
        displays.push_back(mode == DiffViewMode::Inline
                ? build_hunk_display_inline(hunk, unstaged_groups.keys, occurrences)
                : build_hunk_display_split_inner(hunk, unstaged_groups.keys, occurrences));
    }
    // Stable, so hunks with the same key stay in the diff's order.
    std::stable_sort(displays.begin(), displays.end(),
        [](const HunkDisplay& a, const HunkDisplay& b) { return hunk_sort_key(a) < hunk_sort_key(b); });

    std::vector<DisplayLine> rows;
    rows.reserve(doc_line_count + 16);
    std::optional<LineSpan> leading_hidden;
    std::optional<LineSpan> trailing_hidden;
    FoldOutput out { rows, leading_hidden, trailing_hidden };
    std::vector<PendingStagedGroup> pending;
    // The last document line already placed; none until something has been placed, so that the
    // first run starts at 0.
    std::optional<uint64_t> cursor;
    int64_t delta = 0;

    // Folds are keyed by their runs as the rows show them, on document lines.
    auto fold_up_to = [&](uint64_t end) {
        uint64_t start = cursor ? sat_add(*cursor, 1) : 0;
        GapExpansion expansion = expansion_for(
            expansions, doc_line_of_diff_line(extra_breaks, start), doc_line_of_diff_line(extra_breaks, end));
        // The delta is read at the time of the call and covers the hunks placed so far, which are
        // the ones above this run.
        fold_unchanged_run(diff_line_count, start, end, expansion.revealed_top, expansion.revealed_bottom, delta, out);
    };

    for (HunkDisplay& display : displays) {
        // Limited to the text, so a hunk that starts past its end cannot make the run before it
        // longer than the document.
        uint64_t end = std::min(hunk_sort_key(display), diff_line_count);
        fold_up_to(end);
        for (PendingStagedGroup& group : display.pending_groups) {
            // Shifts the hunk's own row numbers by the rows already in place; this has to be done
            // before the hunk's rows are appended.
            for (size_t& row : group.rows)
                row = static_cast<size_t>(sat_add(row, rows.size()));
            pending.push_back(std::move(group));
        }
        std::move(display.rows.begin(), display.rows.end(), std::back_inserter(rows));
        delta = sat_add_signed(delta, display.line_delta);
        // A hunk that shows no line leaves the cursor just before its place: with end 5 it becomes
        // 4, and the next run starts at 5. With end 0 it stays unset and the next run starts at 0.
        if (display.last_doc_line)
            cursor = display.last_doc_line;
        else if (end > 0)
            cursor = end - 1;
    }
    // The rest of the document after the last hunk.
    fold_up_to(diff_line_count);

    GroupMap groups = std::move(unstaged_groups.groups);
    // Must come before the move onto document lines, which can repeat rows and so make the stored
    // row numbers point elsewhere.
    resolve_staged_groups(pending, staged_groups, groups, rows);
    if (!extra_breaks.empty()) {
        rows = rows_on_doc_lines(std::move(rows), extra_breaks);
        leading_hidden = span_on_doc_lines(leading_hidden, extra_breaks);
        trailing_hidden = span_on_doc_lines(trailing_hidden, extra_breaks);
    }
    return from_lines(doc_line_count, std::move(rows), std::move(groups), leading_hidden, trailing_hidden);
}

Projection Projection::from_lines(uint64_t doc_line_count, std::vector<DisplayLine> lines, GroupMap groups,
    std::optional<LineSpan> leading_hidden, std::optional<LineSpan> trailing_hidden)
{
    Projection out;
    out.display_to_doc.reserve(lines.size());
    // Lines that no row shows keep the empty value, which is how a hidden line is recognised.
    out.doc_to_display.assign(doc_line_count, std::nullopt);
    out.visible_doc_lines.reserve(lines.size());
    for (size_t row = 0; row < lines.size(); ++row) {
        std::optional<uint64_t> doc_line = shown_doc_line(lines[row]);
        out.display_to_doc.push_back(doc_line);
        if (!doc_line)
            continue;
        out.visible_doc_lines.push_back(*doc_line);
        // The first row showing a line wins if several do. A line past the document's end gets no
        // entry here, though it is still listed as visible.
        if (*doc_line < doc_line_count && !out.doc_to_display[*doc_line])
            out.doc_to_display[*doc_line] = row;
    }
    // Position lookups use binary search on this list, so it must be sorted and without repeats;
    // `unique` drops only neighbours and needs the order first.
    auto& visible = out.visible_doc_lines;
    if (!std::is_sorted(visible.begin(), visible.end()))
        std::sort(visible.begin(), visible.end());
    visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
    out.lines = std::move(lines);
    out.groups = std::move(groups);
    out.leading_hidden = leading_hidden;
    out.trailing_hidden = trailing_hidden;
    return out;
}

// The view without changes: row, document line and old line are the same number, and nothing is
// folded.
Projection Projection::full(uint64_t doc_line_count)
{
    std::vector<DisplayLine> rows;
    rows.reserve(doc_line_count);
    for (uint64_t d = 0; d < doc_line_count; ++d) {
        rows.push_back(DocumentLine {
            .status = LineStatus::Plain,
            .unstaged = Staging::None,
            .staged = false,
            .doc_line = d,
            .group_id = std::nullopt,
            .old_line = d,
        });
    }
    return from_lines(doc_line_count, std::move(rows), {}, std::nullopt, std::nullopt);
}

} // namespace editor::projection
