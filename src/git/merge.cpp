/*
 * Merges, rebases and cherry-picks through libgit2, and runs the git program to abort a merge or
 * to drive a rebase that libgit2 cannot open. merge_branch lets libgit2's analysis choose between
 * doing nothing, fast_forward and merge_commit. Starting, continuing and skipping a rebase differ
 * in how they treat the current step, then share run_steps_and_finish. Nothing is remembered
 * between calls: an operation in progress lives in the repository's state files and index, so a
 * conflict stops one call and a later call picks up from disk. Where a call writes both files and
 * index, it holds the index lock across the two.
 */
#include "git/merge.h"

#include "git/commit.h"
#include "git/git_program.h"
#include "git/index_lock.h"
#include "git/libgit2.h"
#include "git/quote.h"
#include "git/repository.h"
#include "git/text.h"

#include <fmt/format.h>

namespace git::branch {
namespace {

using commit::repo_signature;

// A conflict is an outcome here and not an error, because callers leave the rebase open for the
// one and abort it for the other. AlreadyApplied lets the loop go on just as Committed does.
enum class StepOutcome { Committed, AlreadyApplied, Conflicted };

// Builds the full name that git_reference_name_to_id needs, since that call does not search the
// ref namespaces: { "other", false } gives refs/heads/other, and a remote origin/main gives
// refs/remotes/origin/main.
std::string full_reference_name(const BranchRef& branch)
{
    return (branch.is_remote ? "refs/remotes/" : "refs/heads/") + branch.name;
}

bool repo_has_conflicts(git_repository* repo)
{
    // An index that cannot be opened counts as having no conflicts.
    IndexPtr index = take_or_null(git_repository_index, repo);
    return index && git_index_has_conflicts(index.get()) != 0;
}

// libgit2 has several codes for a step stopped by conflicting content or files. Treating them
// alike keeps the rebase open instead of aborting it.
bool is_conflict_code(int code)
{
    return code == GIT_EUNMERGED || code == GIT_ECONFLICT || code == GIT_EMERGECONFLICT;
}

// Fails on a branch without commits, as HEAD then points to nothing. Both steps carry the caller's
// context, so the message starts the same whichever one fails.
Result<CommitPtr> head_commit(git_repository* repo, std::string_view context)
{
    ReferencePtr head = TRY_CONTEXT(take(git_repository_head, repo), std::string(context));
    return object_as<git_commit>(
        TRY_CONTEXT(take(git_reference_peel, head.get(), GIT_OBJECT_COMMIT), std::string(context)));
}

// Looked up by id, the annotated commit does not know its branch name, which is why merge_commit
// has to supply the label for the conflict markers.
Result<AnnotatedCommitPtr> annotated_branch(git_repository* repo, const BranchRef& branch)
{
    git_oid oid;
    TRY_CONTEXT(check(git_reference_name_to_id(&oid, repo, full_reference_name(branch).c_str())),
        "resolve branch " + quote(branch.name));
    return take(git_annotated_commit_lookup, repo, &oid);
}

// Tree writes below take the index lock first, as libgit2's own merge, cherry-pick and
// rebase steps do: one refused because another process holds it writes no file.
Result<void> checkout_head_safely(git_repository* repo)
{
    IndexLock lock = TRY(IndexLock::acquire(repo));
    git_checkout_options options = GIT_CHECKOUT_OPTIONS_INIT;
    // Checkout must not write the index itself, since the lock for it is already held here;
    // write_index stores it once the files are in place. If checkout fails, that write is never
    // reached.
    options.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_WRITE_INDEX;
    TRY(check(git_checkout_head(repo, &options)));
    return lock.write_index(repo);
}

Result<int> repository_state(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return git_repository_state(repo.get());
}

// Covers the forms libgit2 tells apart by their state files. The mailbox states, among them the
// ambiguous APPLY_MAILBOX_OR_REBASE, give false.
bool is_rebase_state(int state)
{
    return state == GIT_REPOSITORY_STATE_REBASE || state == GIT_REPOSITORY_STATE_REBASE_INTERACTIVE
        || state == GIT_REPOSITORY_STATE_REBASE_MERGE;
}

// Works in the order files, index, reference. A checkout refused because of a local change
// therefore returns while the branch still names its old commit.
Result<void> fast_forward(git_repository* repo, const git_annotated_commit* theirs)
{
    ReferencePtr head = TRY(take(git_repository_head, repo));
    // git_repository_head follows HEAD to its branch, so this is a name like refs/heads/main, or
    // plain HEAD when detached.
    std::string head_name = git_reference_name(head.get());
    if (!is_valid_utf8(head_name))
        return platform::fail("invalid HEAD");

    CommitPtr target = TRY(take(git_commit_lookup, repo, git_annotated_commit_id(theirs)));
    IndexLock lock = TRY(IndexLock::acquire(repo));
    git_checkout_options options = GIT_CHECKOUT_OPTIONS_INIT;
    options.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_WRITE_INDEX;
    TRY(check(git_checkout_tree(repo, reinterpret_cast<git_object*>(target.get()), &options)));
    TRY(lock.write_index(repo));

    TRY(take(git_reference_set_target, head.get(), git_annotated_commit_id(theirs), "Fast-Forward"));
    // A detached HEAD was itself moved by the line above. On a branch, HEAD is set to the branch
    // name so that it stays attached.
    if (head_name != "HEAD")
        TRY(check(git_repository_set_head(repo, head_name.c_str())));
    return {};
}

// git_merge puts the repository into its merging state and the result into index and files; the
// commit is then built from that index. The state is cleared only at the very end, so a stop on
// conflicts leaves it for the user or for abort_merge.
Result<void> merge_commit(
    git_repository* repo, const BranchRef& branch, git_commit* ours, const git_annotated_commit* theirs)
{
    const git_annotated_commit* heads[] = { theirs };
    git_merge_options merge_options = GIT_MERGE_OPTIONS_INIT;
    git_checkout_options checkout_options = GIT_CHECKOUT_OPTIONS_INIT;
    // Conflict markers name the branches as git's own merge does; left alone, the library
    // names the other side by its commit id, which tells the user nothing.
    checkout_options.our_label = "HEAD";
    checkout_options.their_label = branch.name.c_str();
    TRY(check(git_merge(repo, heads, 1, &merge_options, &checkout_options)));
    // git_merge reports success even when it leaves conflicts behind, so the index has to be
    // asked.
    if (repo_has_conflicts(repo))
        return platform::fail("merge has conflicts");

    TreePtr tree = TRY(index_tree(repo));
    SignaturePtr signature = TRY(repo_signature(repo));
    CommitPtr their_commit = TRY(take(git_commit_lookup, repo, git_annotated_commit_id(theirs)));

    // Our commit comes first: libgit2 requires the first parent to be the present tip of the
    // reference it updates, and first-parent history then follows the current branch.
    const git_commit* parents[] = { ours, their_commit.get() };
    std::string message = "Merge branch '" + branch.name + "'";
    git_oid commit_id;
    TRY(check(git_commit_create(
        &commit_id, repo, "HEAD", signature.get(), signature.get(), nullptr, message.c_str(), tree.get(), 2, parents)));
    // Comes after the commit because it checks out whatever HEAD names, which must by now be the
    // merge.
    TRY(checkout_head_safely(repo));
    // Removes the merge's state files; without this is_merge_in_progress would stay true after a
    // finished merge.
    return check(git_repository_state_cleanup(repo));
}

// Commits the step that git_rebase_next has applied, or that the user has resolved. Conflicts are
// looked for before the commit and again after a failed one.
Result<StepOutcome> commit_rebase_operation(git_rebase* rebase, git_repository* repo, const git_signature* committer)
{
    if (repo_has_conflicts(repo))
        return StepOutcome::Conflicted;
    git_oid id;
    // The null author, encoding and message make libgit2 take them from the original commit; only
    // the committer is new.
    int code = git_rebase_commit(&id, rebase, nullptr, committer, nullptr, nullptr);
    if (code >= 0)
        return StepOutcome::Committed;
    // The step's change is already in the new base, so there is nothing to commit and the rebase
    // can move on.
    if (code == GIT_EAPPLIED)
        return StepOutcome::AlreadyApplied;
    // Captured before further library calls, which could overwrite libgit2's last error.
    Error error = libgit2_error(code);
    if (is_conflict_code(code) || repo_has_conflicts(repo))
        return StepOutcome::Conflicted;
    return std::unexpected(std::move(error));
}

// Applies the remaining steps, then finishes. Conflicts leave the rebase in progress;
// any other failure aborts it first.
Result<void> run_steps_and_finish(git_rebase* rebase, git_repository* repo, const git_signature* signature)
{
    while (true) {
        git_rebase_operation* operation = nullptr;
        int code = git_rebase_next(&operation, rebase);
        // GIT_ITEROVER is itself negative, so it must be tested before the general failure check,
        // or a completed rebase would be aborted.
        if (code == GIT_ITEROVER)
            break;
        if (code < 0) {
            // Saved first, as both the index check and the abort call into libgit2 again.
            Error error = libgit2_error(code);
            if (is_conflict_code(code) || repo_has_conflicts(repo))
                return platform::fail("rebase has conflicts");
            git_rebase_abort(rebase);
            return std::unexpected(std::move(error));
        }
        auto outcome = commit_rebase_operation(rebase, repo, signature);
        if (!outcome) {
            git_rebase_abort(rebase);
            return std::unexpected(std::move(outcome).error());
        }
        // Returns without an abort: releasing the handle does not end the rebase on disk, and
        // continue_rebase, skip_rebase or abort_rebase can open it again.
        if (*outcome == StepOutcome::Conflicted)
            return platform::fail("rebase has conflicts");
    }
    // Moves the branch to the rewritten commits and removes the rebase state; the checkout that
    // follows then works from the final HEAD.
    TRY(check(git_rebase_finish(rebase, signature)));
    return checkout_head_safely(repo);
}

// Puts index and working tree back to HEAD. Not a hard reset: libgit2's also clears the
// repository state, which would end the rebase that is being skipped through.
Result<void> discard_step_changes(git_repository* repo, git_commit* head)
{
    IndexLock lock = TRY(IndexLock::acquire(repo));
    git_checkout_options options = GIT_CHECKOUT_OPTIONS_INIT;
    // Forced, because the conflicted files differ from HEAD and a safe checkout would leave them
    // alone.
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DONT_WRITE_INDEX;
    TRY(check(git_checkout_tree(repo, reinterpret_cast<git_object*>(head), &options)));
    TreePtr tree = TRY(take(git_commit_tree, head));
    IndexPtr index = TRY(repository_index(repo));
    // Replaces all entries with those of the HEAD tree, which also drops the conflict entries.
    // Left in place, they would make the next step look conflicted to repo_has_conflicts.
    TRY(check(git_index_read_tree(index.get(), tree.get())));
    return lock.write_index(repo);
}

// Carries the rebase on through the git program and turns its output into the same conflict
// message that the libgit2 path gives.
Result<void> run_git_rebase_command(std::string_view repo_path, const std::string& flag, std::string_view action)
{
    // The shell's no-op command serves as editor, so git takes messages and the step list as they
    // are instead of waiting for input.
    std::vector<EnvironmentVariable> env { { "GIT_EDITOR", ":" }, { "GIT_SEQUENCE_EDITOR", ":" } };
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, { "rebase", flag }, env), "run git rebase " + flag);
    if (output.success())
        return {};
    std::string details = commit::command_output_details(output);
    std::string lowered = details;
    // Lowers ASCII letters only, independent of locale and without touching the bytes of
    // multi-byte characters.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The exit status does not tell a conflict from another failure, so the text decides:
    // "CONFLICT (content): Merge conflict in c.txt" matches the first word once lowered.
    for (std::string_view word : { "conflict", "could not apply", "resolve all conflicts", "unmerged" })
        if (lowered.find(word) != std::string::npos)
            return platform::fail("rebase has conflicts");
    if (details.empty())
        return platform::fail(std::string(action) + " failed");
    return platform::fail(fmt::format("{} failed: {}", action, details));
}

