/*
 * Reads which remotes, upstream and GitHub repository a clone has from its configuration, and runs
 * the fetch, pull and fast-forward that change it. branch_upstream turns a branch's two keys into
 * a tracking ref; head_upstream_remote builds on it, and current_github_remote_repo uses that
 * answer to choose the URL it parses first. Fetching goes through libgit2 with a callback state
 * for each remote, while pulling runs the git program. sync_current_branch_to_head depends on its
 * order: clean check, fetch, HEAD and ancestry checks, a second clean check, and only then the
 * branch move and forced checkout.
 */
#include "git/remote.h"

#include "git/git_program.h"
#include "git/quote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace git::branch {
namespace {

// Remotes and upstreams are read from a snapshot of the configuration, never through
// libgit2's remote look-up or listing: libgit2 1.5 leaks a regular-expression match block
// of about 20 KiB for every configuration entry one of its patterns fails on, and the
// look-up (URL rewriting) and the listing try a pattern on every entry. Plain reads of a
// key and the iteration of all entries use no pattern.

std::optional<std::string> config_string(git_config* config, const std::string& key)
{
    // An absent key and a failed read both give none, so callers treat either as not configured.
    auto value = take_buffer(git_config_get_string_buf, config, key.c_str());
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// Every value of a multi-valued key, in the order libgit2's remote look-up reads them.
std::vector<std::string> config_strings(git_config* config, const std::string& key)
{
    std::vector<std::string> values;
    // The null pattern asks for every value of the key, so no regular expression is involved. An
    // iterator that cannot be made leaves the list empty.
    ConfigIteratorPtr iterator = take_or_null(git_config_multivar_iterator_new, config, key.c_str(), nullptr);
    git_config_entry* entry = nullptr;
    // The entry belongs to the iterator and lasts only until the next step, so its value is copied
    // at once. A key written without "=" has a null value and is passed over.
    while (iterator && git_config_next(&entry, iterator.get()) == 0)
        if (entry->value)
            values.emplace_back(entry->value);
    return values;
}

// A remote exists, for libgit2, when its name is valid and it has a URL or a push URL.
bool remote_configured(git_config* config, const std::string& name)
{
    // The return code says whether the check could run and `valid` holds its answer, so both must
    // be good before the name is built into a key.
    int valid = 0;
    if (git_remote_name_is_valid(&valid, name.c_str()) != 0 || !valid)
        return false;
    return config_string(config, "remote." + name + ".url") || config_string(config, "remote." + name + ".pushurl");
}

// The URL of remote `name`, or none when it does not exist or has no URL.
// The URL as configured, before any "url.<base>.insteadOf" rewrite: a clone of a GitHub
// repository that fetches through a mirror still belongs to that repository.
std::optional<std::string> remote_url(git_config* config, const std::string& name)
{
    return config_string(config, "remote." + name + ".url");
}

// Changes `text` only on a match, so alternatives can be chained with || and each one is tried on
// the same input.
bool strip_prefix(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Removes the whole run: "owner/repo//" becomes "owner/repo", and a text of nothing but slashes
// ends up empty.
void strip_trailing_slashes(std::string_view& text)
{
    while (text.ends_with('/'))
        text.remove_suffix(1);
}

// Untracked files count as changes, also inside untracked directories. Ignored files do not,
// because no flag asks for them.
Result<bool> has_local_changes(git_repository* repo)
{
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
    StatusListPtr list = TRY_CONTEXT(take(git_status_list_new, repo, &options), "read worktree status");
    for (size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
        if (git_status_byindex(list.get(), i)->status != GIT_STATUS_CURRENT)
            return true;
    }
    return false;
}

// A status that cannot be read is passed on as an error of its own, so it blocks the caller just
// as a change does.
Result<void> require_clean(git_repository* repo)
{
    if (TRY(has_local_changes(repo)))
        return platform::fail("local changes detected");
    return {};
}

} // namespace

Result<std::vector<std::string>> list_remote_names(git_repository* repo)
{
    ConfigPtr config = TRY_CONTEXT(take(git_repository_config_snapshot, repo), "list remotes");
    ConfigIteratorPtr iterator = TRY_CONTEXT(take(git_config_iterator_new, config.get()), "list remotes");
    // As libgit2 lists them: each name with a URL or a push URL once, sorted.
    std::vector<std::string> names;
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, iterator.get()) == 0) {
        // A view into the iterator's entry: trimming it leaves the entry alone, and the name is
        // copied out before the next step replaces the entry.
        std::string_view key = entry->name;
        if (!strip_prefix(key, "remote."))
            continue;
        // The suffix is cut from the end, so a name may itself contain dots: "remote.a.b.pushurl"
        // loses "remote." and then 8 characters, leaving "a.b". A key such as "remote.pushdefault"
        // has neither suffix and is skipped.
        if (key.ends_with(".url"))
            key.remove_suffix(4);
        else if (key.ends_with(".pushurl"))
            key.remove_suffix(8);
        else
            continue;
        if (is_valid_utf8(key))
            names.emplace_back(key);
    }
    std::ranges::sort(names);
    // std::unique drops only equal neighbours, so the sort has to come first. Duplicates are
    // normal: a remote with both a URL and a push URL was added twice.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool remote_exists(git_repository* repo, const std::string& name)
{
    // A configuration that cannot be read answers false, the same as an unknown name.
    ConfigPtr config = take_or_null(git_repository_config_snapshot, repo);
    return config && remote_configured(config.get(), name);
}

std::optional<BranchUpstream> branch_upstream(git_repository* repo, std::string_view branch)
{
    ConfigPtr config = take_or_null(git_repository_config_snapshot, repo);
    if (!config)
        return std::nullopt;
    // Dots and slashes in the branch name need no escaping, since a key is split at its first and
    // last dot: "branch.feature/v1.2.remote" has the subsection "feature/v1.2".
    const std::string section = "branch." + std::string(branch);
    std::optional<std::string> remote = config_string(config.get(), section + ".remote");
    std::optional<std::string> merge = config_string(config.get(), section + ".merge");
    if (!remote || !merge || remote->empty() || merge->empty())
        return std::nullopt;
    // With "." the merged ref already lies in this repository, so no refspec applies and it serves
    // as the tracking ref unchanged.
    if (*remote == ".")
        return BranchUpstream { *remote, *merge, *merge };
    // Without this check, fetch refspecs left behind by a remote that has no URL would still
    // produce an upstream.
    if (!remote_configured(config.get(), *remote))
        return std::nullopt;
    // The first fetch refspec whose source covers the merged branch maps it; a negative
    // one ("^refs/heads/x") maps nothing, and the git program does not let it hide one.
    for (const std::string& text : config_strings(config.get(), "remote." + *remote + ".fetch")) {
        if (text.starts_with('^'))
            continue;
        // The 1 parses the text as a fetch refspec. One that does not parse is skipped like one
        // that does not cover the merged ref.
        RefspecPtr refspec = take_or_null(git_refspec_parse, text.c_str(), 1);
        if (!refspec || !git_refspec_src_matches(refspec.get(), merge->c_str()))
            continue;
        // For example "+refs/heads/m*:refs/remotes/narrow/m*" turns "refs/heads/main" into
        // "refs/remotes/narrow/main". The first covering refspec decides: if it has no destination
        // the answer is none, and later ones are not tried.
        auto tracking = take_buffer(git_refspec_transform, refspec.get(), merge->c_str());
        if (!tracking || tracking->empty())
            return std::nullopt;
        return BranchUpstream { *remote, *merge, std::move(*tracking) };
    }
    return std::nullopt;
}

ReferencePtr upstream_reference(git_repository* repo, std::string_view branch)
{
    std::optional<BranchUpstream> upstream = branch_upstream(repo, branch);
    if (!upstream)
        return nullptr;
    // Null here means the upstream is configured but its ref does not exist, for instance because
    // it was never fetched.
    return take_or_null(git_reference_lookup, repo, upstream->tracking_ref.c_str());
}

std::optional<std::string> head_upstream_remote(git_repository* repo)
{
    // On a branch without commits HEAD does not resolve and the result is null. A detached HEAD
    // does resolve, but not to a branch. Both give none.
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head || !git_reference_is_branch(head.get()))
        return std::nullopt;
    const char* name = git_reference_shorthand(head.get());
    std::optional<BranchUpstream> upstream = name ? branch_upstream(repo, name) : std::nullopt;
    // A branch can track a local branch; only a remote-tracking upstream names a remote.
    if (!upstream || upstream->remote == "." || !std::string_view(upstream->tracking_ref).starts_with("refs/remotes/")
        || !take_or_null(git_reference_lookup, repo, upstream->tracking_ref.c_str()))
        return std::nullopt;
    return std::move(upstream->remote);
}

