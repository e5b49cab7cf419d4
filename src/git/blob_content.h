#pragma once

// Raw file versions out of a tree or the index, shared by the diffs and the file bases.

#include "platform/base/error.h"

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>

namespace git {

// The bytes of the blob at the relative `path` (any depth) of `tree`; absent when the
// tree has no entry there. Error when the blob cannot be loaded.
Result<std::optional<std::string>> read_tree_blob(git_repository* repo, git_tree* tree, std::string_view path);

// The bytes of the stage-0 index entry of `path`; absent without such an entry. Error
// when the blob cannot be loaded.
Result<std::optional<std::string>> read_index_blob(git_repository* repo, git_index* index, std::string_view path);

} // namespace git
