/*
 * Lists, creates, deletes and switches branches through libgit2, and tells how HEAD stands to its
 * upstream. The functions taking a path open their own repository handle and free it on return;
 * those taking a handle work on the caller's. A switch by name tries the local branches, then
 * fetches and looks among the remote ones, and ends in checkout_and_set_head. There and in the
 * detached checkout the order is fixed: take the index lock, write the files, write the index, and
 * move HEAD last.
 */
#include "git/branch.h"
#include "git/index_lock.h"

#include "git/quote.h"
#include "git/remote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace git::branch {
namespace {

// A reference that does not lead to a commit gets time 0, so it is still listed, normally last in
// its group.
int64_t tip_time(git_reference* ref)
{
    CommitPtr commit = object_as<git_commit>(take_or_null(git_reference_peel, ref, GIT_OBJECT_COMMIT));
    return commit ? git_commit_time(commit.get()) : 0;
}

bool local_branch_exists(git_repository* repo, const std::string& name)
{
    return take_or_null(git_branch_lookup, repo, name.c_str(), GIT_BRANCH_LOCAL) != nullptr;
}

bool reference_exists(git_repository* repo, const std::string& full_name)
{
    git_oid id;
    return git_reference_name_to_id(&id, repo, full_name.c_str()) == 0;
}

// HEAD when it is a branch, with its short name.
std::optional<std::pair<ReferencePtr, std::string>> head_branch(git_repository* repo)
{
    // libgit2 gives no HEAD reference for a branch without commits, so that case returns nothing,
    // like a detached HEAD.
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head || !git_reference_is_branch(head.get()))
        return std::nullopt;
    const char* name = git_reference_shorthand(head.get());
    return std::pair { std::move(head), std::string(name ? name : "") };
}

// The files a refused checkout would overwrite, collected while it checks them, so the
// refusal names them as the git program does.
class ConflictingPaths {
public:
    // The options keep a pointer to this object, so it must stay in place until the checkout has
    // returned.
    void watch(git_checkout_options& options)
    {
        options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
        options.notify_cb = [](git_checkout_notify_t, const char* path, const git_diff_file*, const git_diff_file*,
                                const git_diff_file*, void* payload) {
            auto& paths = static_cast<ConflictingPaths*>(payload)->paths_;
            // One path beyond the shown five is kept, only as the sign that there are more.
            if (path && paths.size() < kShown + 1)
                paths.emplace_back(path);
            // Zero lets the checkout go on looking, so further conflicts are collected; another
            // value would stop it at this one.
            return 0;
        };
        options.notify_payload = this;
    }
    // A refusal for local changes leads with what the user can do about them, so it
    // takes no context; any other failure is told as `what` failed.
    Result<void> explain(int code, const std::string& switching_to, const std::string& what) const
    {
        if (code != GIT_ECONFLICT || paths_.empty())
            return platform::with_context(check(code), what);
        std::string names;
        for (std::size_t i = 0; i < paths_.size() && i < kShown; ++i)
            names += (i ? ", " : "") + quote(paths_[i]);
        if (paths_.size() > kShown)
            names += ", …";
        return platform::fail("Commit, stash or discard your changes to " + names + " first: switching to "
            + switching_to + " would overwrite them.");
    }

private:
    static constexpr std::size_t kShown = 5;
    std::vector<std::string> paths_;
};

// A step that fails returns before HEAD is set, so after a refused checkout HEAD still names the
// old branch.
Result<void> checkout_and_set_head(git_repository* repo, const git_oid& id, const std::string& ref_name)
{
    ObjectPtr object
        = TRY_CONTEXT(take(git_object_lookup, repo, &id, GIT_OBJECT_ANY), "find target object for " + quote(ref_name));
    // The index lock first, as the git program takes it: a switch refused because another
    // process holds it writes no file.
    IndexLock lock = TRY_CONTEXT(IndexLock::acquire(repo), "checkout target tree for " + quote(ref_name));
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    // SAFE refuses to overwrite local changes. The checkout does not write the index because the
    // lock held here does that in write_index.
    options.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_WRITE_INDEX;
    ConflictingPaths conflicts;
    conflicts.watch(options);
    std::string_view short_name = ref_name;
    if (short_name.starts_with("refs/heads/"))
        short_name.remove_prefix(std::string_view("refs/heads/").size());
    TRY(conflicts.explain(git_checkout_tree(repo, object.get(), &options), quote(std::string(short_name)),
        "checkout target tree for " + quote(ref_name)));
    TRY_CONTEXT(lock.write_index(repo), "checkout target tree for " + quote(ref_name));
    TRY_CONTEXT(check(git_repository_set_head(repo, ref_name.c_str())), "set HEAD to " + quote(ref_name));
    return {};
}

