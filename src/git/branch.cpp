#include "git/branch.h"

#include "git/quote.h"
#include "git/remote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <algorithm>

namespace git::branch {
namespace {

using BranchIteratorPtr = Libgit2Ptr<git_branch_iterator, git_branch_iterator_free>;
using RemotePtr = Libgit2Ptr<git_remote, git_remote_free>;

bool is_head_alias(std::string_view name)
{
    return name.size() >= 5 && name.ends_with("/HEAD");
}

std::string oid_text(const git_oid& oid)
{
    char buffer[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buffer, sizeof buffer, &oid);
    return buffer;
}

int64_t tip_time(git_reference* ref)
{
    git_object* commit = nullptr;
    if (git_reference_peel(&commit, ref, GIT_OBJECT_COMMIT) < 0)
        return 0;
    int64_t time = git_commit_time(reinterpret_cast<git_commit*>(commit));
    git_object_free(commit);
    return time;
}

bool local_branch_exists(git_repository* repo, const std::string& name)
{
    git_reference* ref = nullptr;
    if (git_branch_lookup(&ref, repo, name.c_str(), GIT_BRANCH_LOCAL) < 0)
        return false;
    git_reference_free(ref);
    return true;
}

bool reference_exists(git_repository* repo, const std::string& full_name)
{
    git_oid id;
    return git_reference_name_to_id(&id, repo, full_name.c_str()) == 0;
}

// HEAD when it is a branch, with its short name.
std::optional<std::pair<ReferencePtr, std::string>> head_branch(git_repository* repo)
{
    git_reference* head = nullptr;
    if (git_repository_head(&head, repo) < 0)
        return std::nullopt;
    ReferencePtr owned(head);
    if (!git_reference_is_branch(head))
        return std::nullopt;
    const char* name = git_reference_shorthand(head);
    return std::pair { std::move(owned), std::string(name ? name : "") };
}

Result<void> checkout_and_set_head(git_repository* repo, const git_oid& id, const std::string& ref_name)
{
    git_object* object = nullptr;
    TRY_CONTEXT(
        check(git_object_lookup(&object, repo, &id, GIT_OBJECT_ANY)), "find target object for " + quote(ref_name));
    ObjectPtr owned(object);
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_SAFE;
    TRY_CONTEXT(check(git_checkout_tree(repo, object, &options)), "checkout target tree for " + quote(ref_name));
    TRY_CONTEXT(check(git_repository_set_head(repo, ref_name.c_str())), "set HEAD to " + quote(ref_name));
    return {};
}

Result<void> delete_local_branch(git_repository* repo, const std::string& name)
{
    git_reference* head = nullptr;
    TRY_CONTEXT(check(git_repository_head(&head, repo)), "read HEAD reference");
    ReferencePtr owned_head(head);
    if (git_reference_is_branch(head)) {
        const char* current = git_reference_shorthand(head);
        if (current && name == current)
            return platform::fail("cannot delete the current branch");
    }
    git_reference* branch = nullptr;
    TRY_CONTEXT(
        check(git_branch_lookup(&branch, repo, name.c_str(), GIT_BRANCH_LOCAL)), "find local branch " + quote(name));
    ReferencePtr owned(branch);
    TRY_CONTEXT(check(git_branch_delete(branch)), "delete local branch " + quote(name));
    return {};
}

Result<void> delete_remote_branch(git_repository* repo, const std::string& name)
{
    size_t slash = name.find('/');
    if (slash == std::string::npos)
        return platform::fail("invalid remote branch " + quote(name));
    std::string remote_name = name.substr(0, slash);
    git_remote* remote = nullptr;
    TRY_CONTEXT(check(git_remote_lookup(&remote, repo, remote_name.c_str())), "find remote " + quote(remote_name));
    RemotePtr owned(remote);

    RemoteCallbackState state;
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = remote_callbacks(state, true);
    std::string refspec = ":refs/heads/" + name.substr(slash + 1);
    char* specs[] = { refspec.data() };
    git_strarray refspecs { specs, 1 };
    int code = git_remote_push(remote, &refspecs, &options);
    if (code < 0)
        return std::unexpected(network_error(code, state).context("delete remote branch " + quote(name)));
    TRY_CONTEXT(check_push_verdict(state), "delete remote branch " + quote(name));

    git_reference* tracking = nullptr;
    if (git_reference_lookup(&tracking, repo, ("refs/remotes/" + name).c_str()) == 0) {
        (void)git_reference_delete(tracking);
        git_reference_free(tracking);
    }
    return {};
}

// The remote of HEAD's upstream, else origin, else the first listed remote.
Result<std::optional<std::string>> preferred_remote(git_repository* repo)
{
    if (auto head = head_branch(repo)) {
        git_reference* branch = nullptr;
        if (git_branch_lookup(&branch, repo, head->second.c_str(), GIT_BRANCH_LOCAL) == 0) {
            ReferencePtr owned(branch);
            git_reference* upstream = nullptr;
            if (git_branch_upstream(&upstream, branch) == 0) {
                ReferencePtr owned_upstream(upstream);
                std::string_view full = git_reference_name(upstream);
                constexpr std::string_view prefix = "refs/remotes/";
                if (full.starts_with(prefix)) {
                    std::string_view rest = full.substr(prefix.size());
                    size_t slash = rest.find('/');
                    if (slash != std::string_view::npos)
                        return std::string(rest.substr(0, slash));
                }
            }
        }
    }
    git_remote* origin = nullptr;
    if (git_remote_lookup(&origin, repo, "origin") == 0) {
        git_remote_free(origin);
        return std::string("origin");
    }
    git_strarray names {};
    TRY_CONTEXT(check(git_remote_list(&names, repo)), "list remotes");
    std::optional<std::string> first;
    for (size_t i = 0; i < names.count && !first; ++i) {
        if (is_valid_utf8(names.strings[i]))
            first = names.strings[i];
    }
    git_strarray_dispose(&names);
    return first;
}

} // namespace

Result<std::vector<BranchRef>> list_branches(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    git_branch_iterator* raw = nullptr;
    TRY(check(git_branch_iterator_new(&raw, repo.get(), GIT_BRANCH_ALL)));
    BranchIteratorPtr iterator(raw);
    struct Entry {
        BranchRef ref;
        int64_t time;
    };
    std::vector<Entry> entries;
    for (;;) {
        git_reference* branch = nullptr;
        git_branch_t type;
        int code = git_branch_next(&branch, &type, iterator.get());
        if (code == GIT_ITEROVER)
            break;
        TRY(check(code));
        ReferencePtr owned(branch);
        const char* name = nullptr;
        TRY(check(git_branch_name(&name, branch)));
        std::string_view text = name ? name : "";
        bool remote = type == GIT_BRANCH_REMOTE;
        if (text.empty() || !is_valid_utf8(text) || (remote && is_head_alias(text)))
            continue;
        entries.push_back({ { std::string(text), remote }, tip_time(branch) });
    }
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
    git_reference* created = nullptr;
    TRY(check(git_branch_create(&created, repo.get(), std::string(name).c_str(), head.get(), 0)));
    git_reference_free(created);
    return {};
}

Result<void> create_branch_from(std::string_view repo_path, std::string_view name, const BranchRef& source)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::string ref_name = (source.is_remote ? "refs/remotes/" : "refs/heads/") + source.name;
    git_oid id;
    TRY_CONTEXT(
        check(git_reference_name_to_id(&id, repo.get(), ref_name.c_str())), "resolve branch " + quote(source.name));
    git_commit* commit = nullptr;
    TRY(check(git_commit_lookup(&commit, repo.get(), &id)));
    CommitPtr owned(commit);
    git_reference* created = nullptr;
    TRY(check(git_branch_create(&created, repo.get(), std::string(name).c_str(), commit, 0)));
    git_reference_free(created);
    return {};
}

