/*
 * Commits the index, rewrites or takes back HEAD's commit, and pushes the current branch. Work
 * goes through libgit2, except that a commit during a merge is handed to the git program. A push
 * first settles its target, from the configured upstream or else a publish remote, then transfers,
 * checks what the server said about the ref, and only then records a new upstream. Helpers return
 * their failures as Result values, which TRY passes on to the caller.
 */
#include "git/commit.h"

#include "git/git_program.h"
#include "git/remote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace git::commit {
namespace {

constexpr std::string_view kNoPublishTarget = "no upstream configured and no publish remote available";

// Turns a missing HEAD commit into a not-found error that carries the caller's context, for
// operations that cannot work without one.
Result<CommitPtr> head_commit_or(git_repository* repo, std::string context)
{
    CommitPtr head = find_head_commit(repo);
    if (!head)
        return std::unexpected(libgit2_error(GIT_ENOTFOUND).context(std::move(context)));
    return head;
}

Result<void> commit_merge(std::string_view repo_path, git_repository* repo, const std::string& message)
{
    IndexPtr index = TRY(repository_index(repo));
    // Checked up front so that unresolved conflicts get a fixed message without starting git.
    if (git_index_has_conflicts(index.get()))
        return platform::fail("merge has conflicts");
    // The shell's ":" does nothing and succeeds, so an editor started by git returns at once
    // instead of waiting for input.
    CommandOutput output = TRY_CONTEXT(
        run_git(repo_path, { "commit", "-m", message }, { { "GIT_EDITOR", ":" } }), "run git commit for merge");
    if (output.success())
        return {};
    std::string details = command_output_details(output);
    // Git can still report a conflict itself; its lowercased output is searched so that both cases
    // end in the same message.
    if (to_lower_unicode(details).find("conflict") != std::string::npos)
        return platform::fail("merge has conflicts");
    if (!details.empty())
        return platform::fail("commit failed: " + details);
    return platform::fail("commit failed");
}

// Returns a null reference, not an error, when HEAD is unborn or detached, and leaves short_name
// untouched then. A name that is not valid UTF-8 becomes "HEAD", which publish_target refuses.
Result<ReferencePtr> current_local_branch(git_repository* repo, std::string& short_name)
{
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head || !git_reference_is_branch(head.get()))
        return ReferencePtr();
    const char* name = git_reference_shorthand(head.get());
    short_name = name && is_valid_utf8(name) ? name : "HEAD";
    return take(git_branch_lookup, repo, short_name.c_str(), GIT_BRANCH_LOCAL);
}

// The configured upstream split into remote and branch, or nothing without one.
Result<std::optional<UpstreamInfo>> configured_upstream(git_repository* repo)
{
    std::string local;
    ReferencePtr branch = TRY(current_local_branch(repo, local));
    if (!branch)
        return std::nullopt;
    ReferencePtr upstream = branch::upstream_reference(repo, local);
    if (!upstream)
        return std::nullopt;
    const char* name = nullptr;
    TRY(check(git_branch_name(&name, upstream.get())));
    if (!name || !*name)
        return std::nullopt;
    std::string_view full(name);
    // Only the first slash separates the remote, so "origin/feature/x" gives "origin" and
    // "feature/x". Without a slash the whole name is taken as the remote and the local branch name
    // serves for both sides.
    size_t slash = full.find('/');
    if (slash == std::string_view::npos)
        return UpstreamInfo { std::string(full), local, local };
    return UpstreamInfo { std::string(full.substr(0, slash)), std::string(full.substr(slash + 1)), local };
}

// "origin" wins even when other remotes exist. Otherwise there must be exactly one remote, as none
// or several leave no clear choice.
Result<std::string> publish_remote(git_repository* repo)
{
    if (branch::remote_exists(repo, "origin"))
        return std::string("origin");
    std::vector<std::string> valid = TRY(branch::list_remote_names(repo));
    if (valid.size() != 1)
        return platform::fail(std::string(kNoPublishTarget));
    return valid.front();
}

