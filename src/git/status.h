#pragma once

// The changed files of a repository with their kind and staging state.

#include "platform/base/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct git_repository;

namespace git::status {

enum class StagingState : uint8_t {
    Staged = 0, // an index change and no working-tree change
    Unstaged = 1, // no index change
    PartiallyStaged = 2, // changes in both
};

enum class ChangeKind : uint8_t {
    Added = 0,
    Modified = 1,
    Deleted = 2,
    Renamed = 3,
    TypeChanged = 4,
    Untracked = 5,
    Conflicted = 6,
};

struct RepoStatusEntry {
    std::string path; // relative to the repository root; bytes as git stores them, not always UTF-8
    std::optional<std::string> old_path; // only for a rename whose paths differ; bytes likewise
    StagingState staging = StagingState::Unstaged;
    ChangeKind kind = ChangeKind::Modified;
    bool operator==(const RepoStatusEntry&) const = default;
};

// Staging state and kind from libgit2 status bits.
StagingState staging_state_of(unsigned status_bits);
ChangeKind change_kind_of(unsigned status_bits);

// Changed, untracked (file by file) and conflicted files, renames detected both between
// HEAD and index and between index and working tree, ignored files left out; sorted by
// path component by component. Only reads: the index is never written and index.lock
// never taken, so it can be polled while the user's own git commands run. Files whose
// stat data is stale in the index are read again on every call until some git command
// refreshes it.
Result<std::vector<RepoStatusEntry>> list_repo_status(std::string_view repo_path);
// The same, through a repository the caller holds open.
Result<std::vector<RepoStatusEntry>> list_repo_status(git_repository* repo);

} // namespace git::status
