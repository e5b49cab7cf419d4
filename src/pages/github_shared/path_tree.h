#pragma once

// The rows of a file tree built from repository paths, as the GitHub pages show them:
// directories before files at every level, names in byte order. Pure; any thread.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tree.h"

namespace workspace::github_shared {

// The rows of the files tree for `paths`: directories before files at every level, names
// in byte order; a path that is both a file and a directory is one node. Without
// `expanded` every directory is open, else only those it holds. `first_file` is the first
// file read from the top with every directory open (a node that is also a directory
// counts after what it holds).
struct PathTree {
    std::vector<kit::TreeItem> items;
    std::optional<std::string> first_file;
};
[[nodiscard]] PathTree build_path_tree_items_with_expansion(
    const std::vector<std::string>& paths, const std::optional<std::set<std::string>>& expanded);
// The same of paths that the caller keeps alive, in any order, duplicates allowed.
[[nodiscard]] PathTree build_path_tree_items_of_views(
    std::vector<std::string_view> paths, const std::optional<std::set<std::string>>& expanded);

} // namespace workspace::github_shared
