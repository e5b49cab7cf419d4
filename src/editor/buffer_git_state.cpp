/*
 * Computes the diffs between a file's HEAD text, index text and working text, skipping the
 * computations whose result is already known from equal bases or a cached diff.
 */
#include "editor/buffer_git_state.h"

namespace editor {

using git::diff::DiffKind;

std::optional<FileDiff> staged_diff_from_bases(const GitFileBases& bases)
{
    if (bases.head == bases.index)
        return FileDiff { .kind = DiffKind::Staged };
    // An absent text and an empty one do not compare equal above, so that pair gets here and is
    // diffed as two empty strings.
    return git::diff::compute_buffer_diff(
        DiffKind::Staged, bases.head.value_or(std::string()), bases.index.value_or(std::string()));
}

DiffSet compute_diffs_in_memory(const std::string& working_text, const GitFileBases& bases,
    const std::optional<FileDiff>& cached_staged, LeadingWhitespace whitespace)
{
    DiffSet set;
    set.combined = git::diff::compute_buffer_diff(DiffKind::Combined, bases.head, working_text, whitespace);
    bool head_equals_index = bases.head == bases.index;
    if (head_equals_index)
        set.unstaged = set.combined.clone_with_kind(DiffKind::Unstaged);
    else
        set.unstaged = git::diff::compute_buffer_diff(DiffKind::Unstaged, bases.index, working_text, whitespace);
    // The cached diff is used without comparing it to `bases`, so the caller has to pass one
    // computed from them.
    if (cached_staged)
        set.staged = *cached_staged;
    else if (head_equals_index)
        set.staged = FileDiff { .kind = DiffKind::Staged };
    else
        set.staged = git::diff::compute_buffer_diff(
            DiffKind::Staged, bases.head, bases.index.value_or(std::string()), whitespace);
    return set;
}

} // namespace editor
