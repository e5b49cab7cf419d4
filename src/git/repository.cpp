#include "git/repository.h"

#include "git/quote.h"
#include "git/text.h"
#include "platform/base/ui_thread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>

namespace git {
namespace {

// libgit2 says "could not find repository at …" for a missing folder, a file and a plain
// folder alike; the user is told which of the three it is.
Error not_found_cause(std::string_view path, Error library)
{
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (!std::filesystem::exists(status))
        return Error("no such folder");
    if (!std::filesystem::is_directory(status))
        return Error("not a folder");
    if (std::filesystem::exists(std::filesystem::path(path) / ".git", error))
        return library; // a broken repository: libgit2 says what is wrong with it
    return Error(std::string(kNotARepository));
}

std::atomic<std::uint64_t> open_count { 0 };

std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Where the handle's reads came from: what it caches of them is good while these hold.
std::vector<FileStamp> stamps_for(std::string_view path, git_repository* repo)
{
    const std::string git_dir = git_directory(repo);
    const std::string common = common_directory(repo);
    std::vector<FileStamp> stamps;
    stamps.push_back(stamp_file(std::string(path), true));
    stamps.push_back(stamp_file(git_dir, true));
    if (const char* workdir = git_repository_workdir(repo)) {
        // A `.git` file names the git folder; a `.git` folder's times move with every lock.
        const std::string dot_git = join_path(trimmed(workdir), ".git");
        std::error_code error;
        stamps.push_back(stamp_file(dot_git, std::filesystem::is_directory(dot_git, error)));
    }
    for (const std::string& dir : { git_dir, common }) {
        stamps.push_back(stamp_file(dir + "/config"));
        stamps.push_back(stamp_file(dir + "/config.worktree"));
    }
    for (const char* file : { "/objects/pack", "/objects/info/alternates", "/shallow", "/info/grafts", "/commondir" })
        stamps.push_back(stamp_file(common + file));
    // Where libgit2 looks for the global, XDG and system files, whether or not they are
    // there yet: one written later changes what the handle would read.
    const std::pair<git_config_level_t, const char*> levels[] = {
        { GIT_CONFIG_LEVEL_GLOBAL, ".gitconfig" },
        { GIT_CONFIG_LEVEL_XDG, "config" },
        { GIT_CONFIG_LEVEL_SYSTEM, "gitconfig" },
    };
    for (const auto& [level, name] : levels) {
        git_buf found = GIT_BUF_INIT;
        if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &found) == 0 && found.ptr) {
            std::string_view list(found.ptr, found.size);
            while (!list.empty()) {
                const size_t end = std::min(list.find(GIT_PATH_LIST_SEPARATOR), list.size());
                if (end > 0)
                    stamps.push_back(stamp_file(join_path(list.substr(0, end), name)));
                list.remove_prefix(std::min(end + 1, list.size()));
            }
        }
        git_buf_dispose(&found);
    }
    return stamps;
}

// The handles kept between leases, most recently given back first. A few: the Git page
// reads one repository, a second read of it (a history page beside a poll) may run at the
// same time, and a switch to another repository pushes the oldest out.
struct KeptHandle {
    std::string path;
    RepositoryPtr repo;
    std::vector<FileStamp> stamps;
};

constexpr size_t kKeptHandles = 4;

struct KeptHandles {
    std::mutex mutex;
    std::list<KeptHandle> handles;
};

KeptHandles& kept_handles()
{
    // Never destroyed: a pool thread may give a handle back while the process exits.
    static KeptHandles* kept = new KeptHandles;
    return *kept;
}

std::optional<KeptHandle> take_kept(std::string_view path)
{
    KeptHandles& kept = kept_handles();
    std::lock_guard lock(kept.mutex);
    auto found = std::ranges::find_if(kept.handles, [&](const KeptHandle& handle) { return handle.path == path; });
    if (found == kept.handles.end())
        return std::nullopt;
    KeptHandle handle = std::move(*found);
    kept.handles.erase(found);
    return handle;
}

} // namespace

RepositoryLease& RepositoryLease::operator=(RepositoryLease&& other) noexcept
{
    if (this != &other) {
        give_back();
        path_ = std::move(other.path_);
        repo_ = std::move(other.repo_);
        stamps_ = std::move(other.stamps_);
    }
    return *this;
}

RepositoryLease::~RepositoryLease()
{
    give_back();
}

void RepositoryLease::give_back()
{
    if (!repo_)
        return;
    std::list<KeptHandle> dropped;
    {
        KeptHandles& kept = kept_handles();
        std::lock_guard lock(kept.mutex);
        kept.handles.push_front({ std::move(path_), std::move(repo_), std::move(stamps_) });
        while (kept.handles.size() > kKeptHandles)
            dropped.splice(dropped.begin(), kept.handles, std::prev(kept.handles.end()));
    }
    // `dropped` frees its handles here, outside the lock: unmapping packs takes a while.
}

