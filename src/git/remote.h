#pragma once

// The network-facing half of the branch module and the link between a clone and GitHub.

#include "git/file_stamp.h"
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

// The names of the repository's remotes (each with a URL or a push URL), sorted; names
// that are not UTF-8 are left out. Error context "list remotes".
Result<std::vector<std::string>> list_remote_names(git_repository* repo);

// Whether a remote of that name is configured.
bool remote_exists(git_repository* repo, const std::string& name);

// The upstream the configuration gives local branch `branch` (a short name), as the git
// program and libgit2 read it: "branch.<name>.remote" and "branch.<name>.merge", the
// merged ref mapped through the first of the remote's fetch refspecs that covers it.
// None without both keys, for a remote that does not exist or when no refspec covers
// the merged ref. Nothing here looks the remote up in libgit2 (see remote.cpp), so these
// may run on every status poll.
struct BranchUpstream {
    std::string remote; // "." when the branch tracks a local one
    std::string merge; // the branch as the remote names it: "refs/heads/main"
    std::string tracking_ref; // "refs/remotes/origin/main"; `merge` for a local one
    bool operator==(const BranchUpstream&) const = default;
};
std::optional<BranchUpstream> branch_upstream(git_repository* repo, std::string_view branch);
// The ref of that upstream, when it exists (as `git_branch_upstream` hands it out).
ReferencePtr upstream_reference(git_repository* repo, std::string_view branch);

// The remote of HEAD's upstream, when HEAD is on a branch whose upstream is a
// remote-tracking branch that exists.
std::optional<std::string> head_upstream_remote(git_repository* repo);

// Fetches every remote with its configured refspecs, in order; the first failure ends it.
Result<void> fetch(std::string_view repo_path);

// `git pull`; a failure quotes git's standard error.
Result<void> pull(std::string_view repo_path);

// Owner and repository of a GitHub web, SSH or scp-style URL; none for anything else.
// `host` is the application's GitHub web host setting.
std::optional<GithubRemoteRepo> parse_github_remote_repo(std::string_view url, std::string_view host = kGithubWebHost);

// The GitHub repository of the clone: its upstream's remote, then origin, then the first
// remote with a GitHub URL. Callers that poll read it again only when `config_stamp`
// changed.
Result<std::optional<GithubRemoteRepo>> current_github_remote_repo(std::string_view repo_path);

// The stamp of the configuration file the repository reads (the `config` of its common
// git directory); none when it has none. An unchanged stamp means its remotes and
// upstreams are as they were.
Result<std::optional<FileStamp>> config_stamp(std::string_view repo_path);
// The same, through a repository the caller holds open.
Result<std::optional<FileStamp>> config_stamp(git_repository* repo);

// Fast-forwards `expected_branch` (which HEAD must be on) to `target_head_sha` after
// fetching, with the reflog message "norla: sync to PR head". Refuses when the working
// tree has changes, checked both before and after the fetch.
Result<void> sync_current_branch_to_head(
    std::string_view repo_path, std::string_view expected_branch, std::string_view target_head_sha);

} // namespace git::branch