Result<void> delete_branch(std::string_view repo_path, const BranchRef& branch)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    if (branch.is_remote)
        return delete_remote_branch(repo.get(), branch.name);
    return delete_local_branch(repo.get(), branch.name);
}

Result<void> switch_branch(std::string_view repo_path, const BranchRef& target)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::string local = target.name;
    if (target.is_remote) {
        git_oid remote_id;
        TRY_CONTEXT(check(git_reference_name_to_id(&remote_id, repo.get(), ("refs/remotes/" + target.name).c_str())),
            "resolve remote branch " + quote(target.name));
        git_commit* commit = nullptr;
        TRY(check(git_commit_lookup(&commit, repo.get(), &remote_id)));
        CommitPtr owned_commit(commit);
        size_t slash = target.name.find('/');
        local = slash == std::string::npos ? target.name : target.name.substr(slash + 1);
        if (!local_branch_exists(repo.get(), local)) {
            git_reference* created = nullptr;
            TRY(check(git_branch_create(&created, repo.get(), local.c_str(), commit, 0)));
            git_reference_free(created);
        }
        git_reference* branch = nullptr;
        if (git_branch_lookup(&branch, repo.get(), local.c_str(), GIT_BRANCH_LOCAL) == 0) {
            (void)git_branch_set_upstream(branch, target.name.c_str());
            git_reference_free(branch);
        }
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
        RepositoryPtr repo = TRY(open_repository(repo_path));
        if (local_branch_exists(repo.get(), trimmed))
            return switch_branch(repo_path, BranchRef { trimmed, false });
    }
    TRY(fetch(repo_path));
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::optional<std::string> remote = TRY(resolve_remote_branch_name(repo.get(), trimmed));
    if (!remote)
        return platform::fail("branch " + quote(trimmed) + " was not found locally or on any remote");
    repo.reset();
    return switch_branch(repo_path, BranchRef { *remote, true });
}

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

    git_branch_iterator* raw = nullptr;
    TRY_CONTEXT(check(git_branch_iterator_new(&raw, repo, GIT_BRANCH_REMOTE)), "list remote branches");
    BranchIteratorPtr iterator(raw);
    for (;;) {
        git_reference* branch = nullptr;
        git_branch_t type;
        int code = git_branch_next(&branch, &type, iterator.get());
        if (code == GIT_ITEROVER)
            return std::nullopt;
        TRY_CONTEXT(check(code), "list remote branches");
        ReferencePtr owned(branch);
        const char* branch_name = nullptr;
        TRY_CONTEXT(check(git_branch_name(&branch_name, branch)), "list remote branches");
        std::string_view text = branch_name ? branch_name : "";
        if (is_head_alias(text))
            continue;
        size_t slash = text.find('/');
        if (slash != std::string_view::npos && text.substr(slash + 1) == name)
            return std::string(text);
    }
}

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
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::string trimmed(trim_unicode(target));
    if (trimmed.empty())
        return platform::fail("detached target cannot be empty");
    git_object* object = nullptr;
    git_reference* reference = nullptr;
    TRY_CONTEXT(check(git_revparse_ext(&object, &reference, repo.get(), trimmed.c_str())),
        "resolve detached target " + quote(trimmed));
    ObjectPtr owned_object(object);
    ReferencePtr owned_reference(reference);
    if (reference) {
        std::string_view full = git_reference_name(reference);
        if (full == "HEAD" || full.starts_with("refs/heads/") || full.starts_with("refs/remotes/"))
            return platform::fail("detached target must be a commit hash or tag");
    }
    git_object* commit = nullptr;
    TRY_CONTEXT(check(git_object_peel(&commit, object, GIT_OBJECT_COMMIT)),
        "resolve commit for detached target " + quote(trimmed));
    ObjectPtr owned_commit(commit);
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_SAFE;
    TRY_CONTEXT(check(git_checkout_tree(repo.get(), commit, &options)), "checkout detached HEAD");
    TRY_CONTEXT(check(git_repository_set_head_detached(repo.get(), git_object_id(commit))), "set HEAD to detached");
    return {};
}