Result<RepositoryLease> lease_repository(std::string_view path, std::source_location caller)
{
    norla::expect_off_ui_thread(caller.function_name(), caller);
    RepositoryLease lease;
    if (std::optional<KeptHandle> kept = take_kept(path); kept && stamps_hold(kept->stamps)) {
        lease.path_ = std::move(kept->path);
        lease.repo_ = std::move(kept->repo);
        lease.stamps_ = std::move(kept->stamps);
        return lease;
    }
    lease.repo_ = TRY(open_repository(path, caller));
    lease.path_ = std::string(path);
    lease.stamps_ = stamps_for(path, lease.repo_.get());
    return lease;
}

Result<RepositoryLease> lease_worktree_repository(std::string_view path, std::source_location caller)
{
    RepositoryLease lease = TRY(lease_repository(path, caller));
    if (git_repository_is_bare(lease.get()))
        return platform::fail(quote(path) + " is a bare repository: it has no working tree");
    return lease;
}

std::uint64_t repository_open_count()
{
    return open_count.load(std::memory_order_relaxed);
}

Result<RepositoryPtr> open_repository(std::string_view path, std::source_location caller)
{
    norla::expect_off_ui_thread(caller.function_name(), caller);
    TRY_CONTEXT(ensure_libgit2(), "open repo at " + quote(path));
    open_count.fetch_add(1, std::memory_order_relaxed);
    git_repository* raw = nullptr;
    const int code = git_repository_open(&raw, std::string(path).c_str());
    if (code == GIT_ENOTFOUND)
        return std::unexpected(not_found_cause(path, libgit2_error(code)).context("open repo at " + quote(path)));
    if (code < 0)
        return std::unexpected(libgit2_error(code).context("open repo at " + quote(path)));
    return RepositoryPtr(raw);
}

Result<RepositoryPtr> open_worktree_repository(std::string_view path, std::source_location caller)
{
    RepositoryPtr repo = TRY(open_repository(path, caller));
    if (git_repository_is_bare(repo.get()))
        return platform::fail(quote(path) + " is a bare repository: it has no working tree");
    return repo;
}

TreePtr find_head_tree(git_repository* repo)
{
    return object_as<git_tree>(take_or_null(git_revparse_single, repo, "HEAD^{tree}"));
}

TreeEntryPtr find_tree_entry(git_tree* tree, std::string_view path)
{
    path = path.substr(0, path.find('\0'));
    git_repository* repo = git_tree_owner(tree);
    TreePtr below; // the tree searched after the first, kept while its entry is read
    for (;;) {
        const size_t slash = path.find('/');
        const std::string name(path.substr(0, slash));
        if (name.empty())
            return nullptr;
        const git_tree_entry* entry = git_tree_entry_byname(tree, name.c_str());
        if (!entry || (slash != std::string_view::npos && git_tree_entry_type(entry) != GIT_OBJECT_TREE))
            return nullptr;
        if (slash == std::string_view::npos || slash + 1 == path.size())
            return take_or_null(git_tree_entry_dup, entry);
        below = take_or_null(git_tree_lookup, repo, git_tree_entry_id(entry));
        if (!below)
            return nullptr;
        tree = below.get();
        path.remove_prefix(slash + 1);
    }
}

CommitPtr find_head_commit(git_repository* repo)
{
    return object_as<git_commit>(take_or_null(git_revparse_single, repo, "HEAD^{commit}"));
}

Result<IndexPtr> repository_index(git_repository* repo)
{
    IndexPtr index = TRY(take(git_repository_index, repo));
    // The handle caches its index; pick up changes other processes wrote since.
    TRY(check(git_index_read(index.get(), 0)));
    return index;
}

Result<TreePtr> index_tree(git_repository* repo)
{
    IndexPtr index = TRY(repository_index(repo));
    git_oid tree_id;
    TRY(check(git_index_write_tree(&tree_id, index.get())));
    return take(git_tree_lookup, repo, &tree_id);
}

std::optional<std::string_view> readable_summary(git_commit* commit)
{
    if (const char* summary = git_commit_summary(commit); summary && is_valid_utf8(summary))
        return summary;
    if (const char* message = git_commit_message(commit); message && is_valid_utf8(message))
        return message;
    return std::nullopt;
}

Result<std::vector<BranchHandle>> list_branch_handles(git_repository* repo, git_branch_t kind)
{
    BranchIteratorPtr iterator = TRY(take(git_branch_iterator_new, repo, kind));
    std::vector<BranchHandle> out;
    for (;;) {
        git_reference* raw = nullptr;
        git_branch_t type = GIT_BRANCH_LOCAL;
        int code = git_branch_next(&raw, &type, iterator.get());
        if (code == GIT_ITEROVER)
            return out;
        TRY(check(code));
        BranchHandle branch { .ref = ReferencePtr(raw), .type = type, .name = {} };
        const char* name = nullptr;
        TRY(check(git_branch_name(&name, branch.ref.get())));
        branch.name = name ? name : "";
        out.push_back(std::move(branch));
    }
}

bool is_remote_head_alias(std::string_view name)
{
    return name.size() >= 5 && name.ends_with("/HEAD");
}

std::string git_directory(git_repository* repo)
{
    return trimmed(git_repository_path(repo));
}

std::string common_directory(git_repository* repo)
{
    return trimmed(git_repository_commondir(repo));
}

std::string join_path(std::string_view root, std::string_view path)
{
    std::string out(root);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out.append(path);
    return out;
}

} // namespace git
