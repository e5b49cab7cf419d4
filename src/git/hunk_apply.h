#pragma once

// Applying one hunk: to a text in memory (stage, unstage or restore a change group by
// computing the new index or file text), to the files of a repository, and
// writing a computed text into the index.

#include "git/diff_model.h"
#include "git/repo_file.h"
#include "platform/base/error.h"

#include <git2.h>

#include <string>
#include <string_view>

namespace git::diff {

enum class Direction {
    Forward, // the hunk's old side becomes its new side
    Reverse, // the new side becomes the old side
};

// `base` with `hunk` applied, every context and removed line checked against it. An
// empty removed (added) line past the end of the base removes (adds) the final newline.
// Errors name the 1-based base line and show both texts quoted: "hunk start N beyond
// base length M", "context mismatch at N: expected \"…\", found \"…\"", "context line out
// of range at N", "remove mismatch at N: …", "remove line out of range at N". No side
// effects; any thread.
Result<std::string> apply_hunk_to_text(std::string_view base, const DiffHunk& hunk, Direction direction);

// The one-hunk unified patch of `hunk` for the relative `path`, signs and ranges
// exchanged for `Reverse`.
std::string hunk_patch_text(std::string_view path, const DiffHunk& hunk, Direction direction);

// Applies `hunk` as `apply_hunk_to_text` does to the file's version at `location`
// (working tree, index or both; both are checked before either is written) and writes
// the result: the index entry as `write_index_content` does, the working-tree file in
// place with its mode (see "git/worktree_file.h"). Errors: those of
// `apply_hunk_to_text`; "<quoted path> is not in the index" / "… is not in the working
// tree"; the working-tree file's read and write errors.
Result<void> apply_hunk(const RepoFile& file, const DiffHunk& hunk, Direction direction, git_apply_location_t location);

// Stores `content` as the stage-0 index entry of the file's exact relative path bytes
// and writes the index; the working tree is not touched. An existing entry's mode, uid and gid are kept (so the
// executable bit survives); a new entry is a regular file.
Result<void> write_index_content(const RepoFile& file, std::string_view content);

} // namespace git::diff
