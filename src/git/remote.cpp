#include "git/remote.h"

#include "git/git_program.h"
#include "git/quote.h"
#include "git/remote_callbacks.h"
#include "git/repository.h"
#include "git/text.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace git::branch {
namespace {

// The URL of remote `name`, or none when it does not exist or has no URL.
// The URL as configured, before any "url.<base>.insteadOf" rewrite: a clone of a GitHub
// repository that fetches through a mirror still belongs to that repository. Reading the
// configuration also skips the remote lookup's URL rewriting, which allocates on every call.
std::optional<std::string> remote_url(git_repository* repo, const std::string& name)
{
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) != 0)
        return std::nullopt;
    Owned<git_config> config(raw);
    git_buf buf = GIT_BUF_INIT;
    const std::string key = "remote." + name + ".url";
    if (git_config_get_string_buf(&buf, config.get(), key.c_str()) != 0) {
        git_buf_dispose(&buf);
        return std::nullopt;
    }
    std::string url(buf.ptr, buf.size);
    git_buf_dispose(&buf);
    return url;
}

bool strip_prefix(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

void strip_trailing_slashes(std::string_view& text)
{
    while (text.ends_with('/'))
        text.remove_suffix(1);
}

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

Result<void> require_clean(git_repository* repo)
{
    if (TRY(has_local_changes(repo)))
        return platform::fail("local changes detected");
    return {};
}

} // namespace

Result<std::vector<std::string>> list_remote_names(git_repository* repo)
{
    std::vector<std::string> names = TRY_CONTEXT(take_strings(git_remote_list, repo), "list remotes");
    std::erase_if(names, [](const std::string& name) { return !is_valid_utf8(name); });
    return names;
}

bool remote_exists(git_repository* repo, const std::string& name)
{
    return take_or_null(git_remote_lookup, repo, name.c_str()) != nullptr;
}

std::optional<std::string> head_upstream_remote(git_repository* repo)
{
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head || !git_reference_is_branch(head.get()))
        return std::nullopt;
    ReferencePtr upstream = take_or_null(git_branch_upstream, head.get());
    if (!upstream)
        return std::nullopt;
    // A branch can track a local branch; only a remote-tracking upstream names a remote.
    std::string_view full = git_reference_name(upstream.get());
    constexpr std::string_view prefix = "refs/remotes/";
    if (!full.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = full.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::string(rest.substr(0, slash));
}

Result<void> fetch(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    for (const std::string& name : TRY(list_remote_names(repo.get()))) {
        RemotePtr remote = TRY_CONTEXT(take(git_remote_lookup, repo.get(), name.c_str()), "find remote " + quote(name));
        RemoteCallbackState state;
        git_fetch_options options;
        git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
        options.callbacks = remote_callbacks(state, RemoteOperation::Fetch);
        int code = git_remote_fetch(remote.get(), nullptr, &options, nullptr);
        if (code < 0)
            return std::unexpected(network_error(code, state).context("fetch remote " + quote(name)));
    }
    return {};
}

Result<void> pull(std::string_view repo_path)
{
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, { "pull" }), "run git pull");
    if (!output.success())
        return platform::fail("git pull failed: " + output_text(output.stderr_bytes));
    return {};
}

std::optional<GithubRemoteRepo> parse_github_remote_repo(std::string_view url, std::string_view host)
{
    std::string_view text = trim_unicode(url);
    strip_trailing_slashes(text);
    std::string web = "://" + std::string(host) + "/";
    if (!(strip_prefix(text, "https" + web) || strip_prefix(text, "http" + web)
            || strip_prefix(text, "ssh://git@" + std::string(host) + "/")
            || strip_prefix(text, "git@" + std::string(host) + ":")))
        return std::nullopt;
    strip_trailing_slashes(text);
    if (text.ends_with(".git"))
        text.remove_suffix(4);
    std::vector<std::string_view> pieces;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('/', start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() != 2)
        return std::nullopt;
    return GithubRemoteRepo { std::string(pieces[0]), std::string(pieces[1]) };
}

Result<std::optional<GithubRemoteRepo>> current_github_remote_repo(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    bool try_origin = true;
    if (std::optional<std::string> remote = head_upstream_remote(repo.get())) {
        if (auto url = remote_url(repo.get(), *remote)) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
            try_origin = false;
        }
    }
    if (try_origin) {
        if (auto url = remote_url(repo.get(), "origin")) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
        }
    }
    for (const std::string& name : TRY(list_remote_names(repo.get()))) {
        if (auto url = remote_url(repo.get(), name)) {
            if (auto parsed = parse_github_remote_repo(*url))
                return parsed;
        }
    }
    return std::nullopt;
}

Result<std::optional<ConfigStamp>> config_stamp(git_repository* repo)
{
    const char* common = git_repository_commondir(repo);
    if (!common)
        return std::nullopt;
    const std::filesystem::path config = std::filesystem::path(common) / "config";
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(config, ec);
    if (ec)
        return std::nullopt;
    const auto size = std::filesystem::file_size(config, ec);
    if (ec)
        return std::nullopt;
    return ConfigStamp { std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count(),
        size };
}

Result<std::optional<ConfigStamp>> config_stamp(std::string_view repo_path)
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
        RepositoryPtr repo = TRY(open_repository(repo_path));
        TRY(require_clean(repo.get()));
    }
    TRY(fetch(repo_path));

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
    TRY_CONTEXT(check(git_oid_fromstr(&target, sha.c_str())), "parse target pull request head sha");
    if (git_oid_equal(&target, head_id))
        return {};
    TRY_CONTEXT(take(git_commit_lookup, repo.get(), &target), "find target commit " + sha + " after fetch");
    int descends = git_graph_descendant_of(repo.get(), &target, head_id);
    TRY_CONTEXT(check(descends), "compare current branch and target pull request head");
    if (descends != 1)
        return platform::fail("target pull request head is not a fast-forward from the current branch");

    ReferencePtr local = TRY_CONTEXT(
        take(git_branch_lookup, repo.get(), branch.c_str(), GIT_BRANCH_LOCAL), "find local branch " + quote(branch));
    // The forced checkout below would overwrite edits made while the fetch ran.
    TRY(require_clean(repo.get()));
    TRY_CONTEXT(take(git_reference_set_target, local.get(), &target, "norla: sync to PR head"),
        "advance local branch to pull request head");
    TRY_CONTEXT(check(git_repository_set_head(repo.get(), ("refs/heads/" + branch).c_str())),
        "point HEAD at synced local branch");
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = GIT_CHECKOUT_FORCE;
    TRY_CONTEXT(check(git_checkout_head(repo.get(), &options)), "checkout synced pull request head");
    return {};
}

} // namespace git::branch