// A first push uses the local name on the server too, so "topic" is published as "topic".
Result<UpstreamInfo> publish_target(git_repository* repo)
{
    std::string local;
    ReferencePtr branch = TRY(current_local_branch(repo, local));
    if (!branch || local == "HEAD")
        return platform::fail(std::string(kNoPublishTarget));
    std::string remote = TRY(publish_remote(repo));
    return UpstreamInfo { remote, local, local };
}

// The lease of a forced push: the remote-tracking branch's commit, or zeros when there
// is none (the branch must then not exist on the server).
void set_lease(git_repository* repo, const UpstreamInfo& target, RemoteCallbackState& state)
{
    state.lease_ref = "refs/heads/" + target.remote_branch;
    std::string tracking = "refs/remotes/" + target.remote + "/" + target.remote_branch;
    if (git_reference_name_to_id(&state.lease_oid, repo, tracking.c_str()) < 0)
        state.lease_oid = git_oid {};
}

} // namespace

Result<SignaturePtr> repo_signature(git_repository* repo)
{
    return TRY_CONTEXT(
        take(git_signature_default, repo), "git user identity is not configured (set user.name and user.email)");
}

Result<void> commit_changes(std::string_view repo_path, std::string_view message)
{
    std::string trimmed(trim_unicode(message));
    if (trimmed.empty())
        return platform::fail("commit message is empty");
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    // The direct path below records at most one parent, so it would lose the merged side.
    if (git_repository_state(repo.get()) == GIT_REPOSITORY_STATE_MERGE)
        return commit_merge(repo_path, repo.get(), trimmed);

    TreePtr tree = TRY(index_tree(repo.get()));
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    CommitPtr parent = find_head_commit(repo.get());
    // Before the first commit parent is null; the count of 0 passed below then keeps libgit2 from
    // reading this entry.
    const git_commit* parents[] = { parent.get() };
    git_oid id;
    // Naming "HEAD" makes libgit2 move the current branch to the new commit in the same call.
    return check(git_commit_create(&id, repo.get(), "HEAD", signature.get(), signature.get(), nullptr, trimmed.c_str(),
        tree.get(), parent ? 1 : 0, parents));
}

Result<void> amend_commit(std::string_view repo_path, std::optional<std::string_view> message)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    CommitPtr head = TRY(head_commit_or(repo.get(), "read HEAD commit"));
    TreePtr tree = TRY(index_tree(repo.get()));
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    std::string trimmed = message ? std::string(trim_unicode(*message)) : std::string();
    git_oid id;
    // The current signature replaces author and committer alike, so the old author and date are
    // not kept. A null message tells libgit2 to reuse the old one.
    return check(git_commit_amend(&id, head.get(), "HEAD", signature.get(), signature.get(), nullptr,
        trimmed.empty() ? nullptr : trimmed.c_str(), tree.get()));
}

Result<void> undo_last_commit(std::string_view repo_path)
{
    std::string head_id;
    {
        RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
        CommitPtr head = TRY(head_commit_or(repo.get(), "read HEAD commit"));
        head_id = oid_text(*git_commit_id(head.get()));
    }
    return undo_commit(repo_path, head_id);
}