// Callers that can fall back on git take a failure here as the sign to do so, which is why they
// test the result instead of using TRY.
Result<RebasePtr> open_rebase(git_repository* repo)
{
    git_rebase_options options = GIT_REBASE_OPTIONS_INIT;
    return take(git_rebase_open, repo, &options);
}

// Applies one commit to index and files, then commits the index on top of HEAD. HEAD is read
// afresh each time, so a pick lands on the one before it.
Result<void> cherry_pick_one(git_repository* repo, const std::string& entry)
{
    std::string trimmed(trim_unicode(entry));
    if (trimmed.empty())
        return platform::fail("empty commit hash");
    // Takes revision expressions such as other~1 as well as hashes; the peel below turns an
    // annotated tag into its commit.
    ObjectPtr object
        = TRY_CONTEXT(take(git_revparse_single, repo, trimmed.c_str()), "resolve commit " + quote(trimmed));
    CommitPtr picked = object_as<git_commit>(
        TRY_CONTEXT(take(git_object_peel, object.get(), GIT_OBJECT_COMMIT), "resolve commit " + quote(trimmed)));
    CommitPtr head = TRY(head_commit(repo, "read HEAD commit"));

    // The default options name no mainline parent, so libgit2 refuses to pick a merge commit.
    git_cherrypick_options options = GIT_CHERRYPICK_OPTIONS_INIT;
    TRY_CONTEXT(check(git_cherrypick(repo, picked.get(), &options)), "cherry-pick commit " + quote(trimmed));
    // As with git_merge, success does not rule out conflicts. Returning here skips the state
    // cleanup, so the repository stays in its cherry-picking state.
    if (repo_has_conflicts(repo))
        return platform::fail("cherry-pick has conflicts for " + trimmed);

    TreePtr tree = TRY(index_tree(repo));
    SignaturePtr signature = TRY(repo_signature(repo));

    std::string message;
    if (const char* text = git_commit_message(picked.get()))
        message = trim_unicode(text);
    // Covers a commit without a message and one whose message is only white space.
    if (message.empty())
        message = "cherry-pick";
    const git_commit* parents[] = { head.get() };
    git_oid commit_id;
    TRY_CONTEXT(check(git_commit_create(&commit_id, repo, "HEAD", signature.get(), signature.get(), nullptr,
                    message.c_str(), tree.get(), 1, parents)),
        "create cherry-pick commit for " + quote(trimmed));
    TRY_CONTEXT(check(git_repository_state_cleanup(repo)), "cleanup cherry-pick state");
    return {};
}

} // namespace

