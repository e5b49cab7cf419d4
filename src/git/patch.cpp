#include "git/patch.h"

#include "git/hunk_collector.h"
#include "git/libgit2.h"

namespace git::diff {

Result<DiffSet> diff_set_from_patch(std::string_view patch)
{
    // libgit2 copies a patch line only up to a NUL byte but reports its whole length, so
    // readers of the line would run past the copy. Text patches never hold one.
    if (patch.find('\0') != std::string_view::npos)
        return platform::fail("patch holds a NUL byte");
    TRY(ensure_libgit2());
    DiffPtr diff = TRY(take(git_diff_from_buffer, patch.data(), patch.size()));
    DiffSet set;
    set.combined.hunks = TRY(collect_hunks(diff.get(), EofNewlineChange::Unchanged));
    return set;
}

} // namespace git::diff
