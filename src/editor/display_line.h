#pragma once

// One display row of the editor: a document line, a removed base line (alone or beside
// the added line that replaced it), a fold of unchanged lines, or a row made by a later
// layer (the end-of-file newline marker, review-comment threads). Plain values.

#include "git/shared_text.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace editor::projection {

using git::SharedText;

enum class LineStatus : uint8_t { HunkContext = 0, Added = 1, Plain = 2 };

// Which kind of change group a document row belongs to.
enum class Staging : uint8_t { Staged = 0, Unstaged = 1, None = 2 };

// How rows are built: removed lines above the lines that follow them, or side by side.
enum class DiffViewMode : uint8_t { Inline = 0, Split = 1 };

struct DocumentLine {
    LineStatus status = LineStatus::Plain;
    Staging unstaged = Staging::None;
    bool staged = false;
    uint64_t doc_line = 0;
    std::optional<SharedText> group_id;
    // Base line index; absent for added lines.
    std::optional<uint64_t> old_line;

    bool operator==(const DocumentLine&) const = default;
};

// Split view: a removed base line beside the added document line that replaced it.
struct SplitPair {
    bool unstaged = false;
    bool staged = false;
    uint64_t doc_line = 0;
    uint64_t old_line = 0;
    std::optional<SharedText> group_id;
    SharedText removed_text;

    bool operator==(const SplitPair&) const = default;
};

struct RemovedLine {
    bool unstaged = false;
    bool staged = false;
    // The document line the removal sits before.
    uint64_t doc_line = 0;
    uint64_t old_line = 0;
    std::optional<SharedText> group_id;
    SharedText text;

    bool operator==(const RemovedLine&) const = default;
};

// A fold inside the unchanged run [run_start, run_end); [hidden_start, hidden_end) is
// what it hides. Expanding is keyed by the run, which stays put while the hidden part
// shrinks.
struct Gap {
    uint64_t run_start = 0;
    uint64_t run_end = 0;
    uint64_t hidden_start = 0;
    uint64_t hidden_end = 0;

    bool operator==(const Gap&) const = default;
};

// The "\ No newline at end of file" row. The diff builder never makes one (the flag of a
// diff line shows in the row of that line); the type exists so that every reader of rows
// handles the kind.
struct NoNewlineMarker {
    std::optional<SharedText> group_id;
    Staging unstaged = Staging::None;
    bool staged = false;

    bool operator==(const NoNewlineMarker&) const = default;
};

// A row reserved for a review-comment thread, inserted after the row it annotates.
struct ReviewCommentRow {
    // 0 new side of a changed anchor row, 1 old side of a changed anchor row, 2 otherwise.
    uint8_t change_marker = 2;
    bool is_new_side = true;
    // The anchor row's `staged` flag.
    uint8_t group_marker = 0;
    bool is_header = false;
    uint64_t comment_id = 0;
    std::optional<SharedText> group_id;
    // The thread summary on the header row; empty on the others.
    SharedText text;

    bool operator==(const ReviewCommentRow&) const = default;
};

using DisplayLine = std::variant<DocumentLine, SplitPair, RemovedLine, Gap, NoNewlineMarker, ReviewCommentRow>;

// The document line a row shows: document rows and split pairs only.
inline std::optional<uint64_t> shown_doc_line(const DisplayLine& row)
{
    if (const auto* line = std::get_if<DocumentLine>(&row))
        return line->doc_line;
    if (const auto* pair = std::get_if<SplitPair>(&row))
        return pair->doc_line;
    return std::nullopt;
}

// The change-group id slot of a row that can carry one from the diff (document, split
// pair and removed rows); null for the others.
inline std::optional<SharedText>* diff_group_slot(DisplayLine& row)
{
    if (auto* line = std::get_if<DocumentLine>(&row))
        return &line->group_id;
    if (auto* pair = std::get_if<SplitPair>(&row))
        return &pair->group_id;
    if (auto* removed = std::get_if<RemovedLine>(&row))
        return &removed->group_id;
    return nullptr;
}

inline const std::optional<SharedText>* diff_group_slot(const DisplayLine& row)
{
    return diff_group_slot(const_cast<DisplayLine&>(row));
}

} // namespace editor::projection
