#pragma once

// The repository's files as the Code tab shows them: the file records of one tree
// listing, the tree rows built from them, looking a repository path up and the README's
// folder. Pure functions; any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/tree.h"
#include "workspace/api/github_repository_details.h"

namespace workspace::github_repo_page {

// One file of the repository at the shown branch, shared by the path map, the selection
// and callbacks in flight.
struct GithubRepoCodeFile {
    std::string path; // "/" between segments, as the listing gives it
    std::string sha; // the blob's id
    bool operator==(const GithubRepoCodeFile&) const = default;
};
using CodeFileRef = std::shared_ptr<const GithubRepoCodeFile>;
using CodeFilesByPath = std::unordered_map<std::string, CodeFileRef>;

// The files of a listing: its "blob" entries (type compared ignoring ASCII case), in
// listing order; directories and submodules give none.
[[nodiscard]] std::vector<CodeFileRef> code_files_from_tree(const api::GithubRepositoryTree& tree);
// The same, taking the paths and ids out of a listing that is no longer needed.
[[nodiscard]] std::vector<CodeFileRef> code_files_from_tree(api::GithubRepositoryTree&& tree);

// The rows (every directory closed, directories before files, names in byte order; a
// path that is both a file and a directory is one node; paths cut as
// `github_shared::kMaxPathTreeDepth` says, `cut_paths` of them) and the map from path to
// file (a later file with the same path wins).
struct RepoCodeTree {
    std::vector<kit::TreeItem> items;
    CodeFilesByPath files_by_path;
    std::size_t cut_paths = 0;
};
[[nodiscard]] RepoCodeTree build_repo_code_tree_items(const std::vector<CodeFileRef>& files);

// The file at `path` trimmed of white space and of "/" at both ends: exactly that path,
// else the folder's "README.md", else its "readme.md"; none for an empty path.
[[nodiscard]] CodeFileRef find_code_file_for_repo_path(const CodeFilesByPath& files, std::string_view path);

// The README's folder (leading "/" skipped); none for a README at the root.
[[nodiscard]] std::optional<std::string> readme_relative_link_folder(std::string_view readme_path);

// The text trimmed of white space; none when nothing is left.
[[nodiscard]] std::optional<std::string> normalize_non_empty_string(std::string_view text);

} // namespace workspace::github_repo_page