Result<void> delete_local_branch(git_repository* repo, const std::string& name)
{
    ReferencePtr head = TRY_CONTEXT(take(git_repository_head, repo), "read HEAD reference");
    if (git_reference_is_branch(head.get())) {
        const char* current = git_reference_shorthand(head.get());
        if (current && name == current)
            return platform::fail("cannot delete the current branch");
    }
    ReferencePtr branch = TRY_CONTEXT(
        take(git_branch_lookup, repo, name.c_str(), GIT_BRANCH_LOCAL), "find local branch " + quote(name));
    TRY_CONTEXT(check(git_branch_delete(branch.get())), "delete local branch " + quote(name));
    return {};
}

// Deletes the branch on the server first and its local tracking reference only afterwards. The
// name is split at its first slash: origin/feature/x means remote origin and branch feature/x.
Result<void> delete_remote_branch(git_repository* repo, const std::string& name)
{
    size_t slash = name.find('/');
    if (slash == std::string::npos)
        return platform::fail("invalid remote branch " + quote(name));
    std::string remote_name = name.substr(0, slash);
    RemotePtr remote
        = TRY_CONTEXT(take(git_remote_lookup, repo, remote_name.c_str()), "find remote " + quote(remote_name));

    // Shared by the callbacks, the error text and the verdict below, so it must outlive the push.
    RemoteCallbackState state;
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks
        = TRY_CONTEXT(remote_callbacks(state, RemoteOperation::Push), "delete remote branch " + quote(name));
    // An empty source before the colon asks the server to delete the reference after it. The array
    // below points into this string, which must live through the push.
    std::string refspec = ":refs/heads/" + name.substr(slash + 1);
    char* specs[] = { refspec.data() };
    git_strarray refspecs { specs, 1 };
    int code = git_remote_push(remote.get(), &refspecs, &options);
    if (code < 0)
        return std::unexpected(network_error(code, state).context("delete remote branch " + quote(name)));
    // A push can return success although the server refused the reference; without this check the
    // tracking reference would be dropped for a branch that still exists.
    TRY_CONTEXT(check_push_verdict(state), "delete remote branch " + quote(name));

    // The remote branch is already gone, so a failure to remove the leftover reference is not
    // reported.
    if (ReferencePtr tracking = take_or_null(git_reference_lookup, repo, ("refs/remotes/" + name).c_str()))
        (void)git_reference_delete(tracking.get());
    return {};
}

// The remote of HEAD's upstream, else origin, else the first listed remote.
Result<std::optional<std::string>> preferred_remote(git_repository* repo)
{
    if (std::optional<std::string> upstream = head_upstream_remote(repo))
        return upstream;
    if (remote_exists(repo, "origin"))
        return std::string("origin");
    std::vector<std::string> names = TRY(list_remote_names(repo));
    if (names.empty())
        return std::nullopt;
    return std::move(names.front());
}

} // namespace

Result<std::vector<BranchRef>> list_branches(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    struct Entry {
        BranchRef ref;
        int64_t time;
    };
    std::vector<Entry> entries;
    for (BranchHandle& branch : TRY(list_branch_handles(repo.get(), GIT_BRANCH_ALL))) {
        bool remote = branch.type == GIT_BRANCH_REMOTE;
        // Names that are not valid UTF-8 are left out, and so are the remote HEAD aliases, which
        // name no branch of their own.
        if (branch.name.empty() || !is_valid_utf8(branch.name) || (remote && is_remote_head_alias(branch.name)))
            continue;
        entries.push_back({ { std::move(branch.name), remote }, tip_time(branch.ref.get()) });
    }
    // Local branches come first, then remote ones, both with the newest tip first; tips of equal
    // time keep the order they were listed in. Locals with times 5 and 9 and a remote with 20 come
    // out as 9, 5, 20.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ref.is_remote != b.ref.is_remote)
            return !a.ref.is_remote;
        return a.time > b.time;
    });
    std::vector<BranchRef> out;
    for (auto& entry : entries)
        out.push_back(std::move(entry.ref));
    return out;
}

