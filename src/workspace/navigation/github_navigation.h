#pragma once

// Opening a GitHub repository or pull request: the target goes to the page through its
// handle, which loads it and navigates to the page's path. Nothing is loaded when the
// page is gone.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "gui/app.h"
#include "workspace/navigation/page_handles.h"

namespace workspace {

enum class GithubRepoTargetKind { RepositoryOverview, PullRequestList, IssueList };

// The issue number and comment id count only for `IssueList`.
void open_repo_target(gui::App& app, const std::string& owner, const std::string& repo, GithubRepoTargetKind kind,
    std::optional<std::uint64_t> issue_number = std::nullopt, std::optional<std::uint64_t> comment_id = std::nullopt);

// With a return repository the page's back button leads to that repository's page.
void open_pr_target(gui::App& app, const std::string& owner, const std::string& repo, std::uint64_t number,
    const GithubPrOpenTarget& open_target,
    const std::optional<std::pair<std::string, std::string>>& return_repo = std::nullopt);

} // namespace workspace
