#pragma once

// Staging, unstaging, restoring and discarding files of a working tree, and the file
// list of HEAD. Each call opens the repository itself; errors of libgit2 come back with
// libgit2's message. A file is named by its exact path bytes relative to the root (any
// byte but NUL, backslashes and trailing blanks included): it is never read as a
// pattern, and an empty path, "." or ".." components or a leading or trailing slash are
// refused ("path is empty", "invalid path <quoted>").

#include "platform/base/error.h"

#include <git2.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/path_order.h"

namespace git::status {

// Adds the file to the index when it exists in the working tree (a dangling symbolic
// link exists too; a path beyond a symbolic link to a folder does not), otherwise
// removes it from the index (a path in neither place is fine); then writes the index.
Result<void> stage_file(std::string_view repo_path, std::string_view file_path);

// Resets the file's index entry to HEAD (dropping its conflict entries); without
// commits, or when HEAD lacks the file, removes it from the index. The working tree is
// not touched.
Result<void> unstage_file(std::string_view repo_path, std::string_view file_path);

// Stages every change of the working tree, deletions included, and writes the index.
Result<void> stage_all(std::string_view repo_path);

// Resets the whole index to HEAD (empties it without commits).
Result<void> unstage_all(std::string_view repo_path);

// Forces the file back to HEAD's version in index and working tree (a file added since
// HEAD leaves both); without commits, the working-tree file returns to its index version. The
// index is written first, so a locked index fails the call before the working tree is
// touched. Nothing is written beyond a symbolic link.
Result<void> restore_file(std::string_view repo_path, std::string_view file_path);

// Removes an untracked file or folder from disk without any git call. A symbolic link is
// removed itself, never its target. Paths that are absolute, climb with "..", name the
// repository itself or its .git folder, or lead outside the repository through a linked
// folder are refused. Errors: "metadata <quoted full path>", "remove dir …",
// "remove file …" over the OS error.
Result<void> delete_untracked_file(std::string_view repo_path, std::string_view file_path);

using OrderedPaths = std::set<std::string, PathComponentsLess>;

// Every file (blob, executable, symbolic link) of HEAD's tree, in component order;
// submodules are not listed. An unborn HEAD gives an empty list.
Result<std::vector<std::string>> list_repo_head_files(std::string_view repo_path);

// Adds the files of `tree` under `prefix` to `paths`, those of its subtrees too, however
// deep; names that are not UTF-8 are skipped. Error "find subtree" over libgit2's.
Result<void> collect_tree_files(git_repository* repo, git_tree* tree, std::string_view prefix, OrderedPaths& paths);

} // namespace git::status