Result<void> create_branch(std::string_view repo_path, std::string_view name)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = find_head_commit(repo.get());
    if (!head)
        return std::unexpected(libgit2_error(GIT_ENOTFOUND).context("read HEAD commit"));
    // The last argument is force: with 0 an existing branch of that name is an error and is not
    // moved. HEAD stays where it is.
    TRY(take(git_branch_create, repo.get(), std::string(name).c_str(), head.get(), 0));
    return {};
}

Result<void> create_branch_from(std::string_view repo_path, std::string_view name, const BranchRef& source)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    // The full name rules out a tag, or a branch of the other kind, with the same short name.
    std::string ref_name = (source.is_remote ? "refs/remotes/" : "refs/heads/") + source.name;
    git_oid id;
    TRY_CONTEXT(
        check(git_reference_name_to_id(&id, repo.get(), ref_name.c_str())), "resolve branch " + quote(source.name));
    CommitPtr commit = TRY(take(git_commit_lookup, repo.get(), &id));
    TRY(take(git_branch_create, repo.get(), std::string(name).c_str(), commit.get(), 0));
    return {};
}

Result<void> delete_branch(std::string_view repo_path, const BranchRef& branch)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    if (branch.is_remote)
        return delete_remote_branch(repo.get(), branch.name);
    return delete_local_branch(repo.get(), branch.name);
}

// Switches to a local branch, or for a remote one to the local branch of the same name, which is
// created at the remote tip when missing. The remote branch origin/feature/x gives the local
// branch feature/x.
Result<void> switch_branch(std::string_view repo_path, const BranchRef& target)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    std::string local = target.name;
    if (target.is_remote) {
        git_oid remote_id;
        TRY_CONTEXT(check(git_reference_name_to_id(&remote_id, repo.get(), ("refs/remotes/" + target.name).c_str())),
            "resolve remote branch " + quote(target.name));
        CommitPtr commit = TRY(take(git_commit_lookup, repo.get(), &remote_id));
        size_t slash = target.name.find('/');
        local = slash == std::string::npos ? target.name : target.name.substr(slash + 1);
        // An existing local branch keeps its own tip, even when the remote one is elsewhere, which
        // is why the id is resolved again below by the local name.
        if (!local_branch_exists(repo.get(), local))
            TRY(take(git_branch_create, repo.get(), local.c_str(), commit.get(), 0));
        // Both a new and an existing branch get the remote one as upstream; the switch goes on
        // when that fails.
        if (ReferencePtr branch = take_or_null(git_branch_lookup, repo.get(), local.c_str(), GIT_BRANCH_LOCAL))
            (void)git_branch_set_upstream(branch.get(), target.name.c_str());
    }
    std::string ref_name = "refs/heads/" + local;
    git_oid id;
    TRY_CONTEXT(
        check(git_reference_name_to_id(&id, repo.get(), ref_name.c_str())), "resolve local branch " + quote(local));
    return checkout_and_set_head(repo.get(), id, ref_name);
}

Result<void> switch_to_branch_name(std::string_view repo_path, std::string_view name)
{
    std::string trimmed(trim_unicode(name));
    if (trimmed.empty())
        return platform::fail("branch name is empty");
    {
        // A local branch is taken without any fetch. Otherwise this handle is freed at the end of
        // the block, and a new one is opened after the fetch to look up what it brought in.
        RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
        if (local_branch_exists(repo.get(), trimmed))
            return switch_branch(repo_path, BranchRef { trimmed, false });
    }
    TRY(fetch(repo_path));
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    std::optional<std::string> remote = TRY(resolve_remote_branch_name(repo.get(), trimmed));
    if (!remote)
        return platform::fail("branch " + quote(trimmed) + " was not found locally or on any remote");
    repo.reset();
    return switch_branch(repo_path, BranchRef { *remote, true });
}

