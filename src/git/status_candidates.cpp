#include "git/status_candidates.h"

#include "git/index_cache_tree.h"
#include "git/libgit2.h"
#include "git/repository.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace git::status {
namespace {

constexpr size_t kEntriesPerWorker = 2000;
constexpr unsigned kMaxWorkers = 8;

unsigned worker_count(size_t items)
{
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    size_t wanted = std::max<size_t>(1, items / kEntriesPerWorker);
    return static_cast<unsigned>(std::min<size_t>({ wanted, hardware, kMaxWorkers }));
}

// Runs `work(k)` for each k below `workers`, on as many threads as can be started.
template<typename Work> void run_in_parallel(unsigned workers, const Work& work)
{
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < workers; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error&) {
            work(k);
        }
    }
    work(0);
    for (std::thread& thread : threads)
        thread.join();
}

struct Timestamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};

uint32_t mode_of(const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return GIT_FILEMODE_LINK;
    if (S_ISREG(info.st_mode))
        return (info.st_mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    return 0;
}

bool same_time(const git_index_time& recorded, const struct timespec& now)
{
    return recorded.seconds == static_cast<int32_t>(now.tv_sec)
        && recorded.nanoseconds == static_cast<uint32_t>(now.tv_nsec);
}

// Whether the file may differ from its entry: what libgit2's status compares before
// it reads a file, plus entries written no earlier than the index itself, whose equal
// stat data proves nothing ("racily clean").
bool may_differ(const git_index_entry& entry, const struct stat& info, const Timestamp& index_time)
{
    if (mode_of(info) != entry.mode || static_cast<uint32_t>(info.st_size) != entry.file_size)
        return true;
    if (!same_time(entry.mtime, info.st_mtim) || !same_time(entry.ctime, info.st_ctim))
        return true;
    if (static_cast<uint32_t>(info.st_ino) != entry.ino || info.st_uid != entry.uid || info.st_gid != entry.gid)
        return true;
    return entry.mtime.seconds > index_time.seconds
        || (entry.mtime.seconds == index_time.seconds && entry.mtime.nanoseconds >= index_time.nanoseconds);
}

// Entries that are never judged by stat data alone.
bool always_candidate(const git_index_entry& entry)
{
    return GIT_INDEX_ENTRY_STAGE(&entry) > 0 || entry.mode == GIT_FILEMODE_COMMIT
        || (entry.flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE)) != 0;
}

// Names libgit2 still parses as a pattern when it matches folders against the list
// (a leading "!" or "#", backslashes, line breaks, trailing blanks).
bool read_as_pattern(std::string_view path)
{
    if (path.empty() || path.front() == '!' || path.front() == '#' || path.back() == ' ' || path == "*")
        return true;
    return path.find_first_of("\\\t\n\v\f\r") != std::string_view::npos;
}

class Scan {
public:
    Scan(git_repository* repo, git_index* index, std::string root)
        : repo_(repo)
        , index_(index)
        , root_(std::move(root))
        , count_(git_index_entrycount(index))
    {
    }

    std::optional<StatusCandidates> run()
    {
        if (count_ > 0)
            (void)git_index_get_byindex(index_, 0); // sorts once, before other threads read
        collect_tracked_folders();
        Timestamp index_time;
        if (!read_index_time(index_time))
            return std::nullopt;
        unsigned workers = worker_count(count_);
        std::vector<std::vector<std::string>> found(workers);
        std::atomic<bool> failed { false };
        run_in_parallel(workers, [&](unsigned k) { compare_stat_data(k, workers, index_time, found[k]); });
        std::atomic<size_t> next_folder { 0 };
        std::vector<std::vector<std::string_view>> broken(workers);
        run_in_parallel(workers, [&](unsigned k) { scan_folders(next_folder, found[k], broken[k], failed); });
        if (failed)
            return std::nullopt;

        StatusCandidates out;
        for (auto& part : found)
            std::move(part.begin(), part.end(), std::back_inserter(out.paths));
        for (auto& part : broken) {
            for (std::string_view folder : part)
                add_entries_under(folder, out.paths);
        }
        size_t worktree_paths = out.paths.size();
        if (!add_staged(out.paths))
            return std::nullopt;
        out.staged = out.paths.size() > worktree_paths;
        std::sort(out.paths.begin(), out.paths.end());
        out.paths.erase(std::unique(out.paths.begin(), out.paths.end()), out.paths.end());
        if (std::any_of(out.paths.begin(), out.paths.end(), read_as_pattern))
            return std::nullopt;
        return out;
    }

private:
    std::string_view path_at(size_t position) const { return git_index_get_byindex(index_, position)->path; }

