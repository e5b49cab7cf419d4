#pragma once

// A document interleaved with its diff as display rows: the combined diff (HEAD→working
// text) decides which rows exist, the unstaged and staged diffs which change group each
// changed row belongs to. Unchanged runs outside the hunks fold into gap rows (or, at
// the file's edges, into hidden ranges). A projection is an immutable value built from
// its arguments alone, so a build may run on any thread.

#include "editor/change_group.h"
#include "editor/display_line.h"
#include "editor/extra_line_breaks.h"
#include "git/diff_model.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace editor::projection {

using git::diff::FileDiff;

// Document lines [first, second).
using LineSpan = std::pair<uint64_t, uint64_t>;

// Lines the user revealed in one unchanged run: below the hunk above it, and above the
// hunk below it.
struct GapExpansion {
    uint64_t revealed_top = 0;
    uint64_t revealed_bottom = 0;

    bool operator==(const GapExpansion&) const = default;
};

// Keyed by the run (run_start, run_end), which a fold keeps however much of it is shown.
using GapExpansions = std::map<LineSpan, GapExpansion>;

// Runs of at most this many lines are never folded.
inline constexpr uint64_t kMaxUnfoldedLines = 6;

struct Projection {
    std::optional<LineSpan> leading_hidden;
    std::optional<LineSpan> trailing_hidden;
    std::vector<DisplayLine> lines;
    // Per row: the document line it shows (document rows and split pairs).
    std::vector<std::optional<uint64_t>> display_to_doc;
    // Per document line: the first row showing it.
    std::vector<std::optional<uint64_t>> doc_to_display;
    // Lines with a row, ascending, without duplicates.
    std::vector<uint64_t> visible_doc_lines;
    GroupMap groups;

    bool operator==(const Projection&) const = default;

    // The diffs number lines by "\n" alone; `extra_breaks` (of the same text) places them
    // on document lines, a diff line holding extra breaks getting one row per document
    // line it covers.
    static Projection from_diffs(uint64_t doc_line_count, const FileDiff& combined, const FileDiff& unstaged,
        const FileDiff& staged, const GapExpansions& expansions, DiffViewMode mode,
        const ExtraLineBreaks& extra_breaks = {});
    // Derives the maps from `lines`; review-comment rows are inserted this way too.
    static Projection from_lines(uint64_t doc_line_count, std::vector<DisplayLine> lines, GroupMap groups,
        std::optional<LineSpan> leading_hidden, std::optional<LineSpan> trailing_hidden);
    // One unchanged row per document line.
    static Projection full(uint64_t doc_line_count);
};

// ---- Row builders of `from_diffs`, exposed for their tests ----

// One combined hunk as rows, before the hunks are joined.
struct HunkDisplay {
    std::optional<uint64_t> first_doc_line;
    std::optional<uint64_t> last_doc_line;
    std::vector<DisplayLine> rows;
    // Staged groups met in the hunk; row indices relative to `rows`.
    std::vector<PendingStagedGroup> pending_groups;
    uint64_t doc_start = 0;
    // Old-side lines minus new-side lines.
    int64_t line_delta = 0;
};

// A changed line waiting in a split-mode queue.
struct PendingLine {
    SharedText text;
    uint64_t old_line = 0;
    uint64_t doc_line = 0;
    std::optional<SharedText> group_id;
    // Not found among the unstaged keys.
    bool staged = false;
};

// `occurrences` is shared by every hunk of one combined diff.
HunkDisplay build_hunk_display_inline(
    const DiffHunk& hunk, const KeyMap& unstaged_keys, OccurrenceCounter& occurrences);
HunkDisplay build_hunk_display_split_inner(
    const DiffHunk& hunk, const KeyMap& unstaged_keys, OccurrenceCounter& occurrences);

// Pairs queued removed and added lines front to front, then appends the leftovers.
void flush_split_queues(std::deque<PendingLine>& removed, std::deque<PendingLine>& added, HunkDisplay& display,
    std::optional<StagedGroupBuilder>& builder);

// Where a fold puts its rows and edge ranges.
struct FoldOutput {
    std::vector<DisplayLine>& rows;
    std::optional<LineSpan>& leading_hidden;
    std::optional<LineSpan>& trailing_hidden;
};

// Appends the rows of the unchanged run [start, end): shown whole when short, else the
// revealed top and bottom lines around a gap row (or an edge hidden range).
void fold_unchanged_run(uint64_t doc_line_count, uint64_t start, uint64_t end, uint64_t top, uint64_t bottom,
    int64_t delta, FoldOutput out);

} // namespace editor::projection
