/*
 * Turns a caller's choice of repository view or pull request into the target types that the page
 * handles take, and leaves loading and navigation to them.
 */
#include "workspace/navigation/github_navigation.h"

namespace workspace {

void open_repo_target(gui::App& app, const std::string& owner, const std::string& repo, GithubRepoTargetKind kind,
    std::optional<std::uint64_t> issue_number, std::optional<std::uint64_t> comment_id)
{
    // The overview is the starting value, so its case only breaks. The issue number and comment id
    // are dropped unless the kind is IssueList.
    GithubRepoTarget target = RepoOverviewTarget {};
    switch (kind) {
    case GithubRepoTargetKind::RepositoryOverview:
        break;
    case GithubRepoTargetKind::PullRequestList:
        target = RepoPullRequestListTarget {};
        break;
    case GithubRepoTargetKind::IssueList:
        target = RepoIssueListTarget { issue_number, comment_id };
        break;
    }
    GithubRepoPageHandle::show_with_target(app, owner, repo, target);
}

void open_pr_target(gui::App& app, const std::string& owner, const std::string& repo, std::uint64_t number,
    const GithubPrOpenTarget& open_target, const std::optional<std::pair<std::string, std::string>>& return_repo)
{
    // Without a return repository the back target is empty. A given pair can still end up empty,
    // because the handle rejects a blank owner or name.
    if (!return_repo) {
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            app, owner, repo, number, std::nullopt, open_target);
        return;
    }
    GithubPrDetailsPageHandle::show_with_repo_return_open_target(
        app, owner, repo, number, return_repo->first, return_repo->second, open_target);
}

} // namespace workspace