    void collect_tracked_folders()
    {
        folders_.insert(std::string_view());
        for (size_t i = 0; i < count_; ++i) {
            std::string_view path = path_at(i);
            for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
                folders_.insert(path.substr(0, slash));
        }
        folder_list_.assign(folders_.begin(), folders_.end());
    }

    bool read_index_time(Timestamp& out) const
    {
        struct stat info;
        if (::stat(join_path(git_repository_path(repo_), "index").c_str(), &info) != 0)
            return count_ == 0;
        out = { info.st_mtim.tv_sec, info.st_mtim.tv_nsec };
        return true;
    }

    void compare_stat_data(
        unsigned k, unsigned workers, const Timestamp& index_time, std::vector<std::string>& out) const
    {
        std::string full = root_;
        for (size_t i = count_ * k / workers; i < count_ * (k + 1) / workers; ++i) {
            const git_index_entry& entry = *git_index_get_byindex(index_, i);
            full.resize(root_.size());
            full += entry.path;
            struct stat info;
            if (always_candidate(entry) || ::lstat(full.c_str(), &info) != 0 || may_differ(entry, info, index_time))
                out.emplace_back(entry.path);
        }
    }

    bool tracked(const std::string& path) const
    {
        if (git_index_get_bypath(index_, path.c_str(), 0))
            return true;
        size_t at = 0;
        return git_index_find(&at, index_, path.c_str()) == 0;
    }

