#pragma once

// The folders a repository's status, branch and references are read from, for a watch
// that learns of their changes from the kernel instead of reading them again and again.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct git_repository;

namespace git::status {

struct StatusSources {
    // The working tree's folders (absolute, the root first): every folder but `.git` and
    // those git ignores that hold no tracked file; links are not followed.
    std::vector<std::string> work_tree;
    // The git directory, its `info` folder and, in the common directory of a linked
    // worktree too, `refs` with every folder below it and `logs/refs`, where they exist.
    std::vector<std::string> git;
};

// More folders than a watch takes: a larger tree is polled.
inline constexpr std::size_t kMaxWatchedFolders = 8'192;
// Folders deeper than this in the working tree or `refs`: the tree is polled.
inline constexpr std::size_t kMaxWatchedDepth = 256;

// The folders of `repo` (a repository with a working tree). None when there are more than
// `limit` in all or one lies deeper than `kMaxWatchedDepth`, when the repository has no
// working tree or a folder cannot be listed: a caller then keeps polling. Walked with a
// stack, not recursion; reads the index file to find tracked files under ignored folders.
std::optional<StatusSources> status_sources(git_repository* repo, std::size_t limit = kMaxWatchedFolders);

} // namespace git::status
