#pragma once

// Whether the Git page's next status poll has anything to read. Where the kernel can watch
// the working tree and the git folders (inotify, through the editor's file watch), a poll
// reads only after something changed there; elsewhere, and while the files cannot say all
// (a merge or rebase in progress, state of the page's own that a status clears), every
// poll reads, as without a watch. The page's poll ticks ask `due` off the main thread, so
// an idle repository wakes neither the UI thread nor the pool; a tick that is due goes to
// the UI thread, which takes the snapshot as it always did.

#include "gui/clock.h"
#include "gui/task.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct git_repository;

namespace editor {
class FileWatch;
}

namespace workspace::git_page {

// A watched repository is still read whole this often: a change no watch sees (the user's
// global ignore file or configuration, a submodule's own git folder) shows within it.
inline constexpr std::chrono::seconds kWatchedFullReadInterval { 30 };
// A repository no watch could be had for (too many folders, inotify's limits, a network
// mount) is tried again after this; meanwhile every poll reads.
inline constexpr std::chrono::minutes kWatchRetryInterval { 5 };

class StatusPoll {
public:
    StatusPoll();
    ~StatusPoll();
    StatusPoll(const StatusPoll&) = delete;
    StatusPoll& operator=(const StatusPoll&) = delete;

    // The repository the page polls (none: nothing). A new one makes the next poll due.
    // Any thread, as everything here.
    void set_repository(const std::optional<std::filesystem::path>& repo);
    // Makes the next poll due whatever the watch says: a poll's result was dropped after
    // it had taken the changes.
    void force();
    // The page holds state that a poll's read should meet every time (an error a status
    // clears, a file to open with the next status): every poll is due while it does.
    void set_eager(bool eager);
    // Whether the next poll should read: a repository is chosen and there is no watch of
    // it, or the watch saw a change, or the whole read is due, or it was asked for.
    bool due() const;

    // On the blocking pool, at the start of a poll's read of `repo` through `open`, before
    // anything is read: keeps a watch of the repository's folders (made or made again when
    // its folders changed) and takes what it saw. Returns whether the git folders may have
    // changed since the last read: always, without a watch.
    bool begin_read(const std::string& repo, git_repository* open);
    // After the read: while a merge or a rebase is in progress, every poll is due.
    void end_read(bool merge_or_rebase);

    // Whether the repository's folders are watched now; for tests.
    bool watching() const;

private:
    struct Watches;
    gui::TimePoint now() const;
    mutable std::mutex mutex_;
    std::optional<std::string> repo_;
    std::unique_ptr<Watches> watches_; // of `watched_repo_`
    std::string watched_repo_;
    std::string given_up_repo_; // no watch could be had at `given_up_at_`
    gui::TimePoint given_up_at_ {};
    gui::TimePoint last_full_read_ {};
    bool forced_ = true;
    bool eager_ = false;
    bool in_progress_ = false;
};

// Finishes on the main thread at the first of ticks `delay` apart at which `poll` is due.
// The ticks run off the main thread (see `gui::Clock::schedule_off_main`); dropping the
// task stops them.
gui::Task<void> next_due_poll(std::shared_ptr<const StatusPoll> poll, gui::Duration delay);

} // namespace workspace::git_page
