#include "pages/git_page/status_snapshot.h"

#include "git/merge.h"
#include "git/repository.h"
#include "pages/git_page/status_poll.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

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

std::atomic<std::uint64_t> ref_reads { 0 };
std::atomic<std::uint64_t> status_list_reads { 0 };

// A file or folder as `stat` saw it: identity, size and times.
struct FileStamp {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(std::string path)
{
    FileStamp stamp { .path = std::move(path) };
    struct stat info { };
    if (::lstat(stamp.path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.ctime_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return stamp;
}

// Every folder and file under `folder`, depth first in the order the folder lists them;
// bounded so that a damaged or hostile tree of references cannot make a poll endless (past
// the bound the facts are read every time).
constexpr size_t kMaxRefStamps = 20'000;
constexpr int kMaxRefDepth = 32;

bool stamp_tree(const std::string& folder, int depth, std::vector<FileStamp>& out)
{
    out.push_back(stamp_of(folder));
    if (!out.back().exists)
        return true;
    if (depth > kMaxRefDepth)
        return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return true;
    std::vector<std::pair<std::string, bool>> children;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string child = folder + "/" + std::string(name);
        bool is_folder = entry->d_type == DT_DIR;
        struct stat info { };
        if (entry->d_type == DT_UNKNOWN && ::lstat(child.c_str(), &info) == 0)
            is_folder = S_ISDIR(info.st_mode);
        children.emplace_back(std::move(child), is_folder);
        if (out.size() + children.size() > kMaxRefStamps)
            break;
    }
    ::closedir(dir);
    std::sort(children.begin(), children.end());
    for (auto& [path, is_folder] : children) {
        if (out.size() >= kMaxRefStamps)
            return false;
        if (is_folder) {
            if (!stamp_tree(path, depth + 1, out))
                return false;
        } else {
            out.push_back(stamp_of(std::move(path)));
        }
    }
    return true;
}

// The files HEAD, the branches, their upstreams, the stashes and the merge state are read
// from; none when there are too many to stat.
std::optional<std::vector<FileStamp>> ref_state_stamps(git_repository* open)
{
    std::string git_dir = git_repository_path(open);
    std::string common = git_repository_commondir(open);
    for (std::string* dir : { &git_dir, &common })
        while (dir->size() > 1 && dir->back() == '/')
            dir->pop_back();
    std::vector<FileStamp> stamps;
    for (const char* name : { "/HEAD", "/config", "/config.worktree", "/MERGE_HEAD", "/rebase-merge", "/rebase-apply",
             "/CHERRY_PICK_HEAD", "/REVERT_HEAD" })
        stamps.push_back(stamp_of(git_dir + name));
    for (const char* name : { "/config", "/packed-refs", "/logs/refs/stash" })
        stamps.push_back(stamp_of(common + name));
    if (!stamp_tree(common + "/refs", 0, stamps))
        return std::nullopt;
    return stamps;
}

// What a snapshot reads from HEAD, the references and the stash: read again only when a
// file it came from changed, so an idle poll stats them instead of reading HEAD and every
// branch again. A merge or a rebase in progress is read every time.
struct RefFacts {
    std::optional<git::branch::BranchStatus> branch_status;
    std::optional<git::commit::HeadCommitStatus> head_commit_status;
    bool has_unpublished_commits = false;
    std::optional<std::string> head_sha;
    std::vector<git::branch::StashEntry> stashes;
    std::optional<std::optional<std::string>> default_stash_message; // once asked for
    std::optional<git::history::HistoryRevision> history_revision; // once asked for
};

struct KeptFacts {
    std::string repo;
    std::vector<FileStamp> stamps;
    RefFacts facts;
};

constexpr size_t kKeptFacts = 4;

struct KeptFactsList {
    std::mutex mutex;
    std::vector<KeptFacts> list; // most recent last
};

KeptFactsList& kept_facts()
{
    // Never destroyed: a poll on the pool may still run while the process exits.
    static KeptFactsList* kept = new KeptFactsList;
    return *kept;
}

std::optional<RefFacts> find_facts(const std::string& repo, const std::vector<FileStamp>& stamps)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (const KeptFacts& entry : kept.list)
        if (entry.repo == repo && entry.stamps == stamps)
            return entry.facts;
    return std::nullopt;
}

// The facts last kept for `repo`, whatever their files' stamps: for a poll whose watch saw
// nothing change in the git folders since they were read.
std::optional<RefFacts> last_facts(const std::string& repo)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (const KeptFacts& entry : kept.list)
        if (entry.repo == repo)
            return entry.facts;
    return std::nullopt;
}

