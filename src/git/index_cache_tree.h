#pragma once

// The cache tree git keeps in the index file (its "TREE" extension): for each folder,
// how many index entries lie below it and, while still valid, the id of the tree object
// those entries make. A status uses it to skip folders whose tree equals HEAD's.

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

struct CacheTreeNode {
    std::string name; // one path component; empty for the root
    int64_t entry_count = -1; // index entries below; negative while not valid
    git_oid id {}; // the folder's tree, when valid
    std::vector<CacheTreeNode> children; // sorted by name

    bool valid() const { return entry_count >= 0; }
    const CacheTreeNode* child(std::string_view child_name) const;
};

// The cache tree of a whole index file's bytes. None when the file has no cache tree,
// is not an index of version 2, 3 or 4 with SHA-1 ids, holds another number of entries
// than `expected_entries` (when given), or breaks the format anywhere: another program
// may be writing it, so every length is checked and the nesting is bounded.
std::optional<CacheTreeNode> parse_index_cache_tree(
    std::string_view file, std::optional<size_t> expected_entries = std::nullopt);

// The cache tree of the index file at `path`, read in pieces so that memory stays small
// whatever the index's size; none as above, and when the file's checksum is not
// `expected_checksum` (it changed since the caller read its entries) or its entry count
// is not `expected_entries`.
std::optional<CacheTreeNode> read_index_cache_tree(
    const std::string& path, const git_oid& expected_checksum, size_t expected_entries);

} // namespace git
