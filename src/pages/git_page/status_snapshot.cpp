#include "pages/git_page/status_snapshot.h"

#include "git/merge.h"
#include "git/ref_facts.h"
#include "git/repository.h"
#include "pages/git_page/status_poll.h"

#include <algorithm>
#include <atomic>

namespace workspace::git_page {
namespace {

// The GitHub repository, read again only when the repository, its configuration or
// HEAD's branch changed since `last`.
GithubRemoteReading read_github_remote(const std::filesystem::path& repo, git_repository* open,
    std::optional<std::string> head_branch, const std::optional<GithubRemoteReading>& last)
{
    const std::string path = repo.string();
    GithubRemoteReading reading { repo, std::nullopt, std::move(head_branch), std::nullopt };
    if (auto stamp = git::branch::config_stamp(open))
        reading.config = *stamp;
    if (last && std::ranges::equal(last->repo, repo) && last->config == reading.config
        && last->head_branch == reading.head_branch)
        return *last;
    if (auto remote = git::branch::current_github_remote_repo(path); remote && *remote)
        reading.remote = std::move(**remote);
    return reading;
}

std::atomic<std::uint64_t> status_list_reads { 0 };

// The reads every snapshot makes; the error of the status or the unpublished test when
// one fails. A poll (`reuse`) takes the facts of HEAD and the references kept from an
// earlier snapshot while their files are unchanged (without even stating them while the
// poll's watch saw nothing change in the git folders); the history revision too, when
// `revision_wanted`.
Result<StatusSnapshot> take_common(const std::filesystem::path& repo,
    const std::optional<GithubRemoteReading>& last_github_remote, bool reuse, bool revision_wanted,
    StatusPoll* poll = nullptr)
{
    // One handle for every read, kept for the next poll: opening a repository reads its
    // configuration files, and a poll makes these reads about once a second.
    const std::string path = repo.string();
    git::RepositoryLease handle = TRY(git::lease_worktree_repository(path));
    git_repository* open = handle.get();
    StatusSnapshot snapshot;
    // Watched and stamped before anything is read: a change made during the reads shows at
    // the next poll.
    const bool git_changed = poll ? poll->begin_read(path, open) : true;
    git::branch::RefFactsRead ref_facts(open, path, reuse, git_changed);
    status_list_reads.fetch_add(1, std::memory_order_relaxed);
    snapshot.entries = TRY(git::status::list_repo_status(open));
    const git::branch::WorkInProgress work = git::branch::work_in_progress(open);
    snapshot.merge_in_progress = work.merge;
    snapshot.rebase_in_progress = work.rebase;
    const bool in_progress = work.merge || work.rebase;
    if (poll)
        poll->end_read(in_progress);
    git::branch::RefFacts facts = TRY(ref_facts.finish(in_progress, !snapshot.entries.empty(), revision_wanted));
    snapshot.branch_status = std::move(facts.branch_status);
    snapshot.head_commit_status = facts.head_commit_status;
    snapshot.has_unpublished_commits = facts.has_unpublished_commits;
    snapshot.head_sha = std::move(facts.head_sha);
    snapshot.stashes = std::move(facts.stashes);
    if (!snapshot.entries.empty())
        snapshot.default_stash_message = std::move(*facts.default_stash_message);
    if (revision_wanted)
        snapshot.history_revision = std::move(facts.history_revision);
    if (snapshot.rebase_in_progress)
        if (auto message = git::branch::current_rebase_commit_message(open))
            snapshot.rebase_commit_message = std::move(*message);
    std::optional<std::string> head_branch;
    if (snapshot.branch_status)
        head_branch = snapshot.branch_status->branch;
    snapshot.github_remote = read_github_remote(repo, open, std::move(head_branch), last_github_remote);
    return snapshot;
}

std::optional<std::vector<git::history::HistoryCommitNode>> read_history(const std::string& path)
{
    auto history = git::history::list_commit_history(path, kHistoryLimit);
    if (!history)
        return std::nullopt;
    return std::move(*history);
}

} // namespace

Result<StatusSnapshot> take_reload_snapshot(const std::filesystem::path& repo, bool history_requested,
    const std::optional<GithubRemoteReading>& last_github_remote)
{
    const std::string path = repo.string();
    auto snapshot = take_common(repo, last_github_remote, false, history_requested);
    if (!snapshot || !history_requested)
        return snapshot;
    snapshot->history = read_history(path);
    return snapshot;
}

std::optional<StatusSnapshot> take_poll_snapshot(const StatusPollRequest& request, StatusPoll* poll)
{
    const std::string path = request.repo_path.string();
    auto common = take_common(request.repo_path, request.last_github_remote, true, request.history_wanted, poll);
    if (!common)
        return std::nullopt;
    std::optional<StatusSnapshot> snapshot = std::move(*common);
    if (!request.history_wanted)
        return snapshot;
    snapshot->history_due = should_refresh_history_for_poll(
        true, request.history_empty, request.last_history_revision, snapshot->history_revision);
    if (snapshot->history_due)
        snapshot->history = read_history(path);
    return snapshot;
}

std::uint64_t status_reads()
{
    return status_list_reads.load(std::memory_order_relaxed);
}

bool should_refresh_history_for_poll(bool history_wanted, bool history_empty,
    const std::optional<git::history::HistoryRevision>& last,
    const std::optional<git::history::HistoryRevision>& current)
{
    if (!history_wanted)
        return false;
    if (history_empty)
        return true;
    if (!current)
        return false;
    if (!last)
        return true;
    return *current != *last;
}

bool should_apply_status_refresh(const std::optional<std::filesystem::path>& selected_repo,
    const std::filesystem::path& result_repo, std::uint64_t current_generation, std::uint64_t result_generation)
{
    return selected_repo && std::ranges::equal(*selected_repo, result_repo) && current_generation == result_generation;
}

std::chrono::milliseconds next_poll_delay(std::chrono::nanoseconds cost)
{
    auto grown = std::chrono::duration_cast<std::chrono::milliseconds>(cost * 2);
    return std::clamp(grown, kPollInterval, kMaxPollInterval);
}

} // namespace workspace::git_page