Result<void> merge_branch(std::string_view repo_path, const BranchRef& branch)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    CommitPtr ours = TRY(head_commit(repo.get(), "read HEAD commit"));
    AnnotatedCommitPtr theirs = TRY(annotated_branch(repo.get(), branch));

    const git_annotated_commit* heads[] = { theirs.get() };
    git_merge_analysis_t analysis;
    git_merge_preference_t preference;
    TRY(check(git_merge_analysis(&analysis, &preference, repo.get(), heads, 1)));
    // The analysis is a set of flags, and libgit2 sets NORMAL together with FASTFORWARD. Testing
    // NORMAL first would create a merge commit where moving the branch is enough.
    if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE)
        return {};
    if (analysis & GIT_MERGE_ANALYSIS_FASTFORWARD)
        return fast_forward(repo.get(), theirs.get());
    if (analysis & GIT_MERGE_ANALYSIS_NORMAL)
        return merge_commit(repo.get(), branch, ours.get(), theirs.get());
    return platform::fail("unsupported merge analysis");
}

Result<void> abort_merge(std::string_view repo_path)
{
    // git itself fails when there is no merge to abort; here that case is a success.
    if (TRY(repository_state(repo_path)) != GIT_REPOSITORY_STATE_MERGE)
        return {};
    // `git merge --abort` resets only what the merge touched; a hard reset would also
    // throw away the user's unrelated uncommitted work.
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, { "merge", "--abort" }), "reset merge state to HEAD");
    if (!output.success())
        return std::unexpected(Error(commit::command_output_details(output)).context("reset merge state to HEAD"));
    return {};
}