// Turns a short name such as x into a remote one such as origin/x. The preferred remote is tried
// first, then origin, then the other remotes in listing order, which settles a name found on
// several of them.
Result<std::optional<std::string>> resolve_remote_branch_name(git_repository* repo, std::string_view name)
{
    std::optional<std::string> preferred = TRY(preferred_remote(repo));
    std::vector<std::string> candidates;
    if (preferred)
        candidates.push_back(*preferred + "/" + std::string(name));
    std::string origin = "origin/" + std::string(name);
    if (std::find(candidates.begin(), candidates.end(), origin) == candidates.end())
        candidates.push_back(origin);
    for (const auto& candidate : candidates) {
        if (reference_exists(repo, "refs/remotes/" + candidate))
            return candidate;
    }

    for (BranchHandle& branch : TRY_CONTEXT(list_branch_handles(repo, GIT_BRANCH_REMOTE), "list remote branches")) {
        if (is_remote_head_alias(branch.name))
            continue;
        // Cuts at the first slash, so feature/x matches origin/feature/x but x does not.
        size_t slash = branch.name.find('/');
        if (slash != std::string::npos && std::string_view(branch.name).substr(slash + 1) == name)
            return std::move(branch.name);
    }
    return std::nullopt;
}

// Prefers a remote branch over a local one of the same name, the reverse of switch_to_branch_name,
// and does not fetch. An empty name is an error, an unknown one an empty optional.
Result<std::optional<BranchRef>> resolve_branch_ref(std::string_view repo_path, std::string_view name)
{
    std::string trimmed(trim_unicode(name));
    if (trimmed.empty())
        return platform::fail("branch name is empty");
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::optional<std::string> remote = TRY(resolve_remote_branch_name(repo.get(), trimmed));
    if (remote)
        return BranchRef { *remote, true };
    if (local_branch_exists(repo.get(), trimmed))
        return BranchRef { trimmed, false };
    return std::nullopt;
}

Result<void> checkout_detached_target(std::string_view repo_path, std::string_view target)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    std::string trimmed(trim_unicode(target));
    if (trimmed.empty())
        return platform::fail("detached target cannot be empty");
    git_object* raw_object = nullptr;
    git_reference* raw_reference = nullptr;
    // Two out-parameters: both are owned at once, whatever the outcome.
    int code = git_revparse_ext(&raw_object, &raw_reference, repo.get(), trimmed.c_str());
    ObjectPtr object(raw_object);
    ReferencePtr reference(raw_reference);
    TRY_CONTEXT(check(code), "resolve detached target " + quote(trimmed));
    // A reference comes back only when the text names one. A plain hash has none and a tag lies
    // under refs/tags/, so both pass, while branches are refused.
    if (reference) {
        std::string_view full = git_reference_name(reference.get());
        if (full == "HEAD" || full.starts_with("refs/heads/") || full.starts_with("refs/remotes/"))
            return platform::fail("detached target must be a commit hash or tag");
    }
    // An annotated tag is an object of its own, so it is followed to its commit.
    ObjectPtr commit = TRY_CONTEXT(
        take(git_object_peel, object.get(), GIT_OBJECT_COMMIT), "resolve commit for detached target " + quote(trimmed));
    IndexLock lock = TRY_CONTEXT(IndexLock::acquire(repo.get()), "checkout detached HEAD");
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_WRITE_INDEX;
    ConflictingPaths conflicts;
    conflicts.watch(options);
    TRY(conflicts.explain(
        git_checkout_tree(repo.get(), commit.get(), &options), quote(trimmed), "checkout detached HEAD"));
    TRY_CONTEXT(lock.write_index(repo.get()), "checkout detached HEAD");
    TRY_CONTEXT(
        check(git_repository_set_head_detached(repo.get(), git_object_id(commit.get()))), "set HEAD to detached");
    return {};
}