Result<void> undo_commit(std::string_view repo_path, std::string_view commit_id)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    git_oid expected;
    TRY_CONTEXT(check(git_oid_fromstrn(&expected, commit_id.data(), commit_id.size())), "read HEAD commit");
    CommitPtr commit = TRY_CONTEXT(take(git_commit_lookup, repo.get(), &expected), "read HEAD commit");
    // A root commit stops here. For a merge commit, index 0 selects the first parent.
    CommitPtr parent = TRY_CONTEXT(take(git_commit_parent, commit.get(), 0u), "HEAD has no parent");
    IndexPtr index = TRY(repository_index(repo.get()));
    if (git_repository_state(repo.get()) == GIT_REPOSITORY_STATE_MERGE || git_index_has_conflicts(index.get()))
        return platform::fail("cannot undo the last commit in the middle of a merge");

    // HEAD's branch (or HEAD itself when detached) moves only if it still points at the
    // commit read: a commit another process made meanwhile stays on the branch.
    ReferencePtr head = TRY_CONTEXT(take(git_repository_head, repo.get()), "read HEAD commit");
    const git_oid* parent_id = git_commit_id(parent.get());
    std::string message = "reset: moving to " + oid_text(*parent_id);
    git_reference* raw_moved = nullptr;
    // The 1 allows the existing ref to be overwritten, and expected limits that to the case where
    // it still holds the commit read. Only the ref moves; the index and the working files stay as
    // they are, which leaves the undone changes staged.
    int code = git_reference_create_matching(
        &raw_moved, repo.get(), git_reference_name(head.get()), parent_id, 1, &expected, message.c_str());
    // Takes ownership before the code is looked at, so the reference is released on every return.
    ReferencePtr moved(raw_moved);
    if (code == GIT_EMODIFIED)
        return platform::fail("HEAD moved since the commit was read; nothing was undone");
    return check(code);
}

Result<HeadCommitStatus> head_commit_status(git_repository* repo)
{
    CommitPtr head = find_head_commit(repo);
    if (!head)
        return HeadCommitStatus {};
    return HeadCommitStatus { true, git_commit_parentcount(head.get()) > 0 };
}

Result<HeadCommitStatus> head_commit_status(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return head_commit_status(repo.get());
}

Result<void> push(std::string_view repo_path, bool force)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::optional<UpstreamInfo> upstream = TRY(configured_upstream(repo.get()));
    // Remembered now because the upstream is written only at the end, after the server has
    // accepted the push.
    bool set_upstream = !upstream;
    UpstreamInfo target = upstream ? *upstream : TRY(publish_target(repo.get()));

    RemotePtr remote = TRY(take(git_remote_lookup, repo.get(), target.remote.c_str()));
    // libgit2 pushes to a local repository through the fetch URL even when the push URL
    // (set, or made by pushInsteadOf) differs; this instance pushes, so it takes the push URL.
    if (const char* push_url = git_remote_pushurl(remote.get());
        push_url && std::string_view(push_url) != std::string_view(git_remote_url(remote.get())))
        TRY(check(git_remote_set_instance_url(remote.get(), push_url)));

    // Shared by the callbacks and the error handling after the transfer, so it has to outlive
    // git_remote_push.
    RemoteCallbackState state;
    if (force)
        set_lease(repo.get(), target, state);
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = TRY(remote_callbacks(state, RemoteOperation::Push));
    // For "main" this gives "refs/heads/main:refs/heads/main", with a leading "+" when forced to
    // permit an update that is not a fast-forward.
    std::string refspec
        = fmt::format("{}refs/heads/{}:refs/heads/{}", force ? "+" : "", target.local_branch, target.remote_branch);
    // Points into refspec, which must stay alive and unchanged until the push returns.
    char* specs[] = { refspec.data() };
    git_strarray refspecs { specs, 1 };
    int code = git_remote_push(remote.get(), &refspecs, &options);
    if (code < 0)
        return std::unexpected(network_error(code, state));
    // libgit2 can return success although the server refused the ref, since it reports that
    // through a callback; the verdict is therefore checked separately.
    TRY(check_push_verdict(state));

    if (!set_upstream)
        return {};
    ReferencePtr branch = TRY(take(git_branch_lookup, repo.get(), target.local_branch.c_str(), GIT_BRANCH_LOCAL));
    // libgit2 expects the short name of the tracking branch, such as "origin/main".
    std::string upstream_name = target.remote + "/" + target.remote_branch;
    return check(git_branch_set_upstream(branch.get(), upstream_name.c_str()));
}

} // namespace git::commit
