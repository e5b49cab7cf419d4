#include "editor/file_watch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace editor {

namespace {

std::atomic<bool> g_file_watching = false;

// Filesystems whose changes all pass through this kernel. Network and FUSE mounts are
// left out: a change made on another machine or behind the daemon raises no event.
bool is_local_filesystem(const std::string& folder)
{
    struct statfs info { };
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL: // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // f2fs
    case 0x794C7630UL: // overlay
    case 0x2FC12FC1UL: // zfs
    case 0xCA451A4EUL: // bcachefs
    case 0x52654973UL: // reiserfs
    case 0x3153464AUL: // jfs
        return true;
    default:
        return false;
    }
}

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The folder itself is gone or no longer where it was: names in it mean nothing now.
constexpr uint32_t kFolderLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

struct FileWatch::State {
    std::mutex mutex;
    bool changed = false;
    bool broken = false;
    bool structure = false; // since `take_changes` last took it
    std::optional<gui::Promise<void>> waiting;
    std::vector<std::string> structural_names; // set before the first watch, then read only

    // Under the watcher's lock, from its thread.
    void wake(bool lost, bool reshaped = false)
    {
        std::optional<gui::Promise<void>> ready;
        {
            std::lock_guard lock(mutex);
            broken = broken || lost;
            structure = structure || lost || reshaped;
            // A waiter takes the change; otherwise the next wait finishes at once.
            ready = std::exchange(waiting, std::nullopt);
            changed = !ready;
        }
        if (ready)
            ready->complete();
    }

    bool is_structural(const std::string& name) const
    {
        return std::ranges::find(structural_names, name) != structural_names.end();
    }
};

namespace {

// The process's one inotify instance and the thread that reads it.
class Watcher {
public:
    static Watcher& get()
    {
        static Watcher watcher;
        return watcher;
    }

    bool usable() const { return inotify_ >= 0 && stop_ >= 0; }

    // The folder's watch, shared with every other watch of it, for `name` in it (every
    // entry when empty); -1 when none can be had.
    int add(const std::string& folder, const std::string& name, const std::shared_ptr<FileWatch::State>& state)
    {
        std::lock_guard lock(mutex_);
        int wd = ::inotify_add_watch(inotify_, folder.c_str(), kFolderEvents);
        if (wd < 0)
            return -1;
        watches_[wd].insert({ name, state.get() });
        states_[state.get()] = state;
        start_thread();
        return wd;
    }

    void remove(const std::vector<int>& wds, FileWatch::State* state)
    {
        std::lock_guard lock(mutex_);
        for (int wd : wds) {
            auto found = watches_.find(wd);
            if (found == watches_.end())
                continue;
            std::erase_if(found->second, [state](const auto& entry) { return entry.second == state; });
            if (found->second.empty()) {
                ::inotify_rm_watch(inotify_, wd);
                watches_.erase(found);
            }
        }
        states_.erase(state);
    }

private:
    Watcher()
        : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    ~Watcher()
    {
        if (thread_.joinable()) {
            uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (inotify_ >= 0)
            ::close(inotify_);
        if (stop_ >= 0)
            ::close(stop_);
    }

    void start_thread()
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }

    void run()
    {
        // Aligned for the kernel's records; a read returns whole records only.
        alignas(inotify_event) std::array<char, 16 * 1024> buffer {};
        for (;;) {
            std::array<pollfd, 2> fds { { { inotify_, POLLIN, 0 }, { stop_, POLLIN, 0 } } };
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            for (;;) {
                ssize_t got = ::read(inotify_, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                std::lock_guard lock(mutex_);
                for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
                    inotify_event event {};
                    std::memcpy(&event, buffer.data() + at, sizeof event);
                    std::size_t record = sizeof(inotify_event) + event.len;
                    if (at + record > static_cast<std::size_t>(got))
                        break;
                    // The name is padded with zeros to its record's length.
                    std::string name = event.len ? std::string(buffer.data() + at + sizeof(inotify_event)) : "";
                    dispatch(event, name);
                    at += record;
                }
            }
        }
    }

