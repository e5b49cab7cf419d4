#include "git/patch.h"

#include "git/hunk_collector.h"
#include "git/libgit2.h"

namespace git::diff {

Result<DiffSet> diff_set_from_patch(std::string_view patch)
{
    ensure_libgit2();
    git_diff* raw = nullptr;
    TRY(check(git_diff_from_buffer(&raw, patch.data(), patch.size())));
    DiffPtr diff(raw);
    DiffSet set;
    set.combined.hunks = TRY(collect_hunks(diff.get(), EofNewlineChange::Unchanged));
    return set;
}

} // namespace git::diff
