#pragma once

// A git index file read as it is on disk, for a status that must not pay for libgit2's
// copy of every entry: the entries stay in one buffer and are decoded when asked for,
// beside the cache tree git keeps in the file (its "TREE" extension): for each folder,
// how many entries lie below it and, while still valid, the id of the tree they make.

#include "git/metadata_file.h"

#include <git2.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// Larger index files are left to libgit2.
inline constexpr size_t kMaxIndexFileBytes = size_t { 512 } << 20;

struct CacheTreeNode {
    std::string name; // one path component; empty for the root
    int64_t entry_count = -1; // index entries below; negative while not valid
    git_oid id {}; // the folder's tree, when valid
    std::vector<CacheTreeNode> children; // sorted by name

    bool valid() const { return entry_count >= 0; }
    const CacheTreeNode* child(std::string_view child_name) const;
};

class IndexFile {
public:
    // The index file at `path`. None when it is missing, larger than `max_bytes`, or not
    // one this reader fully understands (see `parse`).
    static std::optional<IndexFile> read(const std::string& path, size_t max_bytes = kMaxIndexFileBytes);

    // An index file's bytes. None unless it is an index of version 2, 3 or 4 with SHA-1
    // ids, its entries are sorted and every length in it holds, and it has no extension
    // a reader must understand (a split or sparse index). Another program may be writing
    // the file, so everything is checked and nesting is bounded; the checksum is not.
    static std::optional<IndexFile> parse(std::string bytes);

    size_t size() const { return records_.size(); }
    // Stat data, mode, id, flags and path of entry `i`; the path points into this object.
    git_index_entry entry(size_t i) const;
    std::string_view path(size_t i) const;
    // The first position whose path is not ordered before `path`.
    size_t lower_bound(std::string_view path) const;
    bool contains(std::string_view path) const;
    // The file's cache tree, when it has one.
    const std::optional<CacheTreeNode>& cache_tree() const { return cache_tree_; }
    // When the file read was last modified (zero for parsed bytes).
    const struct timespec& modified() const { return modified_; }

private:
    struct Record {
        uint32_t fixed; // offset of the stat data in `bytes_`
        uint32_t path; // offset of the NUL-terminated path in `bytes_` or `paths_`
        uint32_t path_length;
    };

    IndexFile() = default;
    static std::optional<IndexFile> parse_bytes(FileBytes bytes);
    std::string_view path_at(const Record& record) const;
    const char* path_base() const { return version_ == 4 ? paths_.data() : bytes_.data(); }

    FileBytes bytes_;
    std::string paths_; // version 4 stores paths prefix-compressed; they are spelled out here
    std::vector<Record> records_;
    uint32_t version_ = 2;
    std::optional<CacheTreeNode> cache_tree_;
    struct timespec modified_ { };
};

} // namespace git
