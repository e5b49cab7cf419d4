#pragma once

// Diffs of one file of a repository between HEAD, the index and the working tree,
// through libgit2. Synchronous; callers run them on the pool for blocking calls.

#include "git/diff_model.h"
#include "git/repo_file.h"
#include "platform/base/error.h"

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>

namespace git::diff {

// The file's version in HEAD's tree, decoded as UTF-8 with replacement. Absent when HEAD
// does not resolve or peel to a tree, or the path is not in it; an error when its blob
// cannot be loaded.
Result<std::optional<std::string>> read_head_content(git_repository* repo, std::string_view path);

// The file's stage-0 index version, decoded. Absent without such an entry; an error when
// the index cannot be opened or the blob loaded.
Result<std::optional<std::string>> read_index_content(git_repository* repo, std::string_view path);

// The working-tree file, decoded; a symbolic link's target, as git stores it. Absent for
// a repository without working directory and for a file that does not exist. Only
// regular files are opened: a FIFO, socket or device is the error "<quoted path> is not
// a regular file", a file beyond `kMaxWorktreeFileBytes` "<quoted path> is binary or
// too large"; other read errors are returned.
Result<std::optional<std::string>> read_workdir_content(git_repository* repo, std::string_view path);

// One comparison (`kind`) of the file at the relative `path`, with 3 lines of context.
// Untracked files show their whole content as added; a repository without commits
// compares against an empty tree.
Result<FileDiff> compute_diff(git_repository* repo, std::string_view path, DiffKind kind);

// Combined, unstaged and staged diffs of `file`; the first error is returned.
Result<DiffSet> compute_file_diffs(const RepoFile& file);

} // namespace git::diff
