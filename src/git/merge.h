#pragma once

// Combining histories: merging a branch into the current one, rebasing the current branch
// onto another (and continuing, skipping or aborting, also a rebase the `git` program
// began), aborting a merge and cherry-picking. Conflicts are not resolved here: an
// operation that meets them stops with a short message and leaves the repository in its
// merging, rebasing or cherry-picking state for the user.

#include "git/branch.h"
#include "platform/base/error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git::branch {

// Up to date: nothing. Fast-forward when possible (reflog "Fast-Forward"; local changes
// in the way fail it and nothing moves). Otherwise a merge commit "Merge branch '<name>'";
// conflicts fail with "merge has conflicts" and stay.
Result<void> merge_branch(std::string_view repo_path, const BranchRef& branch);

// As `git merge --abort`: the merge's changes go, uncommitted changes to files the merge
// did not touch stay. Without a merge in progress, nothing happens.
Result<void> abort_merge(std::string_view repo_path);

Result<bool> is_merge_in_progress(std::string_view repo_path);
Result<bool> is_rebase_in_progress(std::string_view repo_path);
// The same two, through a repository the caller holds open.
bool is_merge_in_progress(git_repository* repo);
bool is_rebase_in_progress(git_repository* repo);
// Both from one look at the repository's state files.
struct WorkInProgress {
    bool merge = false;
    bool rebase = false;
};
WorkInProgress work_in_progress(git_repository* repo);

// Replays the current branch onto `onto`. Conflicts stop with "rebase has conflicts",
// leaving the rebase in progress; other failures abort it first.
Result<void> rebase_branch(std::string_view repo_path, const BranchRef& onto);

// Continue (committing the resolved step), skip (discarding the step) or abort the rebase
// in progress; nothing when there is none. A rebase libgit2 cannot open goes to
// `git rebase --continue|--skip|--abort`.
Result<void> continue_rebase(std::string_view repo_path);
Result<void> skip_rebase(std::string_view repo_path);
Result<void> abort_rebase(std::string_view repo_path);

// The summary of the commit the rebase is applying, or none (also when its message
// does not read as UTF-8).
Result<std::optional<std::string>> current_rebase_commit_message(std::string_view repo_path);
Result<std::optional<std::string>> current_rebase_commit_message(git_repository* repo);

// Picks each revision in order onto HEAD as a commit by the configured user; earlier picks
// stay when a later one fails. Conflicts fail with "cherry-pick has conflicts for <entry>".
Result<void> cherry_pick_commits(std::string_view repo_path, const std::vector<std::string>& revisions);

} // namespace git::branch
