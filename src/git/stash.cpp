/*
 * Reads stash state through libgit2, while creating, applying and popping start the git program
 * and judge the run by its exit. Applying and popping share one path, which compares the
 * conflicted paths in the index before and after a failed run to tell a stash that landed with
 * conflicts from one git refused. Nothing is kept between calls: overloads taking a path open the
 * repository for that call, and those taking a pointer borrow the caller's.
 */
#include "git/stash.h"

#include "git/git_program.h"
#include "git/libgit2.h"
#include "git/repository.h"
#include "git/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace git::branch {
namespace {

// Called by git_stash_foreach once per stash, with the vector from list_stashes as payload.
// Returning 0 keeps the iteration going; any other value would end it early. A null message
// becomes an empty string.
int collect_stash(size_t index, const char* message, const git_oid* id, void* payload)
{
    auto& entries = *static_cast<std::vector<StashEntry>*>(payload);
    entries.push_back({ static_cast<unsigned>(index), message ? message : "", oid_text(*id) });
    return 0;
}

// The paths that have conflict entries in the repository's index now.
Result<std::set<std::string>> conflicted_paths(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    IndexPtr index = TRY(repository_index(repo.get()));
    std::set<std::string> paths;
    for (size_t i = 0; i < git_index_entrycount(index.get()); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index.get(), i);
        // Stage 0 is a normal entry; 1 to 3 are the sides of a conflict. One path may have several
        // such entries, and the set keeps it once.
        if (GIT_INDEX_ENTRY_STAGE(entry) > 0)
            paths.insert(entry->path);
    }
    return paths;
}

Result<void> apply_or_pop(std::string_view repo_path, unsigned index, std::string_view verb)
{
    // Must be read before git runs, since afterwards old conflicts can't be told from new ones.
    std::set<std::string> conflicts_before = TRY(conflicted_paths(repo_path));
    // Doubled braces are literal ones in fmt, so index 2 gives "stash@{2}".
    std::vector<std::string> args { "stash", std::string(verb), fmt::format("stash@{{{}}}", index) };
    CommandOutput output
        = TRY_CONTEXT(run_git(repo_path, args), fmt::format("run git stash {} at index {}", verb, index));
    if (output.success())
        return {};
    // Conflicts the run left stay in the working tree for the user to resolve. Git
    // refuses to apply onto unresolved conflicts and leaves them as they were, so only
    // new ones mean the stash was applied.
    std::set<std::string> conflicts_after = TRY(conflicted_paths(repo_path));
    // True when a path is conflicted now that was not before; std::includes relies on both sets
    // being sorted. With {} before and {a.txt} after, the run counts as a success; with {a.txt}
    // both times, it falls through to the failure.
    if (!std::includes(
            conflicts_before.begin(), conflicts_before.end(), conflicts_after.begin(), conflicts_after.end()))
        return {};
    return platform::fail(fmt::format("git stash {} failed: {}", verb, output_text(output.stderr_bytes)));
}

} // namespace

Result<std::vector<StashEntry>> list_stashes(git_repository* repo)
{
    std::vector<StashEntry> entries;
    TRY_CONTEXT(check(git_stash_foreach(repo, collect_stash, &entries)), "list stash entries");
    return entries;
}

Result<std::vector<StashEntry>> list_stashes(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return list_stashes(repo.get());
}

// Later stashes move down by one after a drop, so indexes from an earlier list_stashes no longer
// fit.
Result<void> drop_stash(std::string_view repo_path, unsigned index)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    TRY_CONTEXT(check(git_stash_drop(repo.get(), index)), fmt::format("drop stash at index {}", index));
    return {};
}

Result<void> create_stash(std::string_view repo_path, bool include_untracked, const std::optional<std::string>& message)
{
    std::vector<std::string> args { "stash", "push" };
    if (include_untracked)
        args.push_back("--include-untracked");
    // Without "-m" git writes its own default message, so an absent message and a blank one end up
    // the same.
    if (message) {
        std::string_view trimmed = trim_unicode(*message);
        if (!trimmed.empty()) {
            args.push_back("-m");
            args.emplace_back(trimmed);
        }
    }
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, args), "run git stash push");
    if (!output.success())
        return platform::fail("git stash push failed: " + output_text(output.stderr_bytes));
    return {};
}

Result<void> apply_stash(std::string_view repo_path, unsigned index)
{
    return apply_or_pop(repo_path, index, "apply");
}

Result<void> pop_stash(std::string_view repo_path, unsigned index)
{
    return apply_or_pop(repo_path, index, "pop");
}

Result<std::string> default_stash_message(git_repository* repo)
{
    ReferencePtr head = TRY_CONTEXT(take(git_repository_head, repo), "read HEAD reference");

    // Stays "HEAD" unless the reference is a local branch, as when HEAD is detached.
    std::string branch = "HEAD";
    if (git_reference_is_branch(head.get()))
        branch = git_reference_shorthand(head.get());

    CommitPtr commit = object_as<git_commit>(
        TRY_CONTEXT(take(git_reference_peel, head.get(), GIT_OBJECT_COMMIT), "read HEAD commit"));

    // Always seven digits, even where git would lengthen the id to keep it unique.
    std::string short_id = oid_text(*git_commit_id(commit.get())).substr(0, 7);
    // Copied into a string within this statement, so the trimmed view never outlives the value it
    // was cut from.
    std::string trimmed(trim_unicode(readable_summary(commit.get()).value_or("")));
    if (trimmed.empty())
        trimmed = "WIP";
    return fmt::format("WIP on {}: {} {}", branch, short_id, trimmed);
}

Result<std::string> default_stash_message(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return default_stash_message(repo.get());
}

} // namespace git::branch
