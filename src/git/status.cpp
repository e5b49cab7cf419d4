#include "git/status.h"

#include "git/libgit2.h"
#include "git/path_order.h"
#include "git/repository.h"

#include <algorithm>

#include <sys/stat.h>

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

bool index_locked(git_repository* repo)
{
    struct stat info;
    return ::stat(join_path(git_repository_path(repo), "index.lock").c_str(), &info) == 0;
}

Result<StatusListPtr> status_list(git_repository* repo, bool refresh_index)
{
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS
        | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    if (refresh_index)
        options.flags |= GIT_STATUS_OPT_UPDATE_INDEX;
    return take(git_status_list_new, repo, &options);
}

// Stale stat data makes every read re-hash the files concerned (seconds on a large tree),
// so the index is refreshed when nobody else holds it: libgit2 writes it only when some
// entry's stat data changed, and never waits for index.lock. If the lock appears
// meanwhile (or the index cannot be written at all), the read is repeated without the
// refresh, so a status poll never fails or blocks because of the user's own git command.
Result<StatusListPtr> read_status_list(git_repository* repo)
{
    if (!index_locked(repo)) {
        auto refreshed = status_list(repo, true);
        if (refreshed)
            return refreshed;
    }
    return status_list(repo, false);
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

Result<std::vector<RepoStatusEntry>> list_repo_status(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    StatusListPtr list = TRY(read_status_list(repo.get()));
    std::vector<RepoStatusEntry> entries;
    size_t count = git_status_list_entrycount(list.get());
    for (size_t i = 0; i < count; ++i) {
        if (auto entry = entry_of(*git_status_byindex(list.get(), i)))
            entries.push_back(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const RepoStatusEntry& a, const RepoStatusEntry& b) { return path_components_less(a.path, b.path); });
    return entries;
}

} // namespace git::status