    // Each tracked folder is read once: names the index does not know are candidates,
    // and a tracked folder that is no longer a folder makes every entry below it one.
    void scan_folders(std::atomic<size_t>& next, std::vector<std::string>& out, std::vector<std::string_view>& broken,
        std::atomic<bool>& failed) const
    {
        std::string path;
        for (size_t i; (i = next++) < folder_list_.size() && !failed;) {
            std::string_view folder = folder_list_[i];
            int fd = ::open(join_path(root_, folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                    continue; // its parent's scan marks it broken
                failed = true;
                return;
            }
            DIR* dir = ::fdopendir(fd);
            if (!dir) {
                ::close(fd);
                failed = true;
                return;
            }
            while (const dirent* item = ::readdir(dir)) {
                std::string_view name = item->d_name;
                if (name == "." || name == ".." || name == ".git")
                    continue;
                path.assign(folder);
                if (!folder.empty())
                    path += '/';
                path += name;
                bool is_folder = item->d_type == DT_DIR;
                if (item->d_type == DT_UNKNOWN) {
                    struct stat info;
                    is_folder = ::lstat(join_path(root_, path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
                }
                auto known_folder = folders_.find(path);
                if (known_folder != folders_.end()) {
                    if (!is_folder) {
                        broken.push_back(*known_folder);
                        out.push_back(path);
                    }
                    continue;
                }
                if (!tracked(path))
                    out.push_back(path);
            }
            ::closedir(dir);
        }
    }

    void add_entries_under(std::string_view folder, std::vector<std::string>& out) const
    {
        std::string prefix = std::string(folder) + "/";
        size_t at = 0;
        if (git_index_find_prefix(&at, index_, prefix.c_str()) != 0)
            return;
        for (; at < count_ && path_at(at).starts_with(prefix); ++at)
            out.emplace_back(path_at(at));
    }

    // Entries that differ between HEAD and the index, walking HEAD's trees beside the
    // sorted entries and skipping every folder whose cache tree equals HEAD's.
    bool add_staged(std::vector<std::string>& out)
    {
        TreePtr head = find_head_tree(repo_);
        if (!head) {
            for (size_t i = 0; i < count_; ++i)
                out.emplace_back(path_at(i));
            return true;
        }
        std::optional<CacheTreeNode> cache;
        if (const git_oid* checksum = git_index_checksum(index_))
            cache = read_index_cache_tree(join_path(git_repository_path(repo_), "index"), *checksum, count_);
        cursor_ = 0;
        if (cache && skip_if_unchanged(&*cache, *git_tree_id(head.get()), ""))
            return true;
        std::string prefix;
        if (!walk(head.get(), prefix, cache ? &*cache : nullptr, out))
            return false;
        take_entries_before(std::nullopt, out);
        return true;
    }

    // Index entries ordered before `bound` (all when none) that HEAD does not hold.
    void take_entries_before(std::optional<std::string_view> bound, std::vector<std::string>& out)
    {
        for (; cursor_ < count_ && (!bound || path_at(cursor_) < *bound); ++cursor_)
            out.emplace_back(path_at(cursor_));
    }

    void take_entries_under(std::string_view prefix, std::vector<std::string>& out)
    {
        for (; cursor_ < count_ && path_at(cursor_).starts_with(prefix); ++cursor_)
            out.emplace_back(path_at(cursor_));
    }

    // Steps over the entries of `folder` (ending in "/", or the root) when its cache tree
    // is valid and names the same tree as HEAD.
    bool skip_if_unchanged(const CacheTreeNode* node, const git_oid& head_tree, std::string_view folder)
    {
        if (!node || !node->valid() || !git_oid_equal(&node->id, &head_tree))
            return false;
        size_t end = cursor_ + static_cast<size_t>(node->entry_count);
        if (end > count_ || (folder.empty() && end != count_)
            || (end > cursor_ && !path_at(cursor_).starts_with(folder))
            || (end > cursor_ && !path_at(end - 1).starts_with(folder))
            || (end < count_ && !folder.empty() && path_at(end).starts_with(folder)))
            return false;
        cursor_ = end;
        return true;
    }

    bool walk(git_tree* tree, std::string& prefix, const CacheTreeNode* cache, std::vector<std::string>& out)
    {
        size_t prefix_length = prefix.size();
        for (size_t i = 0; i < git_tree_entrycount(tree); ++i) {
            const git_tree_entry* item = git_tree_entry_byindex(tree, i);
            prefix.resize(prefix_length);
            prefix += git_tree_entry_name(item);
            if (git_tree_entry_type(item) == GIT_OBJECT_TREE) {
                prefix += '/';
                take_entries_before(prefix, out);
                const CacheTreeNode* sub = cache ? cache->child(git_tree_entry_name(item)) : nullptr;
                if (skip_if_unchanged(sub, *git_tree_entry_id(item), prefix))
                    continue;
                TreePtr subtree = take_or_null(git_tree_lookup, repo_, git_tree_entry_id(item));
                if (!subtree || !walk(subtree.get(), prefix, sub, out))
                    return false;
                take_entries_under(prefix, out);
                continue;
            }
            take_entries_before(prefix, out);
            bool matched = false;
            for (; cursor_ < count_ && path_at(cursor_) == prefix; ++cursor_) {
                const git_index_entry& entry = *git_index_get_byindex(index_, cursor_);
                matched = true;
                if (GIT_INDEX_ENTRY_STAGE(&entry) > 0 || entry.mode != git_tree_entry_filemode(item)
                    || !git_oid_equal(&entry.id, git_tree_entry_id(item)))
                    out.push_back(prefix);
            }
            if (!matched)
                out.push_back(prefix);
        }
        prefix.resize(prefix_length);
        return true;
    }

    git_repository* repo_;
    git_index* index_;
    std::string root_;
    size_t count_;
    std::unordered_set<std::string_view> folders_;
    std::vector<std::string_view> folder_list_;
    size_t cursor_ = 0;
};

} // namespace

std::optional<StatusCandidates> find_status_candidates(git_repository* repo, git_index* index)
{
    const char* root = git_repository_workdir(repo);
    if (!root || (git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE))
        return std::nullopt;
    Scan scan(repo, index, root);
    return scan.run();
}

} // namespace git::status
