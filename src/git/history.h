#pragma once

// The commits reachable from HEAD with their branch labels, a cheap value that tells
// whether that list must be reloaded, and the files and patches of one commit.

#include "git/libgit2.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace git::history {

struct HistoryCommitNode {
    std::string id;
    std::string short_id;
    std::string summary;
    std::string author;
    std::vector<std::string> parent_ids;
    std::vector<std::string> labels; // sorted by bytes, no duplicates
    bool operator==(const HistoryCommitNode&) const = default;
};

struct HistoryRevision {
    std::vector<std::string> labels;
    std::optional<std::string> head_id;
    std::optional<std::string> head_label;
    bool operator==(const HistoryRevision&) const = default;
};

enum class CommitChangeStatus : uint8_t { Added, Deleted, Modified, Renamed, Copied, Typechange, Conflicted };

struct CommitChangedFile {
    std::string path;
    std::optional<std::string> old_path;
    CommitChangeStatus status = CommitChangeStatus::Modified;
    bool operator==(const CommitChangedFile&) const = default;
};

struct CommitFileDiff {
    CommitChangedFile file;
    std::string patch;
    std::string content_text;
    std::optional<std::string> binary_content;
    bool operator==(const CommitFileDiff&) const = default;
};

using LabelMap = std::map<std::string, std::vector<std::string>>;

// At most `limit` commits from HEAD, children before parents, in the order of
// `git rev-list --topo-order` whatever the commit times say; a larger limit continues the
// same order. With git's commit-graph beside the objects, about `limit` commits are read
// however long the history is (commits made since the graph was written are all read);
// without one, or with one that cannot be trusted, the whole history is read, as git
// itself does. A limit of 0 or an unborn HEAD gives an empty list.
Result<std::vector<HistoryCommitNode>> list_commit_history(std::string_view repo_path, unsigned limit);

// Branch labels and HEAD; equal values mean the history needs no reload.
Result<HistoryRevision> current_history_revision(std::string_view repo_path);
Result<HistoryRevision> current_history_revision(git_repository* repo);

// The files `commit_id` changed against its first parent, renames and copies detected.
Result<std::vector<CommitChangedFile>> list_commit_changed_files(
    std::string_view repo_path, std::string_view commit_id);

// The patch and content of `file_path` (slashes or backslashes) in `commit_id`.
Result<CommitFileDiff> load_commit_file_diff(
    std::string_view repo_path, std::string_view commit_id, std::string_view file_path);

// HEAD's commit id and its label ("HEAD -> main", or "HEAD" when detached), or none.
std::optional<std::pair<git_oid, std::string>> head_target(git_repository* repo);

// Commit id text to the names of the branches pointing at it.
Result<LabelMap> refs_by_oid(git_repository* repo);

void insert_ref_label(LabelMap& map, const std::string& id, std::string label);

std::optional<CommitChangedFile> commit_changed_file_from_delta(const git_diff_delta& delta);

// Lossy UTF-8 with backslashes turned into slashes.
std::string normalize_path(std::string_view path);

} // namespace git::history
