#pragma once

// The versions a file is compared against (HEAD and index), loaded per repository, with
// a shared operation counter by which the editor recognises background results that a
// later change of the repository made stale; and a search of HEAD file contents.

#include "platform/base/error.h"

#include <git2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace git::store {

// A file's HEAD and index versions, decoded as UTF-8 with replacement; each absent when
// that version does not exist.
struct GitFileBases {
    std::optional<std::string> head;
    std::optional<std::string> index;
    bool operator==(const GitFileBases&) const = default;
};

// The same two versions as raw bytes.
struct GitBinaryBases {
    std::optional<std::string> head;
    std::optional<std::string> index;
    bool operator==(const GitBinaryBases&) const = default;
};

// A repository's handle for the editor. Copies share one operation counter, which only
// its holders increment; it is read without locks from any thread.
class GitStore {
public:
    explicit GitStore(std::string repo_root)
        : repo_root_(std::move(repo_root))
        , op_counter_(std::make_shared<std::atomic<uint64_t>>(0))
    {
    }

    const std::string& repo_root() const { return repo_root_; }

    // The counter's current value.
    uint64_t op_id() const { return op_counter_->load(); }
    // The shared counter, for holders that record a change of the repository.
    std::atomic<uint64_t>& op_counter() const { return *op_counter_; }

    // HEAD and index versions of the relative `path`. A repository without commits has
    // no HEAD version; an unloadable blob is an error. Opens its own repository handle,
    // so loads may run in parallel.
    Result<GitFileBases> load_bases(std::string_view path) const;
    Result<GitBinaryBases> load_binary_bases(std::string_view path) const;

private:
    std::string repo_root_;
    std::shared_ptr<std::atomic<uint64_t>> op_counter_;
};

// The decoded blob at the relative `path` (any depth) of `tree`; absent when the tree has
// no entry there; an error when the blob cannot be loaded.
Result<std::optional<std::string>> read_tree_content(git_repository* repo, git_tree* tree, std::string_view path);

// The listed relative paths whose HEAD version contains `query`, compared after full
// Unicode lower-casing of both. Paths not in HEAD are skipped; an unborn HEAD gives an
// empty set; an empty query matches every listed path present in HEAD.
Result<std::unordered_set<std::string>> search_repo_head_contents(
    std::string_view repo_path, const std::vector<std::string>& paths, std::string_view query);

} // namespace git::store
