#pragma once

// Interactive rebase: the commits a target puts in play, and running the user's plan for
// them through `git rebase -i` with a generated todo file, so git takes the plan without
// opening an editor.

#include "git/branch.h"
#include "git/libgit2.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace git::interactive_rebase {

using branch::BranchRef;

// Replay the current branch's own commits onto the branch.
struct OntoBranch {
    BranchRef branch;
    bool operator==(const OntoBranch&) const = default;
};
// Rewrite the same commits in place on the merge base of HEAD and the branch.
struct EditBranchCommits {
    BranchRef branch;
    bool operator==(const EditBranchCommits&) const = default;
};
// The last `count` commits on HEAD's first-parent line (at least 2).
struct LastCommits {
    uint64_t count = 0;
    bool operator==(const LastCommits&) const = default;
};
using InteractiveRebaseTarget = std::variant<OntoBranch, EditBranchCommits, LastCommits>;

struct InteractiveRebaseCommit {
    std::string id; // 40 hex digits
    std::string short_id; // first 7
    std::string summary; // one line; "No commit message" when none reads as UTF-8
    bool operator==(const InteractiveRebaseCommit&) const = default;
};

enum class InteractiveRebaseAction { Pick, Squash, Fixup, Drop };

struct InteractiveRebaseTodoEntry {
    std::string id;
    InteractiveRebaseAction action = InteractiveRebaseAction::Pick;
    bool operator==(const InteractiveRebaseTodoEntry&) const = default;
};

// The commits the target puts in play, oldest first, HEAD last. Fails on a range holding
// a merge commit and on `LastCommits` below 2 or beyond the history.
Result<std::vector<InteractiveRebaseCommit>> list_interactive_rebase_commits(
    std::string_view repo_path, const InteractiveRebaseTarget& target);

// Checks the plan against a fresh listing (every commit exactly once, not all dropped,
// the first kept one picked), then runs `git rebase -i` with the plan. On a stop (such as
// a conflict) the rebase state stays for continue, skip or abort. The todo file and its
// editor script live in a private temporary folder that is always removed.
Result<void> start_interactive_rebase(std::string_view repo_path, const InteractiveRebaseTarget& target,
    const std::vector<InteractiveRebaseTodoEntry>& plan);

// The commit the branch's full reference points at. Error "resolve branch <quoted name>".
Result<git_oid> resolve_branch_oid(git_repository* repo, const BranchRef& branch);

// The id of the merge base of HEAD's commit and the branch.
Result<std::string> resolve_merge_base(std::string_view repo_path, const BranchRef& branch);

// What `git rebase -i` is given as its upstream: the branch's full reference name (never a
// short name git could resolve to something else), or "HEAD~n".
std::string target_command_arg(const InteractiveRebaseTarget& target);

// The todo file's text: "<word> <id> <summary>\n" per entry, summaries taken from `commits`.
std::string todo_text(
    const std::vector<InteractiveRebaseTodoEntry>& plan, const std::vector<InteractiveRebaseCommit>& commits);

// A two-line shell script copying the todo file over the file git passes as "$1".
std::string editor_script(std::string_view todo_path);

// `text` in single quotes for the shell, inner single quotes as '"'"'.
std::string shell_single_quote(std::string_view text);

} // namespace git::interactive_rebase
