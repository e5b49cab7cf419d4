#pragma once

// One reading of a repository's state for the Git page: the changed files, the branch and
// HEAD, merge and rebase state, the stashes, the GitHub repository the remotes name and,
// when the history sidebar is shown, the history. Taken on the blocking pool, applied once
// on the UI thread, which reads no repository itself. Only reads: nothing here writes the
// index or takes index.lock, so a poll never fights the user's own git.

#include "git/branch.h"
#include "git/commit.h"
#include "git/file_stamp.h"
#include "git/history.h"
#include "git/remote.h"
#include "git/stash.h"
#include "git/status.h"
#include "platform/base/error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace workspace::git_page {

// The GitHub repository the clone's remotes name, with what it was read for: the
// repository, the stamp of its configuration and HEAD's branch (whose upstream decides).
// A later snapshot reads it again only when one of them changed.
struct GithubRemoteReading {
    std::filesystem::path repo;
    std::optional<git::FileStamp> config;
    std::optional<std::string> head_branch;
    std::optional<git::branch::GithubRemoteRepo> remote;
    bool operator==(const GithubRemoteReading&) const = default;
};

// Where a status snapshot comes from: an explicit reload, or a poll tick.
enum class SnapshotSource : std::uint8_t { Reload, Poll };

struct StatusSnapshot {
    std::vector<git::status::RepoStatusEntry> entries; // sorted by path
    std::optional<git::branch::BranchStatus> branch_status; // none when it could not be read
    std::optional<git::commit::HeadCommitStatus> head_commit_status;
    bool has_unpublished_commits = false;
    bool merge_in_progress = false;
    bool rebase_in_progress = false;
    std::optional<std::string> rebase_commit_message; // only during a rebase
    std::optional<std::vector<git::history::HistoryCommitNode>> history; // when this snapshot loaded it
    std::optional<git::history::HistoryRevision> history_revision;
    bool history_due = false; // polls only: whether this poll loaded the history
    std::optional<std::string> head_sha;
    GithubRemoteReading github_remote;
    std::vector<git::branch::StashEntry> stashes; // empty when they could not be listed
    // What "Stash" proposes; only while something changed and HEAD has a commit.
    std::optional<std::string> default_stash_message;
};

// What one poll tick reads from the page before it starts.
struct StatusPollRequest {
    std::filesystem::path repo_path;
    bool history_wanted = false;
    std::optional<git::history::HistoryRevision> last_history_revision;
    bool history_empty = true;
    std::uint64_t reload_generation = 0;
    std::optional<GithubRemoteReading> last_github_remote;
};

// How many commits the history sidebar shows.
inline constexpr unsigned kHistoryLimit = 200;

// A snapshot for an explicit reload; history is read only when `history_requested`.
// The error of the status or the unpublished-commits test when one failed (the folder is
// no repository, or a bare one); other failures leave their defaults.
// `last_github_remote` is the reading the page holds, reused while it still holds.
Result<StatusSnapshot> take_reload_snapshot(const std::filesystem::path& repo, bool history_requested,
    const std::optional<GithubRemoteReading>& last_github_remote = std::nullopt);

class StatusPoll;

// A snapshot for a poll tick (none where a reload has an error): the history revision is read only while the history is
// wanted, and the history itself only when `should_refresh_history_for_poll` says so. `poll`, when given, keeps its
// watch of the repository and is told what the read found (see status_poll.h).
std::optional<StatusSnapshot> take_poll_snapshot(const StatusPollRequest& request, StatusPoll* poll = nullptr);

// How many times a snapshot has read the changed files in this process; for tests.
std::uint64_t status_reads();

bool should_refresh_history_for_poll(bool history_wanted, bool history_empty,
    const std::optional<git::history::HistoryRevision>& last,
    const std::optional<git::history::HistoryRevision>& current);

// Whether a result taken for `result_repo` at `result_generation` may still be applied:
// a repository is selected, it is the same path (component by component) and no reload
// started since.
bool should_apply_status_refresh(const std::optional<std::filesystem::path>& selected_repo,
    const std::filesystem::path& result_repo, std::uint64_t current_generation, std::uint64_t result_generation);

// The base wait between the end of one poll and the start of the next.
inline constexpr std::chrono::milliseconds kPollInterval { 800 };
// The longest wait, however slow the tree is to read.
inline constexpr std::chrono::milliseconds kMaxPollInterval { 30'000 };

// The wait after a poll whose snapshot took `cost`: the base interval, grown on trees
// whose status read takes longer than it so that polling keeps the machine at most about
// a third busy.
std::chrono::milliseconds next_poll_delay(std::chrono::nanoseconds cost);

} // namespace workspace::git_page

namespace workspace::git_page {

struct PushState {
    bool can_push = false;
    bool can_force_push = false;
    bool operator==(const PushState&) const = default;
};

// What push and force push may offer after a snapshot: publishing a branch without an
// upstream, pushing when only ahead, force pushing when diverged or rewritten since the
// last push.
PushState compute_push_state(
    const std::optional<git::branch::BranchStatus>& branch, bool head_has_commit, bool rebased_since_push);

// Whether the branch name differs (ahead, behind and upstream do not count).
bool branch_name_changed(
    const std::optional<git::branch::BranchStatus>& before, const std::optional<git::branch::BranchStatus>& after);

// What the page knows of the repository from its last status snapshot. A new snapshot
// replaces the whole value; nothing else keeps a copy of these facts.
struct RepoStatus {
    std::vector<git::status::RepoStatusEntry> entries; // sorted by path
    std::optional<git::branch::BranchStatus> branch; // none when it could not be read
    bool head_has_commit = false;
    bool head_has_parent = false;
    bool has_unpublished_commits = false;
    bool has_staged_changes = false;
    bool merge_in_progress = false;
    bool rebase_in_progress = false;
    PushState push;
    std::optional<std::string> head_sha;
    GithubRemoteReading github_remote;
    std::vector<git::branch::StashEntry> stashes;
    std::optional<std::string> default_stash_message;

    // Whether the history was rewritten since the last push decides the force push.
    static RepoStatus from_snapshot(StatusSnapshot& snapshot, bool rebased_since_push);
    // Whether `from_snapshot(snapshot, rebased_since_push)` would give this value again.
    bool same_as(const StatusSnapshot& snapshot, bool rebased_since_push) const;
    bool operator==(const RepoStatus&) const = default;

    bool has_conflicts() const;
    // A branch name of exactly "HEAD" means a detached HEAD.
    bool detached() const { return branch && branch->branch == "HEAD"; }
};

} // namespace workspace::git_page
