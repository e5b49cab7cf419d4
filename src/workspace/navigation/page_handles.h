#pragma once

// Process-wide handles through which pages reach each other without holding each other.
// A page installs its handle with operations bound to a weak reference of itself; a call
// through a handle that was never installed, or whose page is gone, does nothing and
// reports no refresh in progress.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "gui/app.h"
#include "workspace/core/workspace_route.h"

namespace workspace {

// What the repository page shows once it has loaded a repository.
struct RepoOverviewTarget {
    bool operator==(const RepoOverviewTarget&) const = default;
};
struct RepoPullRequestListTarget {
    bool operator==(const RepoPullRequestListTarget&) const = default;
};
struct RepoIssueListTarget {
    std::optional<std::uint64_t> issue_number;
    std::optional<std::uint64_t> comment_id;
    bool operator==(const RepoIssueListTarget&) const = default;
};
using GithubRepoTarget = std::variant<RepoOverviewTarget, RepoPullRequestListTarget, RepoIssueListTarget>;

// A repository page for the pull-request page's back button to lead to.
struct GithubPrBackRepo {
    std::string owner;
    std::string repo;
    bool operator==(const GithubPrBackRepo&) const = default;
};
// Where the pull-request page's back button leads: a repository page, or none (the
// page's default). Made by `resolve_pr_back_target`.
using GithubPrBackTarget = std::optional<GithubPrBackRepo>;

// The repository page of `owner` and `repo`, both kept exactly as given, when neither is
// empty after trimming white space; none otherwise.
[[nodiscard]] GithubPrBackTarget resolve_pr_back_target(std::string owner, std::string repo);

// What the pull-request page opens besides the pull request: the Changes tab when
// `open_changes` is set or a review comment is named (that comment is then brought into
// view), else the Overview. The default target opens the Overview.
struct GithubPrOpenTarget {
    std::optional<std::uint64_t> review_comment_id;
    bool open_changes = false;
    bool operator==(const GithubPrOpenTarget&) const = default;
};

// Makes the page of a route that the workspace makes only when it is first needed, so
// that a handle call reaches a page that has not shown yet. Set by the workspace.
struct WorkspacePageMaker {
    std::function<void(WorkspaceRoute, gui::App&)> make_fn;
};

struct GitPageHandle {
    std::function<void(gui::App&)> refresh_page_fn;
    std::function<bool(gui::App&)> is_refreshing_fn;
    std::function<void(const std::filesystem::path&, const std::string&, gui::App&)> show_repository_and_merge_base_fn;

    // Reloads the working-tree status and the branch list.
    static void refresh_page(gui::App& app);
    [[nodiscard]] static bool is_refreshing(gui::App& app);
    // Navigates to "/git", where the page selects `repo`, fetches and merges `base_branch`
    // into its current branch.
    static void show_repository_and_merge_base(
        gui::App& app, const std::filesystem::path& repo, const std::string& base_branch);
};

struct GithubPageHandle {
    std::function<void(gui::App&)> refresh_fn;
    // Whether any of the home page's loading flags is set.
    std::function<bool(gui::App&)> is_loading_fn;

    // Records the sign-in state on the home page and, when signed in, reloads its lists.
    static void refresh(gui::App& app);
    [[nodiscard]] static bool is_loading(gui::App& app);
};

struct GithubRepoPageHandle {
    std::function<void(const std::string& owner, const std::string& repo, const GithubRepoTarget&, gui::App&)>
        show_with_target_fn;
    std::function<void(gui::App&)> refresh_fn;
    std::function<bool(gui::App&)> is_refreshing_fn;

    // Loads the repository with the target and navigates to "/github/{owner}/{repo}".
    static void show_with_target(
        gui::App& app, const std::string& owner, const std::string& repo, const GithubRepoTarget& target);
    static void refresh(gui::App& app);
    [[nodiscard]] static bool is_refreshing(gui::App& app);
};

struct GithubPrDetailsPageHandle {
    std::function<void(const std::string& owner, const std::string& repo, std::uint64_t number,
        const GithubPrBackTarget&, const GithubPrOpenTarget&, gui::App&)>
        show_fn;
    std::function<void(gui::App&)> refresh_fn;
    std::function<bool(gui::App&)> is_refreshing_fn;

    // Keeps the back target, loads the pull request with the open target and navigates to
    // its path.
    static void show_with_back_target_and_open_target(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const GithubPrBackTarget& back, const GithubPrOpenTarget& open);
    // As above, back to the repository page of the return owner and repository (the
    // default when either is blank).
    static void show_with_repo_return_open_target(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const std::string& return_owner, const std::string& return_repo,
        const GithubPrOpenTarget& open);
    static void show_with_repo_return(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const std::string& return_owner, const std::string& return_repo);
    static void refresh(gui::App& app);
    [[nodiscard]] static bool is_refreshing(gui::App& app);
};

} // namespace workspace
