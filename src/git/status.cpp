#include "git/status.h"

#include "git/libgit2.h"
#include "git/path_order.h"
#include "git/repository.h"
#include "git/status_candidates.h"

#include <git2/sys/repository.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace git::status {
namespace {

constexpr unsigned kIndexChange = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED
    | GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE;
constexpr unsigned kWorktreeChange = GIT_STATUS_WT_NEW | GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED
    | GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_WT_RENAMED;

std::optional<RepoStatusEntry> entry_of(const git_status_entry& status)
{
    unsigned bits = status.status;
    if (bits == 0)
        return std::nullopt;
    RepoStatusEntry entry {
        .path = {}, .old_path = std::nullopt, .staging = staging_state_of(bits), .kind = change_kind_of(bits)
    };
    const git_diff_delta* delta = status.index_to_workdir ? status.index_to_workdir : status.head_to_index;
    if (!delta)
        return std::nullopt;
    const char* old_path = delta->old_file.path;
    const char* new_path = delta->new_file.path;
    const char* primary = entry.kind == ChangeKind::Deleted ? old_path : new_path;
    const char* fallback = entry.kind == ChangeKind::Deleted ? new_path : old_path;
    // The exact bytes, UTF-8 or not: the row is what stage, restore and discard act on.
    const char* path = primary ? primary : fallback;
    if (!path)
        return std::nullopt;
    entry.path = path;
    if (entry.kind == ChangeKind::Renamed && old_path && new_path && std::string_view(old_path) != new_path)
        entry.old_path = std::string(old_path);
    return entry;
}

// libgit2's status over the whole tree, or over just the candidates (exact paths).
// The index is never refreshed: a status poll must not take index.lock from under the
// user's own git commands, so stale stat data costs a re-read of those files instead.
Result<StatusListPtr> status_list(git_repository* repo, const StatusCandidates* candidates)
{
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS
        | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR | GIT_STATUS_OPT_NO_REFRESH;
    std::vector<char*> paths;
    if (candidates) {
        // Nothing staged: HEAD's trees need not be read at all.
        if (!candidates->staged)
            options.show = GIT_STATUS_SHOW_WORKDIR_ONLY;
        options.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
        for (const std::string& path : candidates->paths)
            paths.push_back(const_cast<char*>(path.c_str()));
        options.pathspec = { paths.data(), paths.size() };
    }
    return take(git_status_list_new, repo, &options);
}

// An index in memory holding just `entries` of `file`, racily clean ones with their
// modification time cleared so that libgit2 reads those files instead of trusting them.
Result<IndexPtr> partial_index(const IndexFile& file, const StatusCandidates& candidates)
{
    IndexPtr index = TRY(take(git_index_new));
    for (size_t position : candidates.entries) {
        git_index_entry entry = file.entry(position);
        if (std::binary_search(candidates.racily_clean.begin(), candidates.racily_clean.end(), position))
            entry.mtime = {};
        TRY(check(git_index_add(index.get(), &entry)));
    }
    return index;
}

// The rows, computed by libgit2 over just the candidates (and the index entries they
// need) when the index file allows it, else over the whole tree.
Result<std::vector<RepoStatusEntry>> read_rows(git_repository* repo)
{
    std::optional<IndexFile> file = IndexFile::read(join_path(git_repository_path(repo), "index"));
    std::optional<StatusCandidates> candidates;
    if (file)
        candidates = find_status_candidates(repo, *file, file->modified());
    std::vector<RepoStatusEntry> rows;
    if (candidates && candidates->paths.empty())
        return rows;
    if (candidates) {
        IndexPtr index = TRY(partial_index(*file, *candidates));
        git_repository_set_index(repo, index.get());
        // Only the candidates' strings are needed from here on.
        file.reset();
    }
    StatusListPtr list = TRY(status_list(repo, candidates ? &*candidates : nullptr));
    size_t count = git_status_list_entrycount(list.get());
    for (size_t i = 0; i < count; ++i) {
        if (auto row = entry_of(*git_status_byindex(list.get(), i)))
            rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace

StagingState staging_state_of(unsigned bits)
{
    if (!(bits & kIndexChange))
        return StagingState::Unstaged;
    return (bits & kWorktreeChange) ? StagingState::PartiallyStaged : StagingState::Staged;
}

ChangeKind change_kind_of(unsigned bits)
{
    if (bits & GIT_STATUS_CONFLICTED)
        return ChangeKind::Conflicted;
    if ((bits & GIT_STATUS_WT_NEW) && !(bits & kIndexChange))
        return ChangeKind::Untracked;
    if (bits & (GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_NEW))
        return ChangeKind::Added;
    if (bits & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED))
        return ChangeKind::Deleted;
    if (bits & (GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED))
        return ChangeKind::Renamed;
    if (bits & (GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_WT_TYPECHANGE))
        return ChangeKind::TypeChanged;
    return ChangeKind::Modified;
}

Result<std::vector<RepoStatusEntry>> list_repo_status(git_repository* repo)
{
    std::vector<RepoStatusEntry> entries = TRY(read_rows(repo));
    std::stable_sort(entries.begin(), entries.end(),
        [](const RepoStatusEntry& a, const RepoStatusEntry& b) { return path_components_less(a.path, b.path); });
    return entries;
}

Result<std::vector<RepoStatusEntry>> list_repo_status(std::string_view repo_path)
{
    RepositoryLease repo = TRY(lease_worktree_repository(repo_path));
    return list_repo_status(repo.get());
}

} // namespace git::status