Result<void> fetch(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    for (const std::string& name : TRY(list_remote_names(repo.get()))) {
        // Connecting needs a git_remote, so the look-up that the configuration reads avoid is used
        // here, once for each remote.
        RemotePtr remote = TRY_CONTEXT(take(git_remote_lookup, repo.get(), name.c_str()), "find remote " + quote(name));
        // A new state for every remote lets each one be offered the credentials afresh. The
        // callbacks hold a pointer to it, so it has to outlive the fetch call.
        RemoteCallbackState state;
        git_fetch_options options;
        git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
        options.callbacks = TRY_CONTEXT(remote_callbacks(state, RemoteOperation::Fetch), "fetch remote " + quote(name));
        // The first null selects the remote's configured refspecs, the second the default reflog
        // message.
        int code = git_remote_fetch(remote.get(), nullptr, &options, nullptr);
        if (code < 0)
            return std::unexpected(network_error(code, state).context("fetch remote " + quote(name)));
    }
    return {};
}

Result<void> pull(std::string_view repo_path)
{
    // An error from run_git itself gets the "run git pull" context; a git that ran and exited with
    // failure is reported below from its standard error.
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, { "pull" }), "run git pull");
    if (!output.success())
        return platform::fail("git pull failed: " + output_text(output.stderr_bytes));
    return {};
}

