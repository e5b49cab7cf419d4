#pragma once

// The editor's git view of its file: the HEAD and index texts it diffs against, the
// staged diff computed from them once per load, and the diffs of the working text.
// Plain values and pure functions; the diff computations may run on any thread.

#include "git/buffer_diff.h"
#include "git/diff_model.h"
#include "git/store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace editor {

using git::diff::DiffSet;
using git::diff::FileDiff;
using git::diff::LeadingWhitespace;
using git::store::GitFileBases;

struct BufferGitState {
    // Absent until the first bases load has finished.
    std::optional<GitFileBases> bases;
    // HEAD against index, computed from `bases`.
    std::optional<FileDiff> staged_diff;
    // The store's operation counter when `bases` were requested.
    uint64_t bases_op_id = 0;
    // The index text in `bases` was changed in memory and not written yet.
    bool index_dirty = false;

    bool operator==(const BufferGitState&) const = default;
};

// HEAD against index: empty when both texts are equal (both absent counts as equal).
std::optional<FileDiff> staged_diff_from_bases(const GitFileBases& bases);

// The three diffs of `working_text` against the cached bases: HEAD→working, index→working
// (a copy of the first when HEAD and index agree) and HEAD→index (the cached staged diff
// when there is one). A missing base counts as empty.
DiffSet compute_diffs_in_memory(const std::string& working_text, const GitFileBases& bases,
    const std::optional<FileDiff>& cached_staged, LeadingWhitespace whitespace);

} // namespace editor
