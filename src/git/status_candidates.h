#pragma once

// The few paths a status of a large working tree has to look at, found in parallel and
// without reading any file: libgit2's own status compares every file on one thread.

#include <git2.h>

#include <optional>
#include <string>
#include <vector>

namespace git::status {

struct StatusCandidates {
    // Sorted, without duplicates: index entries whose file's stat data no longer matches
    // (or that are racily clean, conflicted, submodules or flagged), entries that differ
    // from HEAD's tree, and names in tracked folders that the index does not hold.
    std::vector<std::string> paths;
    // Whether any of them differs between HEAD and the index.
    bool staged = false;
};

// The candidates of `index` (the repository's own, just read). A status limited to
// these paths lists exactly the rows of a full one. None when that cannot be promised
// cheaply (no working tree, a case-insensitive index, a tracked folder that cannot be
// read, a name libgit2 would read as a pattern): the caller then runs the full status.
// Reads only: the index is never written and its lock never taken.
std::optional<StatusCandidates> find_status_candidates(git_repository* repo, git_index* index);

} // namespace git::status
