#include "git/status_candidates.h"

#include "git/libgit2.h"
#include "git/repository.h"
#include "platform/base/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace git::status {
namespace {

// As git shares its stat checks: a worker for every 500 entries, at most 20 (and no more
// than there are cores), each a part on the blocking pool's threads (or the calling
// thread's), since stating files waits on the file system. Handing a part to a thread
// costs less than stating 500 files, so a tree of 5,000 files is compared by ten.
constexpr size_t kEntriesPerWorker = 500;
// Entries of one folder compared in one go: a large folder is shared among workers.
constexpr size_t kEntriesPerItem = 512;
constexpr unsigned kMaxWorkers = 20;

unsigned worker_count(size_t items)
{
    // Asked once: each ask reads the kernel's list of online processors, and the Git page
    // polls status about once a second.
    static const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    size_t wanted = std::max<size_t>(1, items / kEntriesPerWorker);
    return static_cast<unsigned>(std::min<size_t>({ wanted, hardware, kMaxWorkers }));
}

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

// Whether the file's stat data differs from its entry's in what libgit2's status
// compares before it reads a file.
bool stat_differs(const git_index_entry& entry, const struct stat& info)
{
    if (mode_of(info) != entry.mode || static_cast<uint32_t>(info.st_size) != entry.file_size)
        return true;
    if (!same_time(entry.mtime, info.st_mtim) || !same_time(entry.ctime, info.st_ctim))
        return true;
    return static_cast<uint32_t>(info.st_ino) != entry.ino || info.st_uid != entry.uid || info.st_gid != entry.gid;
}

// Written no earlier than the index itself: equal stat data proves nothing.
bool racily_clean(const git_index_entry& entry, const struct timespec& index_time)
{
    return entry.mtime.seconds > index_time.tv_sec
        || (entry.mtime.seconds == index_time.tv_sec
            && static_cast<int64_t>(entry.mtime.nanoseconds) >= index_time.tv_nsec);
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

// Files a status reads from the index besides the listed ones: attributes choose the
// filters through which files are compared, and submodules are found through these.
bool read_beside(std::string_view path)
{
    std::string_view name = path.substr(path.rfind('/') + 1);
    return name == ".gitattributes" || name == ".gitmodules";
}

bool ignores_case(git_repository* repo)
{
    ConfigPtr config = take_or_null(git_repository_config_snapshot, repo);
    int value = 0;
    return config && git_config_get_bool(&value, config.get(), "core.ignorecase") == 0 && value;
}

class Scan {
public:
    Scan(git_repository* repo, const IndexFile& index, const struct timespec& index_time, std::string root)
        : repo_(repo)
        , index_(index)
        , index_time_(index_time)
        , root_(std::move(root))
        , count_(index.size())
    {
    }

    std::optional<StatusCandidates> run()
    {
        collect_tracked_folders();
        unsigned workers = worker_count(count_);
        std::vector<Found> found(workers);
        std::atomic<size_t> next_item { 0 };
        std::atomic<bool> failed { false };
        platform::run_parts(platform::PartsPool::Blocking, workers, workers, [&](size_t k) {
            for (size_t i; (i = next_item++) < work_.size() && !failed;)
                scan(work_[i], found[k], failed);
        });
        if (failed)
            return std::nullopt;

        StatusCandidates out;
        for (Found& part : found) {
            std::move(part.paths.begin(), part.paths.end(), std::back_inserter(out.paths));
            out.racily_clean.insert(out.racily_clean.end(), part.racily_clean.begin(), part.racily_clean.end());
        }
        size_t worktree_paths = out.paths.size();
        if (!add_staged(out.paths))
            return std::nullopt;
        out.staged = out.paths.size() > worktree_paths;
        std::sort(out.paths.begin(), out.paths.end());
        out.paths.erase(std::unique(out.paths.begin(), out.paths.end()), out.paths.end());
        std::sort(out.racily_clean.begin(), out.racily_clean.end());
        if (std::any_of(out.paths.begin(), out.paths.end(), read_as_pattern))
            return std::nullopt;
        out.entries = entries_for(out.paths);
        return out;
    }

private:
    struct Found {
        std::vector<std::string> paths;
        std::vector<size_t> racily_clean;
    };

    struct Folder {
        std::string_view path; // empty for the root
        std::vector<size_t> files; // positions of the entries directly inside, in index order
    };

    // A run of one folder's entries for one worker; the first run also reads the folder.
    struct WorkItem {
        size_t folder;
        size_t first;
        size_t end;
    };

    void collect_tracked_folders()
    {
        add_folder(std::string_view());
        std::string_view last_parent;
        size_t last = 0;
        for (size_t i = 0; i < count_; ++i) {
            std::string_view path = index_.path(i);
            size_t slash = path.rfind('/');
            std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            // Entries come sorted, so most share the previous entry's folder.
            if (i == 0 || parent != last_parent) {
                last = add_folder(parent);
                last_parent = parent;
            }
            folders_[last].files.push_back(i);
        }
        for (size_t id = 0; id < folders_.size(); ++id) {
            size_t files = folders_[id].files.size();
            work_.push_back({ id, 0, std::min(files, kEntriesPerItem) });
            for (size_t first = kEntriesPerItem; first < files; first += kEntriesPerItem)
                work_.push_back({ id, first, std::min(files, first + kEntriesPerItem) });
        }
    }

    // The folder's id, adding it and the parents it lies in when new.
    size_t add_folder(std::string_view folder)
    {
        if (auto found = folder_ids_.find(folder); found != folder_ids_.end())
            return found->second;
        size_t id = folders_.size();
        for (std::string_view path = folder;;) {
            if (!folder_ids_.try_emplace(path, folders_.size()).second)
                break;
            folders_.push_back({ path, {} });
            if (path.empty())
                break;
            size_t slash = path.rfind('/');
            path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        }
        return id;
    }

    // Opens the folder once for its run of entries: each is compared by stat data relative
    // to it, sparing a walk of the whole path per file. The first run also reads the
    // folder: names the index does not hold are candidates, and so is a tracked folder
    // that is no longer a folder, with everything below it.
    void scan(const WorkItem& item, Found& out, std::atomic<bool>& failed) const
    {
        const Folder& folder = folders_[item.folder];
        int fd = ::open(join_path(root_, folder.path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                failed = true;
                return;
            }
            // Gone, or no longer a folder (its parent's read names it): its entries are missing.
            for (size_t i = item.first; i < item.end; ++i)
                out.paths.emplace_back(index_.path(folder.files[i]));
            return;
        }
        compare_stat_data(fd, folder, item, out);
        if (item.first != 0) {
            ::close(fd);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            failed = true;
            return;
        }
        read_names(dir, folder, out);
        ::closedir(dir);
    }

    void compare_stat_data(int fd, const Folder& folder, const WorkItem& item, Found& out) const
    {
        size_t name_offset = folder.path.empty() ? 0 : folder.path.size() + 1;
        for (size_t i = item.first; i < item.end; ++i) {
            size_t position = folder.files[i];
            git_index_entry entry = index_.entry(position);
            struct stat info;
            if (always_candidate(entry) || ::fstatat(fd, entry.path + name_offset, &info, AT_SYMLINK_NOFOLLOW) != 0
                || stat_differs(entry, info)) {
                out.paths.emplace_back(entry.path);
            } else if (racily_clean(entry, index_time_)) {
                out.paths.emplace_back(entry.path);
                out.racily_clean.push_back(position);
            }
        }
    }

    void read_names(DIR* dir, const Folder& folder, Found& out) const
    {
        std::string path;
        while (const dirent* item = ::readdir(dir)) {
            std::string_view name = item->d_name;
            if (name == "." || name == ".." || name == ".git")
                continue;
            path.assign(folder.path);
            if (!folder.path.empty())
                path += '/';
            path += name;
            if (folder_ids_.contains(path)) {
                if (!is_folder(dir, *item))
                    out.paths.push_back(path);
                continue;
            }
            if (!holds_file(folder, path))
                out.paths.push_back(path);
        }
    }

    static bool is_folder(DIR* dir, const dirent& item)
    {
        if (item.d_type != DT_UNKNOWN)
            return item.d_type == DT_DIR;
        struct stat info;
        return ::fstatat(::dirfd(dir), item.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }

    // Whether the index holds `path`, a name directly inside `folder`: only that folder's
    // own entries can.
    bool holds_file(const Folder& folder, std::string_view path) const
    {
        auto found = std::lower_bound(folder.files.begin(), folder.files.end(), path,
            [this](size_t position, std::string_view wanted) { return index_.path(position) < wanted; });
        return found != folder.files.end() && index_.path(*found) == path;
    }

    // The entries a status of `paths` reads: at or below each path.
    std::vector<size_t> entries_for(const std::vector<std::string>& paths) const
    {
        std::vector<size_t> out;
        for (const std::string& path : paths) {
            for (size_t at = index_.lower_bound(path); at < count_ && index_.path(at) == path; ++at)
                out.push_back(at);
            // Not right after the path itself: "a-b" and "a.txt" sort between "a" and "a/".
            std::string folder = path + "/";
            for (size_t at = index_.lower_bound(folder); at < count_ && index_.path(at).starts_with(folder); ++at)
                out.push_back(at);
        }
        for (size_t i = 0; i < count_; ++i) {
            if (read_beside(index_.path(i)))
                out.push_back(i);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // Entries that differ between HEAD and the index, walking HEAD's trees beside the
    // sorted entries and skipping every folder whose cache tree equals HEAD's.
    bool add_staged(std::vector<std::string>& out)
    {
        TreePtr head = find_head_tree(repo_);
        if (!head) {
            for (size_t i = 0; i < count_; ++i)
                out.emplace_back(index_.path(i));
            return true;
        }
        const std::optional<CacheTreeNode>& cache = index_.cache_tree();
        cursor_ = 0;
        if (cache && skip_if_unchanged(&*cache, *git_tree_id(head.get()), ""))
            return true;
        std::string prefix;
        if (!walk(head.get(), prefix, cache ? &*cache : nullptr, out))
            return false;
        take_entries_before(std::nullopt, out);
        return true;
    }

    // Index entries ordered before `bound` (all when none), which HEAD does not hold.
    void take_entries_before(std::optional<std::string_view> bound, std::vector<std::string>& out)
    {
        for (; cursor_ < count_ && (!bound || index_.path(cursor_) < *bound); ++cursor_)
            out.emplace_back(index_.path(cursor_));
    }

    void take_entries_under(std::string_view prefix, std::vector<std::string>& out)
    {
        for (; cursor_ < count_ && index_.path(cursor_).starts_with(prefix); ++cursor_)
            out.emplace_back(index_.path(cursor_));
    }

    // Steps over the entries of `folder` (ending in "/", or empty for the root) when its
    // cache tree is valid and names the same tree as HEAD.
    bool skip_if_unchanged(const CacheTreeNode* node, const git_oid& head_tree, std::string_view folder)
    {
        if (!node || !node->valid() || !git_oid_equal(&node->id, &head_tree))
            return false;
        size_t end = cursor_ + static_cast<size_t>(node->entry_count);
        if (end > count_ || (folder.empty() && end != count_))
            return false;
        bool inside
            = end == cursor_ || (index_.path(cursor_).starts_with(folder) && index_.path(end - 1).starts_with(folder));
        if (!inside || (end < count_ && !folder.empty() && index_.path(end).starts_with(folder)))
            return false;
        cursor_ = end;
        return true;
    }

    // HEAD's `tree` under `prefix` beside the entries from `cursor_` on. A stack of open
    // trees rather than a call per level: the depth is the repository's.
    bool walk(git_tree* tree, std::string& prefix, const CacheTreeNode* cache, std::vector<std::string>& out)
    {
        struct Level {
            TreePtr owned; // none for `tree`, which the caller owns
            git_tree* tree = nullptr;
            const CacheTreeNode* cache = nullptr;
            size_t next = 0;
            size_t prefix_length = 0; // of `prefix` down to this tree, its "/" included
        };
        std::vector<Level> levels;
        levels.push_back({ nullptr, tree, cache, 0, prefix.size() });
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == git_tree_entrycount(level.tree)) {
                prefix.resize(level.prefix_length);
                levels.pop_back();
                if (!levels.empty())
                    take_entries_under(prefix, out);
                continue;
            }
            const git_tree_entry* item = git_tree_entry_byindex(level.tree, level.next++);
            prefix.resize(level.prefix_length);
            prefix += git_tree_entry_name(item);
            if (git_tree_entry_type(item) == GIT_OBJECT_TREE) {
                prefix += '/';
                take_entries_before(prefix, out);
                const CacheTreeNode* sub = level.cache ? level.cache->child(git_tree_entry_name(item)) : nullptr;
                if (skip_if_unchanged(sub, *git_tree_entry_id(item), prefix))
                    continue;
                TreePtr subtree = take_or_null(git_tree_lookup, repo_, git_tree_entry_id(item));
                if (!subtree)
                    return false;
                git_tree* opened = subtree.get();
                levels.push_back({ std::move(subtree), opened, sub, 0, prefix.size() });
                continue;
            }
            take_entries_before(prefix, out);
            bool matched = false;
            for (; cursor_ < count_ && index_.path(cursor_) == prefix; ++cursor_) {
                git_index_entry entry = index_.entry(cursor_);
                matched = true;
                if (GIT_INDEX_ENTRY_STAGE(&entry) > 0 || entry.mode != git_tree_entry_filemode(item)
                    || !git_oid_equal(&entry.id, git_tree_entry_id(item)))
                    out.push_back(prefix);
            }
            if (!matched)
                out.push_back(prefix);
        }
        return true;
    }

    git_repository* repo_;
    const IndexFile& index_;
    struct timespec index_time_;
    std::string root_;
    size_t count_;
    std::unordered_map<std::string_view, size_t> folder_ids_;
    std::vector<Folder> folders_;
    std::vector<WorkItem> work_;
    size_t cursor_ = 0;
};

} // namespace

std::optional<StatusCandidates> find_status_candidates(
    git_repository* repo, const IndexFile& index, const struct timespec& index_time)
{
    const char* root = git_repository_workdir(repo);
    if (!root || ignores_case(repo))
        return std::nullopt;
    return Scan(repo, index, index_time, root).run();
}

} // namespace git::status