void forget_facts(const std::string& repo)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.list, [&](const KeptFacts& entry) { return entry.repo == repo; });
}

// Adds to the facts kept for `repo` what a later poll asked for, keeping their stamps.
void keep_facts_unstamped(const std::string& repo, RefFacts facts)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (KeptFacts& entry : kept.list)
        if (entry.repo == repo)
            entry.facts = std::move(facts);
}

void keep_facts(const std::string& repo, std::vector<FileStamp> stamps, RefFacts facts)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.list, [&](const KeptFacts& entry) { return entry.repo == repo; });
    kept.list.push_back({ repo, std::move(stamps), std::move(facts) });
    if (kept.list.size() > kKeptFacts)
        kept.list.erase(kept.list.begin());
}

Result<RefFacts> read_ref_facts(git_repository* open)
{
    ref_reads.fetch_add(1, std::memory_order_relaxed);
    RefFacts facts;
    if (auto branch = git::branch::current_branch_status(open))
        facts.branch_status = std::move(*branch);
    if (auto head = git::commit::head_commit_status(open))
        facts.head_commit_status = *head;
    facts.has_unpublished_commits = TRY(git::branch::branch_has_unpublished_commits(open));
    if (auto head = git::branch::current_head_sha(open); head && *head)
        facts.head_sha = std::move(**head);
    if (auto stashes = git::branch::list_stashes(open))
        facts.stashes = std::move(*stashes);
    return facts;
}

std::optional<std::string> read_default_stash_message(git_repository* open)
{
    if (auto message = git::branch::default_stash_message(open))
        return std::move(*message);
    return std::nullopt;
}

std::optional<git::history::HistoryRevision> read_revision(git_repository* open)
{
    auto revision = git::history::current_history_revision(open);
    if (!revision)
        return std::nullopt;
    return std::move(*revision);
}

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
    std::optional<std::vector<FileStamp>> stamps;
    if (git_changed || !reuse)
        stamps = ref_state_stamps(open);
    status_list_reads.fetch_add(1, std::memory_order_relaxed);
    snapshot.entries = TRY(git::status::list_repo_status(open));
    const git::branch::WorkInProgress work = git::branch::work_in_progress(open);
    snapshot.merge_in_progress = work.merge;
    snapshot.rebase_in_progress = work.rebase;
    const bool in_progress = work.merge || work.rebase;
    if (poll)
        poll->end_read(in_progress);
    std::optional<RefFacts> facts;
    if (reuse && !in_progress)
        facts = git_changed ? (stamps ? find_facts(path, *stamps) : std::nullopt) : last_facts(path);
    // None kept to reuse: stamped now, before the facts are read.
    if (!facts && !stamps && !in_progress)
        stamps = ref_state_stamps(open);
    const bool keepable = stamps && !in_progress;
    const bool fresh = !facts;
    if (fresh)
        facts = TRY(read_ref_facts(open));
    bool asked_more = false;
    if (!snapshot.entries.empty() && !facts->default_stash_message) {
        facts->default_stash_message = read_default_stash_message(open);
        asked_more = true;
    }
    if (revision_wanted && !facts->history_revision) {
        facts->history_revision = read_revision(open);
        asked_more = true;
    }
    if (keepable && (fresh || asked_more))
        keep_facts(path, *stamps, *facts);
    else if (!keepable && git_changed)
        forget_facts(path); // what is kept no longer stands for the files, which changed
    else if (!stamps && asked_more)
        keep_facts_unstamped(path, *facts);
    snapshot.branch_status = facts->branch_status;
    snapshot.head_commit_status = facts->head_commit_status;
    snapshot.has_unpublished_commits = facts->has_unpublished_commits;
    snapshot.head_sha = facts->head_sha;
    snapshot.stashes = facts->stashes;
    if (!snapshot.entries.empty())
        snapshot.default_stash_message = *facts->default_stash_message;
    if (revision_wanted)
        snapshot.history_revision = facts->history_revision;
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

std::uint64_t ref_state_reads()
{
    return ref_reads.load(std::memory_order_relaxed);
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
