#pragma once

// The local clone of a pull request's repository: what a clone looks like from here (its
// GitHub remote, branch, HEAD and whether it has changes), which clone belongs to a pull
// request, and what can be done with it. The snapshot and the search block on the
// repository; call them off the UI thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "workspace/api/github_pull_request_details.h"
#include "workspace/core/active_local_repo.h"

namespace workspace::github_pr_details_page {

// The clone at `path` as far as it can be read (parts that cannot be read are absent,
// changes count as none when the status cannot be read); `branch` replaces the branch
// read from HEAD when given.
[[nodiscard]] ActiveLocalRepo local_repo_snapshot(
    const std::filesystem::path& path, const std::optional<std::string>& branch = std::nullopt);

// The clone's GitHub remote names the pull request's head repository (its base
// repository when it has none), ASCII case ignored. A clone without one never matches.
[[nodiscard]] bool local_repo_matches(const ActiveLocalRepo& repo, const api::GithubPullRequestDetails& details);

// The first of `recent` (most recent first) that is a directory, is not `skip` (compared
// component by component) and matches.
[[nodiscard]] std::optional<ActiveLocalRepo> find_matching_recent_local_repo(
    const api::GithubPullRequestDetails& details, const std::optional<std::filesystem::path>& skip,
    std::span<const std::string> recent);

// What the clone allows for the pull request.
struct LocalUnavailable {
    bool operator==(const LocalUnavailable&) const = default;
};
struct LocalOtherBranch {
    std::filesystem::path path;
    std::optional<std::string> branch;
    bool has_local_changes = false;
    bool operator==(const LocalOtherBranch&) const = default;
};
struct LocalAtPrHead {
    std::filesystem::path path;
    bool operator==(const LocalAtPrHead&) const = default;
};
struct LocalNotAtPrHead {
    std::filesystem::path path;
    bool has_local_changes = false;
    bool operator==(const LocalNotAtPrHead&) const = default;
};
using GithubPrLocalProjectAvailability
    = std::variant<LocalUnavailable, LocalOtherBranch, LocalAtPrHead, LocalNotAtPrHead>;

[[nodiscard]] GithubPrLocalProjectAvailability local_project_availability(
    const std::optional<ActiveLocalRepo>& clone, const api::GithubPullRequestDetails* details, bool commit_filter);

// The clone must be made ready before the Git page gets it: it has changes, no merge or
// rebase is under way and nothing is in conflict (a clone mid-merge is handed over as it is).
[[nodiscard]] bool should_prepare_local_branch_before_opening_git_page(
    const std::filesystem::path& path, bool has_local_changes);

// The message of the file options for `availability`; empty for none.
[[nodiscard]] std::string local_project_message(const GithubPrLocalProjectAvailability& availability);

} // namespace workspace::github_pr_details_page
