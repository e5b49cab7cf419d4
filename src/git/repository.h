#pragma once

// How every operation reaches its repository: opened afresh from the path the caller
// holds, used within one call, released before returning. Nothing is cached.

#include "git/libgit2.h"

#include <string>
#include <string_view>

namespace git {

// Opens the repository at exactly `path` (a working-tree root holding `.git`, or a git
// directory); parents are not searched. Error: "open repo at <quoted path>" over
// libgit2's message.
Result<RepositoryPtr> open_repository(std::string_view path);

// HEAD peeled to its tree, or null when HEAD does not resolve (unborn branch, broken
// reference) or does not peel to a tree. Those cases are not errors.
TreePtr find_head_tree(git_repository* repo);

// HEAD peeled to its commit, or null as for `find_head_tree`.
CommitPtr find_head_commit(git_repository* repo);

// The repository's index. Errors are libgit2's, without context.
Result<IndexPtr> repository_index(git_repository* repo);

// `root` joined with the relative `path` by one slash.
std::string join_path(std::string_view root, std::string_view path);

} // namespace git