Result<bool> is_merge_in_progress(std::string_view repo_path)
{
    return TRY(repository_state(repo_path)) == GIT_REPOSITORY_STATE_MERGE;
}

bool is_merge_in_progress(git_repository* repo)
{
    return git_repository_state(repo) == GIT_REPOSITORY_STATE_MERGE;
}

Result<bool> is_rebase_in_progress(std::string_view repo_path)
{
    return is_rebase_state(TRY(repository_state(repo_path)));
}

bool is_rebase_in_progress(git_repository* repo)
{
    return is_rebase_state(git_repository_state(repo));
}

// Reads the state once, so the two flags cannot contradict each other: one state value makes at
// most one of them true.
WorkInProgress work_in_progress(git_repository* repo)
{
    int state = git_repository_state(repo);
    return { state == GIT_REPOSITORY_STATE_MERGE, is_rebase_state(state) };
}

Result<void> rebase_branch(std::string_view repo_path, const BranchRef& onto)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    AnnotatedCommitPtr upstream = TRY(annotated_branch(repo.get(), onto));
    // Fetched before git_rebase_init, so a missing user identity fails before a rebase has been
    // started.
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    git_rebase_options options = GIT_REBASE_OPTIONS_INIT;
    // The null branch means the current HEAD, and the null onto means that the steps land on the
    // upstream commit itself.
    RebasePtr rebase = TRY(take(git_rebase_init, repo.get(), nullptr, upstream.get(), nullptr, &options));
    return run_steps_and_finish(rebase.get(), repo.get(), signature.get());
}

