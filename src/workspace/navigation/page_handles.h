#pragma once

// Process-wide handles through which pages reach each other without holding each other.
// A page installs its handle with operations bound to a weak reference of itself; a call
// through a handle that was never installed, or whose page is gone, does nothing and
// reports no refresh in progress.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "gui/app.h"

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

// Where the pull-request page's back button leads: the default, or a repository page.
struct PrBackDefault {
    bool operator==(const PrBackDefault&) const = default;
};
struct PrBackToRepo {
    std::string owner;
    std::string repo;
    bool operator==(const PrBackToRepo&) const = default;
};
using PrBackTarget = std::variant<PrBackDefault, PrBackToRepo>;

// What the pull-request page shows once the pull request is loaded: a kind code and two
// values; kind 0 is the default view.
struct PrOpenTarget {
    std::uint8_t kind = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const PrOpenTarget&) const = default;
};

struct GitPageHandle {
    std::function<void(gui::App&)> refresh_page_fn;
    std::function<bool(gui::App&)> is_refreshing_fn;

    // Reloads the working-tree status and the branch list.
    static void refresh_page(gui::App& app);
    [[nodiscard]] static bool is_refreshing(gui::App& app);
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
    std::function<void(const std::string& owner, const std::string& repo, std::uint64_t number, const PrBackTarget&,
        const PrOpenTarget&, gui::App&)>
        show_fn;
    std::function<void(gui::App&)> refresh_fn;
    std::function<bool(gui::App&)> is_refreshing_fn;

    // Keeps the back target, loads the pull request with the open target and navigates to
    // its path.
    static void show_with_back_target_and_open_target(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const PrBackTarget& back, const PrOpenTarget& open);
    // As above, back to the repository page of the return owner and repository (the
    // default when either is blank).
    static void show_with_repo_return_open_target(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const std::string& return_owner, const std::string& return_repo,
        const PrOpenTarget& open);
    static void show_with_repo_return(gui::App& app, const std::string& owner, const std::string& repo,
        std::uint64_t number, const std::string& return_owner, const std::string& return_repo);
    static void refresh(gui::App& app);
    [[nodiscard]] static bool is_refreshing(gui::App& app);
};

// The Git page's sign-in and sign-out hooks for the global bar, registered by the Git page
// when it is created; without a registered page every call does nothing. (Sign-in codes
// from the URL scheme go through `auth_callback::AuthCallbackTarget`.)
struct AuthCallbackTarget {
    std::function<void(gui::App&)> sign_out_fn;
    std::function<void(gui::App&)> start_sign_in_fn;

    static void sign_out(gui::App& app);
    static void start_sign_in(gui::App& app);
};

} // namespace workspace
