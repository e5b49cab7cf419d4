/*
 * Reads the state of a Git clone on disk, decides whether it belongs to a pull request and works
 * out what can be done with it. The search takes snapshots of the candidate folders one after
 * another and stops at the first whose remote matches. Such a snapshot is then sorted into one of
 * four availability states without touching the disk, and the message text follows from that
 * state. The check before opening the Git page asks the repository again, because a merge, rebase
 * or conflict is not part of the snapshot. Nothing here keeps state between calls.
 */
#include "pages/github_pr_details_page/local_clone.h"

#include <system_error>

#include "git/branch.h"
#include "git/merge.h"
#include "git/remote.h"
#include "git/status.h"
#include "pages/github_pr_details_page/pr_state.h"

namespace workspace::github_pr_details_page {
namespace {

// Works on the text of the path alone: symbolic links are not followed and a relative path is not
// made absolute, so two spellings that differ in those ways stay different.
std::filesystem::path comparable(const std::filesystem::path& path)
{
    auto normal = path.lexically_normal();
    // "a/b/" and "a/b" are one folder.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    // For example "a/./b/" becomes "a/b/" by normalizing and "a/b" by dropping the empty last
    // component. A root such as "/" is kept as it is.
    return normal;
}

} // namespace

ActiveLocalRepo local_repo_snapshot(const std::filesystem::path& path, const std::optional<std::string>& branch)
{
    ActiveLocalRepo repo;
    repo.path = path;
    const std::string text = path.string();
    // The outer check is for a failed read, the inner one for a repository without a GitHub
    // remote. Owner and name are set together or not at all.
    if (auto remote = git::branch::current_github_remote_repo(text); remote && *remote) {
        repo.github_owner = (*remote)->owner;
        repo.github_repo = (*remote)->repo;
    }
    // A given branch saves the status read. A status that names the branch "HEAD" leaves it
    // absent, which local_project_availability later treats as being on another branch.
    if (branch) {
        repo.branch = branch;
    } else if (auto status = git::branch::current_branch_status(text); status && status->branch != "HEAD") {
        repo.branch = status->branch;
    }
    if (auto head = git::branch::current_head_sha(text); head && *head)
        repo.head_sha = **head;
    if (auto entries = git::status::list_repo_status(text); entries)
        repo.has_changes = !entries->empty();
    return repo;
}

bool local_repo_matches(const ActiveLocalRepo& repo, const api::GithubPullRequestDetails& details)
{
    if (!repo.github_owner || !repo.github_repo)
        return false;
    // For a pull request from a fork the head repository is the fork, so a clone of the base
    // repository does not match: the branch to switch to lives in the fork.
    const api::GithubRepository& wanted = details.head_repository ? *details.head_repository : details.repository;
    return equal_ignoring_ascii_case(*repo.github_owner, wanted.owner)
        && equal_ignoring_ascii_case(*repo.github_repo, wanted.repo);
}

std::optional<ActiveLocalRepo> find_matching_recent_local_repo(const api::GithubPullRequestDetails& details,
    const std::optional<std::filesystem::path>& skip, std::span<const std::string> recent)
{
    const auto skipped = skip ? std::optional(comparable(*skip)) : std::nullopt;
    for (const std::string& entry : recent) {
        const std::filesystem::path path(entry);
        if (skipped && comparable(path) == *skipped)
            continue;
        // The overload with an error code does not throw for a path that cannot be examined; it
        // returns false and the search goes on with the next entry.
        std::error_code error;
        if (!std::filesystem::is_directory(path, error))
            continue;
        auto snapshot = local_repo_snapshot(path);
        if (local_repo_matches(snapshot, details))
            return snapshot;
    }
    return std::nullopt;
}

GithubPrLocalProjectAvailability local_project_availability(
    const std::optional<ActiveLocalRepo>& clone, const api::GithubPullRequestDetails* details, bool commit_filter)
{
    if (commit_filter || !details || !clone)
        return LocalUnavailable {};
    // Branch names are compared exactly, case included, unlike owner and repository names. This
    // test comes before the one on HEAD, so a clone on another branch is offered a switch even if
    // it happens to sit on the same commit.
    if (!clone->branch || *clone->branch != details->head_ref_name)
        return LocalOtherBranch { clone->path, clone->branch, clone->has_changes };
    // On the right branch but with HEAD unread, neither of the two states below could be claimed.
    if (!clone->head_sha)
        return LocalUnavailable {};
    // This state carries no change flag; a caller that needs it has to take it from the clone
    // itself.
    if (*clone->head_sha == details->head_sha)
        return LocalAtPrHead { clone->path };
    return LocalNotAtPrHead { clone->path, clone->has_changes };
}

bool should_prepare_local_branch_before_opening_git_page(const std::filesystem::path& path, bool has_local_changes)
{
    if (!has_local_changes)
        return false;
    const std::string text = path.string();
    // A read that fails counts as "no merge", and the same holds for the two checks below. If none
    // of them can be read, the result is true and the user is asked before anything is handed
    // over.
    if (auto merging = git::branch::is_merge_in_progress(text); merging && *merging)
        return false;
    if (auto rebasing = git::branch::is_rebase_in_progress(text); rebasing && *rebasing)
        return false;
    if (auto entries = git::status::list_repo_status(text); entries)
        for (const auto& entry : *entries)
            if (entry.kind == git::status::ChangeKind::Conflicted)
                return false;
    return true;
}

std::string local_project_message(const GithubPrLocalProjectAvailability& availability)
{
    if (const auto* other = std::get_if<LocalOtherBranch>(&availability)) {
        if (other->branch)
            return other->has_local_changes
                ? "Local changes detected on " + *other->branch + ". Stash before switching to this PR branch."
                : "Current branch is " + *other->branch + ". Switch to this PR branch to browse unchanged files.";
        return other->has_local_changes ? "Local changes detected. Stash before switching to this PR branch."
                                        : "Local repo is not on this PR branch.";
    }
    // The branch is not named here because this state is reached only when it equals the pull
    // request's head branch.
    if (const auto* behind = std::get_if<LocalNotAtPrHead>(&availability))
        return behind->has_local_changes ? "Local branch is not at this PR head and has local changes"
                                         : "Local branch is not at this PR head";
    return {};
}

} // namespace workspace::github_pr_details_page