std::optional<GithubRemoteRepo> parse_github_remote_repo(std::string_view url, std::string_view host)
{
    // Blanks go first, because a trailing one would hide the slashes from the next step.
    std::string_view text = trim_unicode(url);
    strip_trailing_slashes(text);
    // Each prefix includes the separator after the host, so a longer host name that merely begins
    // with `host` does not match. The comparison is case-sensitive.
    std::string web = "://" + std::string(host) + "/";
    if (!(strip_prefix(text, "https" + web) || strip_prefix(text, "http" + web)
            || strip_prefix(text, "ssh://git@" + std::string(host) + "/")
            || strip_prefix(text, "git@" + std::string(host) + ":")))
        return std::nullopt;
    strip_trailing_slashes(text);
    // Only one ".git" is removed, so "repo.git.git" names the repository "repo.git".
    if (text.ends_with(".git"))
        text.remove_suffix(4);
    std::vector<std::string_view> pieces;
    // Splits at slashes and drops empty pieces. For "owner//repo" (11 characters) it takes 0 to 5,
    // finds nothing at 6, takes 7 to 11, and stops with start at 12.
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('/', start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Exactly two pieces are accepted: an owner alone is refused, and so is a page below the
    // repository such as "owner/repo/tree/main".
    if (pieces.size() != 2)
        return std::nullopt;
    return GithubRemoteRepo { std::string(pieces[0]), std::string(pieces[1]) };
}

Result<std::optional<GithubRemoteRepo>> current_github_remote_repo(std::string_view repo_path)
{
    RepositoryLease repo = TRY(lease_repository(repo_path));
    ConfigPtr config = TRY_CONTEXT(take(git_repository_config_snapshot, repo.get()), "read configuration");
    // Origin loses its precedence only when the upstream's remote has a URL that is not a GitHub
    // one. Without an upstream remote, or when that remote has no URL, origin is still tried
    // first.
    bool try_origin = true;
    if (std::optional<std::string> remote = head_upstream_remote(repo.get())) {
        if (auto url = remote_url(config.get(), *remote)) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
            try_origin = false;
        }
    }
    if (try_origin) {
        if (auto url = remote_url(config.get(), "origin")) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
        }
    }
    // Goes through the remotes in sorted order, origin among them, so origin can still be chosen
    // here after its own step was skipped.
    for (const std::string& name : TRY(list_remote_names(repo.get()))) {
        if (auto url = remote_url(config.get(), name)) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
        }
    }
    return std::nullopt;
}