Result<void> continue_rebase(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    if (!is_rebase_state(git_repository_state(repo.get())))
        return {};
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    auto rebase = open_rebase(repo.get());
    if (!rebase)
        return run_git_rebase_command(repo_path, "--continue", "continue rebase");
    // The stopped step is committed before the loop starts, since git_rebase_next would move past
    // it. With no current operation, the loop simply begins with the first step.
    if (git_rebase_operation_current(rebase->get()) != GIT_REBASE_NO_OPERATION) {
        auto outcome = commit_rebase_operation(rebase->get(), repo.get(), signature.get());
        if (!outcome) {
            git_rebase_abort(rebase->get());
            return std::unexpected(std::move(outcome).error());
        }
        if (*outcome == StepOutcome::Conflicted)
            return platform::fail("rebase has conflicts");
    }
    return run_steps_and_finish(rebase->get(), repo.get(), signature.get());
}

Result<void> skip_rebase(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    if (!is_rebase_state(git_repository_state(repo.get())))
        return {};
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    auto rebase = open_rebase(repo.get());
    if (!rebase)
        return run_git_rebase_command(repo_path, "--skip", "skip rebase");
    if (git_rebase_operation_current(rebase->get()) != GIT_REBASE_NO_OPERATION) {
        // During a rebase HEAD is the last commit replayed, so going back to it drops just the
        // current step. That step is never committed, and the loop goes on with the one after it.
        CommitPtr head = TRY(head_commit(repo.get(), "read HEAD commit for rebase skip"));
        TRY_CONTEXT(discard_step_changes(repo.get(), head.get()), "reset conflicted rebase state before skip");
    }
    return run_steps_and_finish(rebase->get(), repo.get(), signature.get());
}

Result<void> abort_rebase(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    if (!is_rebase_state(git_repository_state(repo.get())))
        return {};
    auto rebase = open_rebase(repo.get());
    if (!rebase)
        return run_git_rebase_command(repo_path, "--abort", "abort rebase");
    // Puts the branch, index and files back to where they were before the rebase began.
    TRY_CONTEXT(check(git_rebase_abort(rebase->get())), "abort rebase");
    return {};
}

Result<std::optional<std::string>> current_rebase_commit_message(git_repository* repo)
{
    if (!is_rebase_state(git_repository_state(repo)))
        return std::nullopt;
    CommitPtr commit;
    // An interactive rebase run by the git program keeps a state libgit2 cannot open; git
    // names the commit it stopped on in REBASE_HEAD instead.
    if (auto rebase = open_rebase(repo)) {
        size_t current = git_rebase_operation_current(rebase->get());
        if (current == GIT_REBASE_NO_OPERATION)
            return std::nullopt;
        git_rebase_operation* operation = git_rebase_operation_byindex(rebase->get(), current);
        if (!operation)
            return std::nullopt;
        // The operation's id is that of the original commit being replayed, not of a rewritten
        // one.
        commit = take_or_null(git_commit_lookup, repo, &operation->id);
    } else {
        git_oid stopped {};
        // Without REBASE_HEAD the failure to open the rebase is what gets reported, as that is the
        // underlying cause.
        if (git_reference_name_to_id(&stopped, repo, "REBASE_HEAD") != 0)
            return std::unexpected(std::move(rebase).error().context("open in-progress rebase"));
        commit = take_or_null(git_commit_lookup, repo, &stopped);
    }
    if (!commit)
        return std::nullopt;
    std::optional<std::string_view> text = readable_summary(commit.get());
    if (!text)
        return std::nullopt;
    std::string trimmed(trim_unicode(*text));
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

Result<std::optional<std::string>> current_rebase_commit_message(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return current_rebase_commit_message(repo.get());
}

Result<void> cherry_pick_commits(std::string_view repo_path, const std::vector<std::string>& revisions)
{
    if (revisions.empty())
        return platform::fail("no commits provided for cherry-pick");
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    // Stops at the first failure; commits already made for earlier entries are not undone.
    for (const auto& entry : revisions)
        TRY(cherry_pick_one(repo.get(), entry));
    return {};
}

} // namespace git::branch