    // Under the lock.
    void dispatch(const inotify_event& event, const std::string& name)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were dropped: any file may have changed, folders may have been made.
            for (auto& [state, kept] : states_)
                state->wake(false, true);
            return;
        }
        auto found = watches_.find(event.wd);
        if (found == watches_.end())
            return;
        const bool lost = (event.mask & kFolderLost) != 0;
        // A folder made, removed or moved in or out (not one whose attributes changed).
        const bool folder
            = (event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
        for (const auto& [watched, state] : found->second) {
            if (watched.empty())
                state->wake(lost, folder || state->is_structural(name));
            else if (lost || watched == name)
                state->wake(lost);
        }
        if (event.mask & IN_IGNORED)
            watches_.erase(found); // the kernel dropped the watch; its number may come back
    }

    int inotify_ = -1;
    int stop_ = -1;
    std::mutex mutex_;
    std::map<int, std::set<std::pair<std::string, FileWatch::State*>>> watches_;
    std::map<FileWatch::State*, std::shared_ptr<FileWatch::State>> states_;
    std::thread thread_;
};

struct Watched {
    std::string folder;
    std::string name;
};

std::optional<Watched> split(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return std::nullopt;
    return Watched { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

} // namespace

void set_file_watching(bool on)
{
    g_file_watching = on;
}

bool file_watching()
{
    return g_file_watching;
}

std::unique_ptr<FileWatch> FileWatch::create(const std::vector<std::string>& paths, LinkHandling links)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& path : paths) {
        auto watched = split(path);
        struct stat link { };
        // A link's target lives elsewhere, where its folder's events do not reach.
        bool followed_link
            = links == LinkHandling::Follow && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (!watched || followed_link)
            return nullptr;
        entries.emplace_back(std::move(watched->folder), std::move(watched->name));
    }
    return watch(entries, std::make_shared<State>());
}

std::unique_ptr<FileWatch> FileWatch::create_for_folders(
    const std::vector<std::string>& folders, std::vector<std::string> structural_names)
{
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(folders.size());
    for (const std::string& folder : folders) {
        if (folder.empty() || folder.front() != '/')
            return nullptr;
        entries.emplace_back(folder, "");
    }
    auto state = std::make_shared<State>();
    state->structural_names = std::move(structural_names);
    return watch(entries, std::move(state));
}

std::unique_ptr<FileWatch> FileWatch::watch(
    const std::vector<std::pair<std::string, std::string>>& entries, std::shared_ptr<State> state)
{
    Watcher& watcher = Watcher::get();
    if (!watcher.usable())
        return nullptr;
    std::vector<int> wds;
    wds.reserve(entries.size());
    // Folders checked once each: a working tree's share one filesystem mostly.
    std::optional<dev_t> local_device;
    for (const auto& [folder, name] : entries) {
        struct stat info { };
        const bool same_device = local_device && ::stat(folder.c_str(), &info) == 0 && info.st_dev == *local_device;
        if (!same_device) {
            if (!is_local_filesystem(folder) || ::stat(folder.c_str(), &info) != 0) {
                watcher.remove(wds, state.get());
                return nullptr;
            }
            local_device = info.st_dev;
        }
        int wd = watcher.add(folder, name, state);
        if (wd < 0) {
            watcher.remove(wds, state.get());
            return nullptr;
        }
        wds.push_back(wd);
    }
    return std::unique_ptr<FileWatch>(new FileWatch(std::move(state), std::move(wds)));
}

FileWatch::FileWatch(std::shared_ptr<State> state, std::vector<int> wds)
    : state_(std::move(state))
    , wds_(std::move(wds))
{
}

FileWatch::~FileWatch()
{
    Watcher::get().remove(wds_, state_.get());
}

gui::Task<void> FileWatch::next_change()
{
    gui::Promise<void> change;
    bool ready = false;
    {
        std::lock_guard lock(state_->mutex);
        ready = std::exchange(state_->changed, false) || state_->broken;
        if (!ready)
            state_->waiting = change;
    }
    if (ready)
        change.complete();
    return change.task();
}

bool FileWatch::broken() const
{
    std::lock_guard lock(state_->mutex);
    return state_->broken;
}

FileWatch::Changes FileWatch::take_changes()
{
    std::lock_guard lock(state_->mutex);
    Changes changes { std::exchange(state_->changed, false) || state_->broken,
        std::exchange(state_->structure, false) || state_->broken };
    return changes;
}

bool FileWatch::changed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->changed || state_->broken;
}

} // namespace editor
