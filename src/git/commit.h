#pragma once

// Recording the staged changes as a commit, rewriting or taking back the last commit,
// and publishing the current branch to its remote.

#include "git/libgit2.h"

#include <optional>
#include <string>
#include <string_view>

namespace git::commit {

struct HeadCommitStatus {
    bool has_commit = false; // HEAD resolves to a commit
    bool has_parent = false; // that commit has at least one parent
    bool operator==(const HeadCommitStatus&) const = default;
};

// Where a push goes.
struct UpstreamInfo {
    std::string remote;
    std::string remote_branch;
    std::string local_branch;
    bool operator==(const UpstreamInfo&) const = default;
};

// The identity from `user.name`/`user.email` with the current time. Error: "git user
// identity is not configured (set user.name and user.email)" over libgit2's message.
Result<SignaturePtr> repo_signature(git_repository* repo);

// Commits the index with `message` trimmed. During a merge the `git` program makes the
// commit, so the merge's parents and state are finished the usual way. Errors: "commit
// message is empty" (checked before opening), "merge has conflicts", "commit failed: …".
Result<void> commit_changes(std::string_view repo_path, std::string_view message);

// Replaces HEAD's commit with one of the index tree and the current identity; a missing
// or blank message keeps the old one. Error "read HEAD commit" without a HEAD commit.
Result<void> amend_commit(std::string_view repo_path, std::optional<std::string_view> message);

// Moves HEAD back to its first parent, leaving the undone changes staged, and only if
// HEAD still points where it was read. Errors "read HEAD commit", "HEAD has no parent",
// "cannot undo the last commit in the middle of a merge", "HEAD moved since the commit
// was read; nothing was undone".
Result<void> undo_last_commit(std::string_view repo_path);

// The step of `undo_last_commit` after HEAD was read: moves HEAD from `commit_id` (40 hex
// digits) to its first parent, only while HEAD still points at `commit_id`.
Result<void> undo_commit(std::string_view repo_path, std::string_view commit_id);

// Whether HEAD has a commit and that commit a parent; an unborn HEAD is no error.
Result<HeadCommitStatus> head_commit_status(std::string_view repo_path);
Result<HeadCommitStatus> head_commit_status(git_repository* repo);

// Pushes the current branch to its upstream, or publishes it to "origin" (or the only
// remote) and sets the upstream. With `force` the remote branch is overwritten only if it
// is still where the local remote-tracking branch says (a lease). A ref the server refuses
// is a failure naming it.
Result<void> push(std::string_view repo_path, bool force);

} // namespace git::commit
