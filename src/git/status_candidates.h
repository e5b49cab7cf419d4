#pragma once

// The few paths a status of a large working tree has to look at, found in parallel from
// the index file itself: libgit2's own status loads a copy of every index entry and
// compares every file on one thread.

#include "git/index_file.h"

#include <git2.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace git::status {

struct StatusCandidates {
    // Sorted, without duplicates: entries whose file's stat data no longer matches (or
    // that are racily clean, conflicted, submodules or flagged), entries that differ from
    // HEAD's tree, names in tracked folders the index does not hold, and tracked folders
    // that are no longer folders.
    std::vector<std::string> paths;
    // Positions of the index entries at or below those paths, and of the attribute and
    // submodule files: all a status of `paths` reads from the index. Ascending.
    std::vector<size_t> entries;
    // Positions of entries whose stat data matches but cannot prove the file unchanged.
    std::vector<size_t> racily_clean;
    // Whether any path differs between HEAD and the index.
    bool staged = false;
};

// The candidates of `index`, the repository's index file as read at `index_time` (its
// modification time). A status limited to these paths and entries lists exactly the
// rows of a full one. None when that cannot be promised cheaply (no working tree, a
// case-insensitive repository, a tracked folder that cannot be read, a name libgit2
// would read as a pattern): the caller then runs the full status. Only reads.
std::optional<StatusCandidates> find_status_candidates(
    git_repository* repo, const IndexFile& index, const struct timespec& index_time);

} // namespace git::status