namespace workspace::git_page {

PushState compute_push_state(
    const std::optional<git::branch::BranchStatus>& branch, bool head_has_commit, bool rebased_since_push)
{
    if (!branch)
        return {};
    if (!branch->has_upstream)
        return { head_has_commit && branch->branch != "HEAD", false };
    if (branch->ahead == 0)
        return {};
    // Not behind: a plain push fast-forwards the remote, so it stays offered even after a
    // rebase (force push too, for a branch rewritten since its last push).
    if (branch->behind == 0)
        return { true, rebased_since_push };
    return { false, true };
}

bool branch_name_changed(
    const std::optional<git::branch::BranchStatus>& before, const std::optional<git::branch::BranchStatus>& after)
{
    if (before.has_value() != after.has_value())
        return true;
    return before && before->branch != after->branch;
}

RepoStatus RepoStatus::from_snapshot(StatusSnapshot& snapshot, bool rebased_since_push)
{
    RepoStatus status;
    status.entries = std::move(snapshot.entries);
    status.branch = std::move(snapshot.branch_status);
    status.head_has_commit = snapshot.head_commit_status && snapshot.head_commit_status->has_commit;
    status.head_has_parent = snapshot.head_commit_status && snapshot.head_commit_status->has_parent;
    status.has_unpublished_commits = snapshot.has_unpublished_commits;
    status.has_staged_changes = std::ranges::any_of(
        status.entries, [](const auto& e) { return e.staging != git::status::StagingState::Unstaged; });
    status.merge_in_progress = snapshot.merge_in_progress;
    status.rebase_in_progress = snapshot.rebase_in_progress;
    status.push = compute_push_state(status.branch, status.head_has_commit, rebased_since_push);
    status.head_sha = std::move(snapshot.head_sha);
    status.github_remote = std::move(snapshot.github_remote);
    status.stashes = std::move(snapshot.stashes);
    status.default_stash_message = std::move(snapshot.default_stash_message);
    return status;
}

bool RepoStatus::same_as(const StatusSnapshot& snapshot, bool rebased_since_push) const
{
    const bool has_commit = snapshot.head_commit_status && snapshot.head_commit_status->has_commit;
    const bool has_parent = snapshot.head_commit_status && snapshot.head_commit_status->has_parent;
    // The facts computed from the others follow when those are equal, but the push state
    // also depends on `rebased_since_push`.
    return entries == snapshot.entries && branch == snapshot.branch_status && head_has_commit == has_commit
        && head_has_parent == has_parent && has_unpublished_commits == snapshot.has_unpublished_commits
        && merge_in_progress == snapshot.merge_in_progress && rebase_in_progress == snapshot.rebase_in_progress
        && push == compute_push_state(branch, has_commit, rebased_since_push) && head_sha == snapshot.head_sha
        && github_remote == snapshot.github_remote && stashes == snapshot.stashes
        && default_stash_message == snapshot.default_stash_message;
}

bool RepoStatus::has_conflicts() const
{
    return std::ranges::any_of(entries, [](const auto& e) { return e.kind == git::status::ChangeKind::Conflicted; });
}

} // namespace workspace::git_page
