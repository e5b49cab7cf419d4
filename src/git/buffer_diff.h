#pragma once

// Diffs of two texts held in memory, for the editor (re-diffing the text being edited
// against its HEAD and index versions) and the pull-request page (base against head).

#include "git/diff_model.h"

#include <optional>
#include <string>
#include <string_view>

namespace git::diff {

enum class LeadingWhitespace { Compare, Ignore };

// Line diff of `old_text` (absent = empty) against `new_text`, as hunks with 3 lines of
// context, two changes sharing a hunk when at most 6 unchanged old lines lie between
// them. With `Ignore`, lines that differ only in leading white space count as equal,
// but the hunks still show the lines as they are. Cannot fail; `kind` is only stored.
FileDiff compute_buffer_diff(DiffKind kind, const std::optional<std::string>& old_text, std::string_view new_text,
    LeadingWhitespace leading_whitespace = LeadingWhitespace::Compare);

// `line` without its leading Unicode white space; a terminating line feed stays (a line
// of white space only becomes a lone line feed).
std::string trim_leading_whitespace(std::string_view line);

} // namespace git::diff
