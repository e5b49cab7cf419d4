#pragma once

// The network-facing half of the branch module and the link between a clone and GitHub.

#include "git/libgit2.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git::branch {

struct GithubRemoteRepo {
    std::string owner;
    std::string repo;
    bool operator==(const GithubRemoteRepo&) const = default;
};

// The host GitHub remote URLs name.
inline constexpr std::string_view kGithubWebHost = "github.com";

// The names of the repository's remotes in configuration order; names that are not
// UTF-8 are left out. Error context "list remotes".
Result<std::vector<std::string>> list_remote_names(git_repository* repo);

// Whether a remote of that name is configured.
bool remote_exists(git_repository* repo, const std::string& name);

// The remote of HEAD's upstream, when HEAD is on a branch whose upstream is a
// remote-tracking branch.
std::optional<std::string> head_upstream_remote(git_repository* repo);

// Fetches every remote with its configured refspecs, in order; the first failure ends it.
Result<void> fetch(std::string_view repo_path);

// `git pull`; a failure quotes git's standard error.
Result<void> pull(std::string_view repo_path);

// Owner and repository of a GitHub web, SSH or scp-style URL; none for anything else.
// `host` is the application's GitHub web host setting.
std::optional<GithubRemoteRepo> parse_github_remote_repo(std::string_view url, std::string_view host = kGithubWebHost);

// The GitHub repository of the clone: its upstream's remote, then origin, then the first
// remote with a GitHub URL. Each call costs a regular-expression match inside libgit2 that
// is never freed, so callers read it again only when `config_stamp` changed.
Result<std::optional<GithubRemoteRepo>> current_github_remote_repo(std::string_view repo_path);

// The modification time and size of the configuration file the repository reads (the
// `config` of its common git directory); none when it has none. An unchanged stamp means
// its remotes and upstreams are as they were.
struct ConfigStamp {
    std::int64_t modified_ns = 0;
    std::uintmax_t size = 0;
    bool operator==(const ConfigStamp&) const = default;
};
Result<std::optional<ConfigStamp>> config_stamp(std::string_view repo_path);
// The same, through a repository the caller holds open.
Result<std::optional<ConfigStamp>> config_stamp(git_repository* repo);

// Fast-forwards `expected_branch` (which HEAD must be on) to `target_head_sha` after
// fetching, with the reflog message "norla: sync to PR head". Refuses when the working
// tree has changes, checked both before and after the fetch.
Result<void> sync_current_branch_to_head(
    std::string_view repo_path, std::string_view expected_branch, std::string_view target_head_sha);

} // namespace git::branch