// Names HEAD by a tag on its commit, or by the first seven digits of the commit id when no tag
// fits.
Result<std::string> detached_head_label(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = find_head_commit(repo.get());
    if (!head)
        return std::unexpected(libgit2_error(GIT_ENOTFOUND).context("read HEAD commit"));
    const git_oid* head_id = git_commit_id(head.get());
    std::vector<std::string> tags = TRY_CONTEXT(take_strings(git_tag_list, repo.get()), "list tags");
    std::optional<std::string> best;
    for (const std::string& tag : tags) {
        if (!is_valid_utf8(tag))
            continue;
        // The suffix follows annotated tags to their commit; a tag on anything else gives null and
        // is passed over.
        ObjectPtr commit = take_or_null(git_revparse_single, repo.get(), ("refs/tags/" + tag + "^{commit}").c_str());
        // Of several matching tags the smallest in byte order wins, so the label does not depend
        // on listing order: v1.0 is chosen over v1.1.
        if (commit && git_oid_equal(git_object_id(commit.get()), head_id) && (!best || tag < *best))
            best = tag;
    }
    if (best)
        return *best;
    return oid_text(*head_id).substr(0, 7);
}

// Fails when HEAD has no commit yet. A detached HEAD, a missing branch and a missing upstream are
// no errors: the status is returned early, before has_upstream is set.
Result<BranchStatus> current_branch_status(git_repository* repo)
{
    ReferencePtr head = TRY(take(git_repository_head, repo));
    const char* short_name = git_reference_shorthand(head.get());
    BranchStatus status { short_name && *short_name ? short_name : "HEAD" };
    if (!git_reference_is_branch(head.get()))
        return status;
    ReferencePtr branch = take_or_null(git_branch_lookup, repo, status.branch.c_str(), GIT_BRANCH_LOCAL);
    if (!branch)
        return status;
    ReferencePtr upstream = upstream_reference(repo, status.branch);
    if (!upstream)
        return status;
    status.has_upstream = true;
    // The target is null for a symbolic reference; the counts are then not computed, though
    // has_upstream stays true.
    const git_oid* local_id = git_reference_target(branch.get());
    const git_oid* upstream_id = git_reference_target(upstream.get());
    if (local_id && upstream_id)
        TRY(check(git_graph_ahead_behind(&status.ahead, &status.behind, repo, local_id, upstream_id)));
    return status;
}

Result<BranchStatus> current_branch_status(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return current_branch_status(repo.get());
}

Result<std::optional<std::string>> current_head_sha(git_repository* repo)
{
    // Here a HEAD without a commit is an empty optional, not an error as in current_branch_status.
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head)
        return std::nullopt;
    const git_oid* id = git_reference_target(head.get());
    if (!id)
        return std::nullopt;
    return oid_text(*id);
}

Result<std::optional<std::string>> current_head_sha(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return current_head_sha(repo.get());
}

// With an upstream the answer is whether the tip is ahead of it. Without one, the tip counts as
// published when some remote branch contains it, so a branch in a repository with no remote
// branches answers true.
Result<bool> branch_has_unpublished_commits(git_repository* repo)
{
    auto head = head_branch(repo);
    if (!head)
        return false;
    ReferencePtr branch = take_or_null(git_branch_lookup, repo, head->second.c_str(), GIT_BRANCH_LOCAL);
    if (!branch)
        return false;
    const git_oid* tip = git_reference_target(branch.get());
    if (!tip)
        return false;
    if (ReferencePtr upstream = upstream_reference(repo, head->second)) {
        if (const git_oid* upstream_id = git_reference_target(upstream.get())) {
            size_t ahead = 0, behind = 0;
            TRY(check(git_graph_ahead_behind(&ahead, &behind, repo, tip, upstream_id)));
            return ahead > 0;
        }
    }
    for (const BranchHandle& remote : TRY(list_branch_handles(repo, GIT_BRANCH_REMOTE))) {
        const git_oid* remote_id = git_reference_target(remote.ref.get());
        if (!remote_id)
            continue;
        // libgit2 does not count a commit as its own descendant, so equal tips are tested apart.
        if (git_oid_equal(remote_id, tip))
            return false;
        int descendant = git_graph_descendant_of(repo, remote_id, tip);
        // Negative means an error, 1 that the remote branch contains the tip, and 0 that it does
        // not.
        TRY(check(descendant));
        if (descendant == 1)
            return false;
    }
    return true;
}

Result<bool> branch_has_unpublished_commits(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return branch_has_unpublished_commits(repo.get());
}

} // namespace git::branch