Result<std::string> detached_head_label(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    CommitPtr head = find_head_commit(repo.get());
    if (!head)
        return std::unexpected(libgit2_error(GIT_ENOTFOUND).context("read HEAD commit"));
    const git_oid* head_id = git_commit_id(head.get());
    git_strarray tags {};
    TRY_CONTEXT(check(git_tag_list(&tags, repo.get())), "list tags");
    std::optional<std::string> best;
    for (size_t i = 0; i < tags.count; ++i) {
        std::string_view tag = tags.strings[i];
        if (!is_valid_utf8(tag))
            continue;
        git_object* commit = nullptr;
        if (git_revparse_single(&commit, repo.get(), ("refs/tags/" + std::string(tag) + "^{commit}").c_str()) < 0)
            continue;
        bool match = git_oid_equal(git_object_id(commit), head_id);
        git_object_free(commit);
        if (match && (!best || tag < *best))
            best = std::string(tag);
    }
    git_strarray_dispose(&tags);
    if (best)
        return *best;
    return oid_text(*head_id).substr(0, 7);
}

Result<BranchStatus> current_branch_status(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    git_reference* head = nullptr;
    TRY(check(git_repository_head(&head, repo.get())));
    ReferencePtr owned_head(head);
    const char* short_name = git_reference_shorthand(head);
    BranchStatus status { short_name && *short_name ? short_name : "HEAD" };
    if (!git_reference_is_branch(head))
        return status;
    git_reference* branch = nullptr;
    if (git_branch_lookup(&branch, repo.get(), status.branch.c_str(), GIT_BRANCH_LOCAL) < 0)
        return status;
    ReferencePtr owned_branch(branch);
    git_reference* upstream = nullptr;
    if (git_branch_upstream(&upstream, branch) < 0)
        return status;
    ReferencePtr owned_upstream(upstream);
    status.has_upstream = true;
    const git_oid* local_id = git_reference_target(branch);
    const git_oid* upstream_id = git_reference_target(upstream);
    if (local_id && upstream_id)
        TRY(check(git_graph_ahead_behind(&status.ahead, &status.behind, repo.get(), local_id, upstream_id)));
    return status;
}