Result<std::optional<FileStamp>> config_stamp(git_repository* repo)
{
    // Linked worktrees share the common directory, so all of them are stamped by the same file.
    const char* common = git_repository_commondir(repo);
    if (!common)
        return std::nullopt;
    FileStamp stamp = stamp_file((std::filesystem::path(common) / "config").string());
    if (!stamp.exists)
        return std::nullopt;
    return stamp;
}

Result<std::optional<FileStamp>> config_stamp(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return config_stamp(repo.get());
}

Result<void> sync_current_branch_to_head(
    std::string_view repo_path, std::string_view expected_branch, std::string_view target_head_sha)
{
    std::string branch(trim_unicode(expected_branch));
    if (branch.empty())
        return platform::fail("branch name is empty");
    std::string sha(trim_unicode(target_head_sha));
    if (sha.empty())
        return platform::fail("target head sha is empty");
    {
        // This handle is closed at the end of the block, before the fetch opens its own. Checking
        // here refuses a changed tree without touching the network.
        RepositoryPtr repo = TRY(open_repository(repo_path));
        TRY(require_clean(repo.get()));
    }
    TRY(fetch(repo_path));

    // Opened again after the fetch, so HEAD and the objects are read as they are now.
    RepositoryPtr repo = TRY(open_repository(repo_path));
    ReferencePtr head = TRY_CONTEXT(take(git_repository_head, repo.get()), "read HEAD reference");
    if (!git_reference_is_branch(head.get()))
        return platform::fail("current HEAD is detached");
    std::string current = git_reference_shorthand(head.get());
    if (current != branch)
        return platform::fail("current branch " + quote(current) + " does not match expected branch " + quote(branch));
    const git_oid* head_id = git_reference_target(head.get());
    if (!head_id)
        return platform::fail("read HEAD target");
    git_oid target;
    // Needs the full hexadecimal id; an abbreviated one does not parse.
    TRY_CONTEXT(check(git_oid_fromstr(&target, sha.c_str())), "parse target pull request head sha");
    // Being there already is success. It has to be settled here, because libgit2 does not count a
    // commit as its own descendant and the test below would refuse it.
    if (git_oid_equal(&target, head_id))
        return {};
    // The commit itself is not used; the look-up gives a clear error when none of the fetched refs
    // brought it in.
    TRY_CONTEXT(take(git_commit_lookup, repo.get(), &target), "find target commit " + sha + " after fetch");
    // Returns 1 for a descendant, 0 for none and a negative code on error. The check lets 0
    // through, and the comparison after it refuses diverged or older targets.
    int descends = git_graph_descendant_of(repo.get(), &target, head_id);
    TRY_CONTEXT(check(descends), "compare current branch and target pull request head");
    if (descends != 1)
        return platform::fail("target pull request head is not a fast-forward from the current branch");

    ReferencePtr local = TRY_CONTEXT(
        take(git_branch_lookup, repo.get(), branch.c_str(), GIT_BRANCH_LOCAL), "find local branch " + quote(branch));
    // The forced checkout below would overwrite edits made while the fetch ran.
    TRY(require_clean(repo.get()));
    // The branch moves before the files do, because the checkout below takes its content from the
    // commit HEAD leads to.
    TRY_CONTEXT(take(git_reference_set_target, local.get(), &target, "norla: sync to PR head"),
        "advance local branch to pull request head");
    TRY_CONTEXT(check(git_repository_set_head(repo.get(), ("refs/heads/" + branch).c_str())),
        "point HEAD at synced local branch");
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    // HEAD already names the new commit while the files are still those of the old one. A checkout
    // without force would take that difference for local edits and leave the files as they are.
    options.checkout_strategy = GIT_CHECKOUT_FORCE;
    TRY_CONTEXT(check(git_checkout_head(repo.get(), &options)), "checkout synced pull request head");
    return {};
}

} // namespace git::branch
