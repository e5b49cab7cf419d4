#pragma once

// Branches and HEAD: listing, creating, deleting and switching branches, resolving a
// typed name, detached checkouts, and the small questions the pages ask about HEAD.
// Network-facing operations of the same module are in "git/remote.h".

#include "git/libgit2.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git::branch {

// A local branch by short name ("feature/x"), or a remote-tracking one with its remote
// first ("origin/feature/x").
struct BranchRef {
    std::string name;
    bool is_remote = false;
    bool operator==(const BranchRef&) const = default;
};

struct BranchStatus {
    std::string branch; // "HEAD" when detached
    size_t ahead = 0;
    size_t behind = 0;
    bool has_upstream = false;
    bool operator==(const BranchStatus&) const = default;
};

// Local branches first, then remote-tracking ones, each newest tip first; remote
// "…/HEAD" aliases are left out.
Result<std::vector<BranchRef>> list_branches(std::string_view repo_path);

// A new local branch at HEAD's commit (HEAD stays); an existing name is an error.
Result<void> create_branch(std::string_view repo_path, std::string_view name);
Result<void> create_branch_from(std::string_view repo_path, std::string_view name, const BranchRef& source);

// Deletes a local branch (not the current one), or a branch on its server and then its
// remote-tracking ref. A deletion the server refuses is a failure and keeps the ref.
Result<void> delete_branch(std::string_view repo_path, const BranchRef& branch);

// Checks the branch out without overwriting local changes and points HEAD at it. A
// remote-tracking target switches to (and if needed creates) the local branch of the same
// name with the remote-tracking branch as its upstream.
Result<void> switch_branch(std::string_view repo_path, const BranchRef& target);

// Switches to the local branch `name`, or, after fetching, to a remote-tracking one.
Result<void> switch_to_branch_name(std::string_view repo_path, std::string_view name);

// A remote-tracking branch for `name` (preferring the upstream's remote, then origin),
// or a local branch, or none.
Result<std::optional<BranchRef>> resolve_branch_ref(std::string_view repo_path, std::string_view name);
Result<std::optional<std::string>> resolve_remote_branch_name(git_repository* repo, std::string_view name);

// Detaches HEAD at a commit id, tag or revision expression; branches are refused.
Result<void> checkout_detached_target(std::string_view repo_path, std::string_view target);

// The smallest tag on HEAD's commit, else its 7-digit abbreviated id.
Result<std::string> detached_head_label(std::string_view repo_path);

Result<BranchStatus> current_branch_status(std::string_view repo_path);
Result<BranchStatus> current_branch_status(git_repository* repo);

// HEAD's commit id, or none when HEAD does not resolve.
Result<std::optional<std::string>> current_head_sha(std::string_view repo_path);
Result<std::optional<std::string>> current_head_sha(git_repository* repo);

// Whether the current branch has commits that neither its upstream nor (without one) any
// remote-tracking branch contains.
Result<bool> branch_has_unpublished_commits(std::string_view repo_path);
Result<bool> branch_has_unpublished_commits(git_repository* repo);

} // namespace git::branch