Result<std::optional<std::string>> current_head_sha(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    git_reference* head = nullptr;
    if (git_repository_head(&head, repo.get()) < 0)
        return std::nullopt;
    ReferencePtr owned(head);
    const git_oid* id = git_reference_target(head);
    if (!id)
        return std::nullopt;
    return oid_text(*id);
}

Result<bool> branch_has_unpublished_commits(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    auto head = head_branch(repo.get());
    if (!head)
        return false;
    git_reference* branch = nullptr;
    if (git_branch_lookup(&branch, repo.get(), head->second.c_str(), GIT_BRANCH_LOCAL) < 0)
        return false;
    ReferencePtr owned_branch(branch);
    const git_oid* tip = git_reference_target(branch);
    if (!tip)
        return false;
    git_reference* upstream = nullptr;
    if (git_branch_upstream(&upstream, branch) == 0) {
        ReferencePtr owned_upstream(upstream);
        if (const git_oid* upstream_id = git_reference_target(upstream)) {
            size_t ahead = 0, behind = 0;
            TRY(check(git_graph_ahead_behind(&ahead, &behind, repo.get(), tip, upstream_id)));
            return ahead > 0;
        }
    }
    git_branch_iterator* raw = nullptr;
    TRY(check(git_branch_iterator_new(&raw, repo.get(), GIT_BRANCH_REMOTE)));
    BranchIteratorPtr iterator(raw);
    for (;;) {
        git_reference* remote = nullptr;
        git_branch_t type;
        int code = git_branch_next(&remote, &type, iterator.get());
        if (code == GIT_ITEROVER)
            return true;
        TRY(check(code));
        ReferencePtr owned(remote);
        const git_oid* remote_id = git_reference_target(remote);
        if (!remote_id)
            continue;
        if (git_oid_equal(remote_id, tip))
            return false;
        int descendant = git_graph_descendant_of(repo.get(), remote_id, tip);
        TRY(check(descendant));
        if (descendant == 1)
            return false;
    }
}

} // namespace git::branch
