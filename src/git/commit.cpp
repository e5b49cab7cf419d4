#include "git/commit.h"

#include "git/git_program.h"
#include "git/remote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <vector>

namespace git::commit {
namespace {

constexpr std::string_view kNoPublishTarget = "no upstream configured and no publish remote available";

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
    if (git_index_has_conflicts(index.get()))
        return platform::fail("merge has conflicts");
    CommandOutput output = TRY_CONTEXT(
        run_git(repo_path, { "commit", "-m", message }, { { "GIT_EDITOR", ":" } }), "run git commit for merge");
    if (output.success())
        return {};
    std::string details = command_output_details(output);
    if (to_lower_unicode(details).find("conflict") != std::string::npos)
        return platform::fail("merge has conflicts");
    if (!details.empty())
        return platform::fail("commit failed: " + details);
    return platform::fail("commit failed");
}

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
    ReferencePtr upstream = take_or_null(git_branch_upstream, branch.get());
    if (!upstream)
        return std::nullopt;
    const char* name = nullptr;
    TRY(check(git_branch_name(&name, upstream.get())));
    if (!name || !*name)
        return std::nullopt;
    std::string_view full(name);
    size_t slash = full.find('/');
    if (slash == std::string_view::npos)
        return UpstreamInfo { std::string(full), local, local };
    return UpstreamInfo { std::string(full.substr(0, slash)), std::string(full.substr(slash + 1)), local };
}

Result<std::string> publish_remote(git_repository* repo)
{
    if (branch::remote_exists(repo, "origin"))
        return std::string("origin");
    std::vector<std::string> valid = TRY(branch::list_remote_names(repo));
    if (valid.size() != 1)
        return platform::fail(std::string(kNoPublishTarget));
    return valid.front();
}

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
    RepositoryPtr repo = TRY(open_repository(repo_path));
    if (git_repository_state(repo.get()) == GIT_REPOSITORY_STATE_MERGE)
        return commit_merge(repo_path, repo.get(), trimmed);

    TreePtr tree = TRY(index_tree(repo.get()));
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    CommitPtr parent = find_head_commit(repo.get());
    const git_commit* parents[] = { parent.get() };
    git_oid id;
    return check(git_commit_create(&id, repo.get(), "HEAD", signature.get(), signature.get(), nullptr, trimmed.c_str(),
        tree.get(), parent ? 1 : 0, parents));
}

Result<void> amend_commit(std::string_view repo_path, std::optional<std::string_view> message)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = TRY(head_commit_or(repo.get(), "read HEAD commit"));
    TreePtr tree = TRY(index_tree(repo.get()));
    SignaturePtr signature = TRY(repo_signature(repo.get()));
    std::string trimmed = message ? std::string(trim_unicode(*message)) : std::string();
    git_oid id;
    return check(git_commit_amend(&id, head.get(), "HEAD", signature.get(), signature.get(), nullptr,
        trimmed.empty() ? nullptr : trimmed.c_str(), tree.get()));
}

Result<void> undo_last_commit(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = TRY(head_commit_or(repo.get(), "read HEAD commit"));
    CommitPtr parent = TRY_CONTEXT(take(git_commit_parent, head.get(), 0u), "HEAD has no parent");
    return check(git_reset(repo.get(), reinterpret_cast<git_object*>(parent.get()), GIT_RESET_SOFT, nullptr));
}

Result<HeadCommitStatus> head_commit_status(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = find_head_commit(repo.get());
    if (!head)
        return HeadCommitStatus {};
    return HeadCommitStatus { true, git_commit_parentcount(head.get()) > 0 };
}

Result<void> push(std::string_view repo_path, bool force)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::optional<UpstreamInfo> upstream = TRY(configured_upstream(repo.get()));
    bool set_upstream = !upstream;
    UpstreamInfo target = upstream ? *upstream : TRY(publish_target(repo.get()));

    RemotePtr remote = TRY(take(git_remote_lookup, repo.get(), target.remote.c_str()));

    RemoteCallbackState state;
    if (force)
        set_lease(repo.get(), target, state);
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = remote_callbacks(state, true);
    std::string refspec
        = (force ? "+" : "") + ("refs/heads/" + target.local_branch) + ":refs/heads/" + target.remote_branch;
    char* specs[] = { refspec.data() };
    git_strarray refspecs { specs, 1 };
    int code = git_remote_push(remote.get(), &refspecs, &options);
    if (code < 0)
        return std::unexpected(network_error(code, state));
    TRY(check_push_verdict(state));

    if (!set_upstream)
        return {};
    ReferencePtr branch = TRY(take(git_branch_lookup, repo.get(), target.local_branch.c_str(), GIT_BRANCH_LOCAL));
    std::string upstream_name = target.remote + "/" + target.remote_branch;
    return check(git_branch_set_upstream(branch.get(), upstream_name.c_str()));
}

} // namespace git::commit
