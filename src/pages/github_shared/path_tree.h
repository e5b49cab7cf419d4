#pragma once

// The rows of a file tree built from repository paths, as the GitHub pages show them:
// directories before files at every level, names in byte order, at most
// `kMaxPathTreeDepth` folders deep. Pure; any thread.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tree.h"

namespace workspace::github_shared {

// The folders a row can have above it. Each row's id is its whole path, so the ids of one
// path cost the square of its depth: one of 100,000 levels would need 10 GB of them, and
// the tree code copies and frees rows one call per level. Deeper paths are cut: below the
// last folder shown, the rest of such a path is one row, "… (N more folders)/name",
// whose id is still the whole path and which a widened sidebar still shows.
inline constexpr std::size_t kMaxPathTreeDepth = 32;

// What a page shows above a tree with `cut_paths` (at least one) paths cut short.
[[nodiscard]] std::string cut_paths_note(std::size_t cut_paths);

// The rows of the files tree for `paths`: directories before files at every level, names
// in byte order; a path that is both a file and a directory is one node. Without
// `expanded` every directory is open, else only those it holds. `first_file` is the first
// file read from the top with every directory open (a node that is also a directory
// counts after what it holds; a cut row is a file where its first hidden folder would
// be). `cut_paths` counts the paths cut short, for the pages to say so.
struct PathTree {
    std::vector<kit::TreeItem> items;
    std::optional<std::string> first_file;
    std::size_t cut_paths = 0;
};
[[nodiscard]] PathTree build_path_tree_items_with_expansion(
    const std::vector<std::string>& paths, const std::optional<std::set<std::string>>& expanded);
// The same of paths that the caller keeps alive, in any order, duplicates allowed.
[[nodiscard]] PathTree build_path_tree_items_of_views(
    std::vector<std::string_view> paths, const std::optional<std::set<std::string>>& expanded);

} // namespace workspace::github_shared
