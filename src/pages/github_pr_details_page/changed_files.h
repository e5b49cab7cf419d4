#pragma once

// The Changes tab's plain logic, free of the page: a changed file's status, the path tree
// of the files sidebar (shared), where the two versions of a file are read, the binary test, the
// commit filter's entries and the content search job. Pure functions, callable from any
// thread (the content search blocks on the backend).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/diff_model.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"
#include "kit/tree.h"
#include "pages/github_pr_details_page/overview_timeline.h"
#include "pages/github_pr_details_page/pr_state.h"
#include "pages/github_shared/path_tree.h"
#include "workspace/api/api_error.h"

namespace workspace::github_pr_details_page {

using FileStatus = GithubPrFileDiff::Status;

// The status text trimmed and lower-cased: "added", "removed" or "deleted", "renamed";
// anything else is a modification.
[[nodiscard]] FileStatus map_file_status(std::string_view status);
// "A", "M", "D" or "R".
[[nodiscard]] char status_letter(FileStatus status);
// The backend's record as the page keeps it: "unknown" for a file without a name, the
// previous name only for a rename.
[[nodiscard]] std::shared_ptr<const GithubPrFileDiff> file_from_api(const api::GithubPullRequestFile& file);

using github_shared::build_path_tree_items_with_expansion;
using github_shared::PathTree;

// Where the two versions of a file are read. None without details or with a blank ref.
struct GithubPrDiffRefs {
    std::string base_owner;
    std::string base_repo;
    std::string base_ref;
    std::string head_owner;
    std::string head_repo;
    std::string head_ref;
    bool operator==(const GithubPrDiffRefs&) const = default;
};
// The whole pull request: base repository at the merge base (else the base commit), head
// repository (the fork, else the base) at the head. A filter naming one of `commits`:
// that commit against its parent (else the pull request's base commit), both sides in
// the head repository.
[[nodiscard]] std::optional<GithubPrDiffRefs> resolve_diff_refs(
    const std::optional<api::GithubPullRequestDetails>& details,
    const std::map<std::string, api::GithubPullRequestCommit>& commits,
    const std::optional<std::string>& commit_filter);

// The paths a file's versions are read at: no base for an added file (the previous name
// for a rename), no head for a removed one.
struct FileSides {
    std::optional<std::string> base_path;
    std::optional<std::string> head_path;
    bool operator==(const FileSides&) const = default;
};
[[nodiscard]] FileSides file_sides(const GithubPrFileDiff& file);

// How much of a file the binary test reads.
inline constexpr std::size_t kBinaryProbeBytes = 1024;
// Whether the first kBinaryProbeBytes of `bytes` hold a NUL byte or are not UTF-8; a
// character cut by the end of that window is still text.
[[nodiscard]] bool looks_binary(std::string_view bytes);
// What the viewer shows for `path` with `bytes` (none: not fetched): a raster image, the
// binary mark for binary names and non-text bytes, or none for text.
[[nodiscard]] std::optional<GithubPrBinaryPreview> build_binary_preview(
    std::string_view path, const std::optional<std::string>& bytes);

// The diff of the two versions as the editor shows it.
[[nodiscard]] git::diff::DiffSet diff_set_for(const GithubPrFileContents& contents, bool hide_whitespace);

// ---- the commit filter ----

// One entry of the commit filter: "All changes" (no sha) or one commit.
struct GithubPrCommitSelectItem {
    using Value = std::optional<std::string>;
    std::string label;
    std::string search_text; // lower-cased
    std::optional<std::string> sha;
    bool selected = false;

    static GithubPrCommitSelectItem all_changes(bool selected);
    // Searched by short sha, subject, full sha and the author's login ("unknown" without).
    static GithubPrCommitSelectItem for_commit(const api::GithubPullRequestCommit& commit, bool selected);

    [[nodiscard]] Value value() const { return sha; }
    [[nodiscard]] bool is_selected() const { return selected; }
    // The query trimmed and lower-cased is empty or occurs in the search text.
    [[nodiscard]] bool matches(std::string_view query) const;
    gui::AnyElement render_item(gui::Window& window, gui::App& app) const;
    gui::AnyElement render_selected(gui::Window& window, gui::App& app) const;
};

// "All changes" and then one entry per commit, in list order.
[[nodiscard]] std::vector<GithubPrCommitSelectItem> commit_select_items(
    const std::vector<api::GithubPullRequestCommit>& commits, const std::optional<std::string>& commit_filter);

// ---- the content search ----

struct GithubPrTreeSearchResult {
    std::optional<std::string> error;
    std::set<std::string> matches;
    bool cancelled = false; // stopped by a newer search; nothing of it is applied
};

// Reads one version of a file: a text, none (the backend has none), or an error.
using FileTextFetcher = std::function<api::ApiResult<std::optional<std::string>>(
    std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref)>;

struct TreeSearchInput {
    std::string query; // lower-cased, not empty
    std::vector<std::string> scope; // byte order
    std::map<std::string, GithubPrFileDiff> files; // the changed files of the scope
    std::map<std::string, GithubPrFileContents> file_contents; // the viewer's cache, copied
    std::shared_ptr<SearchTextCache> search_texts;
    std::optional<GithubPrDiffRefs> refs;
    std::optional<std::string> local_repo_path;
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The scope paths whose text holds the query. Changed files are read from the viewer's
// cache, else from the search's own, else fetched (one side: the base of a removed file,
// else the head) and kept in the search's cache. Other paths are searched in the local
// clone's HEAD when a clone is given. Stops between files once cancelled.
[[nodiscard]] GithubPrTreeSearchResult perform_tree_text_search(
    const TreeSearchInput& input, const FileTextFetcher& fetch);

} // namespace workspace::github_pr_details_page
