#pragma once

// Hunk application on texts whose lines end in CR LF. Diff lines never carry their CR,
// so a trailing CR is no difference; the texts written back keep the base's endings.

#include "git/diff_model.h"
#include "git/hunk_apply.h"
#include "platform/base/error.h"

#include <string>
#include <string_view>

namespace editor {

// `apply_hunk_to_text` on `base` with its CR LF endings taken off, which are put back on
// every line when most of the base's lines had them.
Result<std::string> apply_hunk_keeping_line_endings(
    std::string_view base, const git::diff::DiffHunk& hunk, git::diff::Direction direction);

} // namespace editor
