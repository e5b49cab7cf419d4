#pragma once

// Walks a libgit2 diff into model hunks: a hunk header finishes the previous hunk and
// starts the next, end-of-file markers flag the hunk's last line, and each finished hunk
// is normalised and given its id. Shared by patch parsing and the libgit2 file diffs.

#include "git/diff_model.h"
#include "platform/base/error.h"

#include <git2.h>

#include <vector>

namespace git::diff {

Result<std::vector<DiffHunk>> collect_hunks(git_diff* diff, EofNewlineChange change);

} // namespace git::diff
