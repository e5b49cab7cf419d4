#pragma once

// How every operation reaches its repository: opened from the path the caller holds, used
// within one call, released before returning. Writes open afresh; the reads that run again
// and again (the Git page's poll, history pages) lease a handle kept open between calls.

#include "git/file_stamp.h"
#include "git/libgit2.h"

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// The root cause of opening a folder that holds no repository.
inline constexpr std::string_view kNotARepository = "not a git repository";

// Opens the repository at exactly `path` (a working-tree root holding `.git`, or a git
// directory); parents are not searched. Error: "open repo at <quoted path>" over the
// cause: "no such folder", "not a folder", `kNotARepository`, else libgit2's message. Every repository read starts
// here, so here is where a call on the UI thread stops a debug build or a test, naming the function that opened
// (`caller`).
Result<RepositoryPtr> open_repository(
    std::string_view path, std::source_location caller = std::source_location::current());
// As `open_repository`, for operations on the working tree: a bare repository has none
// (libgit2 would commit an empty tree or make an index for it). Error "<quoted path> is
// a bare repository: it has no working tree".
Result<RepositoryPtr> open_worktree_repository(
    std::string_view path, std::source_location caller = std::source_location::current());

// A repository handle lent to one call at a time and kept open for the next, with its
// object database, its pack mappings and the configuration it read. A kept handle is
// lent again only while the files it was opened from keep their identity, size and times
// (the repository's configuration and the global ones, the git directory, the pack
// folder, alternates, grafts and shallow list); otherwise it is dropped and the
// repository opened again, so a repack, a gc or an edited configuration is read afresh.
// New commits, branch switches and new packs need no reopening: libgit2 reads HEAD and
// loose references at every lookup, checks packed-refs and the index by their stamps, and
// rescans the packs for an object it does not find. A lease is used by one thread until
// it is released; the handle may go to another thread afterwards, never to two at once.
class RepositoryLease {
public:
    RepositoryLease() = default;
    RepositoryLease(RepositoryLease&&) noexcept = default;
    RepositoryLease& operator=(RepositoryLease&&) noexcept;
    ~RepositoryLease();

    git_repository* get() const { return repo_.get(); }

private:
    friend Result<RepositoryLease> lease_repository(std::string_view, std::source_location);
    std::string path_;
    RepositoryPtr repo_;
    std::vector<FileStamp> stamps_; // of the files the handle was opened from
    void give_back();
};

// As `open_repository`, with a handle kept from an earlier call when one is still good.
Result<RepositoryLease> lease_repository(
    std::string_view path, std::source_location caller = std::source_location::current());
// As `open_worktree_repository`, leased.
Result<RepositoryLease> lease_worktree_repository(
    std::string_view path, std::source_location caller = std::source_location::current());

// How many times a repository was opened in this process (kept handles lent again do not
// count); tests tell reopening from reuse by it.
std::uint64_t repository_open_count();

// HEAD peeled to its tree, or null when HEAD does not resolve (unborn branch, broken
// reference) or does not peel to a tree. Those cases are not errors.
TreePtr find_head_tree(git_repository* repo);

// The entry of `tree` at the relative `path` ("/" between names, a final "/" allowed after
// a folder's name; the path ends at a NUL), as `git_tree_entry_bypath` finds it but a name
// at a time in a loop: libgit2 calls itself once per name, and the path comes from
// outside. Null when there is none or a tree on the way cannot be read.
TreeEntryPtr find_tree_entry(git_tree* tree, std::string_view path);

// HEAD peeled to its commit, or null as for `find_head_tree`.
CommitPtr find_head_commit(git_repository* repo);

// The repository's index. Errors are libgit2's, without context.
Result<IndexPtr> repository_index(git_repository* repo);

// The repository's index written out as a tree object, and that tree.
Result<TreePtr> index_tree(git_repository* repo);

// The commit's summary when it reads as UTF-8, else its whole message when that does,
// else none: a message in another encoding is never shown as a lossy copy.
std::optional<std::string_view> readable_summary(git_commit* commit);

// One branch as libgit2's branch iterator hands it out.
struct BranchHandle {
    ReferencePtr ref;
    git_branch_t type = GIT_BRANCH_LOCAL;
    std::string name; // short name, bytes as stored ("origin/main" for a remote one)
};

// Every branch of `kind` (local, remote-tracking or both) in libgit2's order.
Result<std::vector<BranchHandle>> list_branch_handles(git_repository* repo, git_branch_t kind);

// Whether a remote-tracking branch name is a remote's "<remote>/HEAD" alias.
bool is_remote_head_alias(std::string_view name);

// The repository's git directory and its common directory (the main worktree's, for a
// linked worktree; else the same), without a trailing slash.
std::string git_directory(git_repository* repo);
std::string common_directory(git_repository* repo);

// `root` joined with the relative `path` by one slash.
std::string join_path(std::string_view root, std::string_view path);

} // namespace git
