#pragma once

// Unified patch text into the diff model.

#include "git/diff_model.h"
#include "platform/base/error.h"

#include <string_view>

namespace git::diff {

// Parses `patch` (callers pass the patch of one file) into a `DiffSet` whose `combined`
// holds every hunk; `unstaged` and `staged` stay empty. Lines before the first hunk are
// ignored. Errors are libgit2's parse or walk messages, and "patch holds a NUL byte".
Result<DiffSet> diff_set_from_patch(std::string_view patch);

} // namespace git::diff
