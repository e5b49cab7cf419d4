#pragma once

// Stashes: listed and dropped through libgit2, created, applied and popped through the
// `git` program. A stash is addressed by its index, 0 being the most recent.

#include "platform/base/error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct git_repository;

namespace git::branch {

struct StashEntry {
    unsigned index = 0;
    std::string message;
    std::string id; // 40 lower-case hex digits
    bool operator==(const StashEntry&) const = default;
};

// Every stash, most recent first. Error context "list stash entries".
Result<std::vector<StashEntry>> list_stashes(std::string_view repo_path);
Result<std::vector<StashEntry>> list_stashes(git_repository* repo);

// Error context "drop stash at index N".
Result<void> drop_stash(std::string_view repo_path, unsigned index);

// `git stash push`, with "--include-untracked" when asked and "-m <trimmed message>" when
// the message is not blank. Errors: context "run git stash push" when git cannot start,
// "git stash push failed: <stderr>" on a failing exit.
Result<void> create_stash(
    std::string_view repo_path, bool include_untracked, const std::optional<std::string>& message);

// `git stash apply|pop stash@{N}`. A run that stops with conflicts succeeds and leaves
// them in the working tree; that is judged by the index holding conflicts it did not
// hold before (git refuses to apply onto unresolved ones), not by git's wording. Errors: context "run git stash apply
// at index N" when git cannot start, "git stash apply failed: <stderr>" otherwise ("pop" likewise).
Result<void> apply_stash(std::string_view repo_path, unsigned index);
Result<void> pop_stash(std::string_view repo_path, unsigned index);

// "WIP on <branch>: <short id> <summary>"; the branch is "HEAD" when detached, the
// summary "WIP" when the commit has none that reads as UTF-8. Errors: context "read HEAD reference",
// "read HEAD commit".
Result<std::string> default_stash_message(std::string_view repo_path);
Result<std::string> default_stash_message(git_repository* repo);

} // namespace git::branch
