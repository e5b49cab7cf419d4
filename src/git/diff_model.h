#pragma once

// The one diff format of the system: the changes of one file as hunks of lines, each
// hunk with a stable identifier. Plain values; functions here hold no state.
//
// A change of a file's final newline travels as one empty line after the file's last
// line: Added when the newline is added, Removed when it is removed. Every producer
// normalises its hunks to that form before computing their ids.

#include "git/shared_text.h"

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git::diff {

// Values equal libgit2's line types context, addition and deletion in meaning.
enum class DiffLineKind : uint8_t { Context = 0, Added = 1, Removed = 2 };

struct DiffLine {
    // The line without its terminator; never ends with CR or LF.
    SharedText text;
    DiffLineKind kind = DiffLineKind::Context;
    // The line had no terminator on its side (last line of a text without final newline).
    bool no_newline_at_eof = false;

    bool operator==(const DiffLine&) const = default;

    // A libgit2 context, addition or deletion line as a `DiffLine` (content decoded with
    // replacement, trailing CR and LF removed); nothing for every other line type.
    static std::optional<DiffLine> from_git_line(const git_diff_line& line);
};

struct DiffHunk {
    // 64 lower-case hex digits (`compute_hunk_id`); empty while under construction.
    std::string id;
    std::vector<DiffLine> lines;
    // 1-based first line of each side; counts agree with `lines` after normalisation.
    uint64_t old_start = 0;
    uint64_t old_lines = 0;
    uint64_t new_start = 0;
    uint64_t new_lines = 0;

    bool operator==(const DiffHunk&) const = default;
};

// Which comparison a `FileDiff` holds: Combined HEAD→working text, Unstaged
// index→working text, Staged HEAD→index.
enum class DiffKind : uint8_t { Combined = 0, Unstaged = 1, Staged = 2 };

struct FileDiff {
    std::vector<DiffHunk> hunks;
    DiffKind kind = DiffKind::Combined;

    bool operator==(const FileDiff&) const = default;

    // A copy with `kind` replaced; hunks and ids unchanged.
    FileDiff clone_with_kind(DiffKind new_kind) const;
};

// The three diffs of one file; a parsed patch fills `combined` only.
struct DiffSet {
    FileDiff combined { .kind = DiffKind::Combined };
    FileDiff unstaged { .kind = DiffKind::Unstaged };
    FileDiff staged { .kind = DiffKind::Staged };

    bool operator==(const DiffSet&) const = default;
};

enum class EofNewlineChange : uint8_t { NewlineAdded = 0, NewlineRemoved = 1, Unchanged = 2 };

// How the final newline changes from `old_text` to `new_text`.
EofNewlineChange eof_newline_change(std::string_view old_text, std::string_view new_text);

// BLAKE3 of the hunk's numbers and lines as 64 lower-case hex digits. Depends neither on
// the file nor on the diff kind. Takes the hunk after normalisation.
std::string compute_hunk_id(const DiffHunk& hunk);

// "start" when count is 1, else "start,count".
std::string format_hunk_range(uint64_t start, uint64_t count);

// Folds a removed/added pair that differs only in its final newline into a context line
// plus an empty removed or added line, and recomputes the hunk's counts.
void normalize_no_newline_hunk(DiffHunk& hunk, EofNewlineChange change);

// Splits after every line feed; pieces keep their terminator; a last piece without one
// is a piece; no empty last piece.
std::vector<std::string_view> split_lines_borrowed(std::string_view text);

// `text` without its trailing CR and LF characters.
std::string_view strip_line_terminator(std::string_view text);

} // namespace git::diff
