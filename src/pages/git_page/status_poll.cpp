#include "pages/git_page/status_poll.h"

#include "editor/file_watch.h"
#include "git/status_sources.h"
#include "gui/executor.h"

#include <utility>

namespace workspace::git_page {

// The two watches of one repository: its working tree's folders, and its git folders.
struct StatusPoll::Watches {
    std::unique_ptr<editor::FileWatch> work_tree;
    std::unique_ptr<editor::FileWatch> git;

    // Both, or none when either cannot be had.
    static std::unique_ptr<Watches> make(git_repository* open)
    {
        std::optional<git::status::StatusSources> sources = git::status::status_sources(open);
        if (!sources)
            return nullptr;
        auto watches = std::make_unique<Watches>();
        // An ignore file can hide or show a folder; the index can hold a file forced into an
        // ignored one; the configuration and `info/exclude` name ignore rules too.
        watches->work_tree = editor::FileWatch::create_for_folders(sources->work_tree, { ".gitignore" });
        watches->git = editor::FileWatch::create_for_folders(sources->git, { "index", "config", "exclude" });
        if (!watches->work_tree || !watches->git)
            return nullptr;
        return watches;
    }

    bool changed() const { return work_tree->changed() || git->changed(); }
};

StatusPoll::StatusPoll() = default;
StatusPoll::~StatusPoll() = default;

gui::TimePoint StatusPoll::now() const
{
    // The dispatcher's clock, so that tests drive the whole read by hand too.
    gui::Dispatcher* dispatcher = gui::Dispatcher::current();
    return dispatcher ? dispatcher->clock().now() : std::chrono::steady_clock::now();
}

void StatusPoll::set_repository(const std::optional<std::filesystem::path>& repo)
{
    std::lock_guard lock(mutex_);
    std::optional<std::string> path;
    if (repo)
        path = repo->string();
    if (path == repo_)
        return;
    repo_ = std::move(path);
    forced_ = true;
    in_progress_ = false;
}

void StatusPoll::force()
{
    std::lock_guard lock(mutex_);
    forced_ = true;
}

void StatusPoll::set_eager(bool eager)
{
    std::lock_guard lock(mutex_);
    eager_ = eager;
}

bool StatusPoll::due() const
{
    const gui::TimePoint at = now();
    std::lock_guard lock(mutex_);
    // Without a repository the page's tick stops the polls.
    if (!repo_ || forced_ || eager_ || in_progress_ || !editor::file_watching())
        return true;
    if (!watches_ || watched_repo_ != *repo_ || at - last_full_read_ >= kWatchedFullReadInterval)
        return true;
    return watches_->changed();
}

bool StatusPoll::begin_read(const std::string& repo, git_repository* open)
{
    const gui::TimePoint at = now();
    std::unique_lock lock(mutex_);
    forced_ = false;
    if (!editor::file_watching()) {
        watches_.reset();
        watched_repo_.clear();
        return true;
    }
    bool remake = !watches_ || watched_repo_ != repo;
    bool git_changed = true;
    if (!remake) {
        // Taken before anything is read: a change made during the read shows at the next poll.
        const editor::FileWatch::Changes tree = watches_->work_tree->take_changes();
        const editor::FileWatch::Changes git = watches_->git->take_changes();
        remake = tree.structure || git.structure;
        git_changed = git.any || at - last_full_read_ >= kWatchedFullReadInterval;
    }
    if (remake) {
        watches_.reset();
        watched_repo_.clear();
        if (given_up_repo_ == repo && at - given_up_at_ < kWatchRetryInterval)
            return true;
        // Listing the folders takes a while on a large tree: `due` must not wait for it.
        lock.unlock();
        std::unique_ptr<Watches> made = Watches::make(open);
        lock.lock();
        if (!made) {
            given_up_repo_ = repo;
            given_up_at_ = at;
            return true;
        }
        watches_ = std::move(made);
        watched_repo_ = repo;
        given_up_repo_.clear();
    }
    if (git_changed)
        last_full_read_ = at;
    return git_changed;
}

void StatusPoll::end_read(bool merge_or_rebase)
{
    std::lock_guard lock(mutex_);
    in_progress_ = merge_or_rebase;
}

bool StatusPoll::watching() const
{
    std::lock_guard lock(mutex_);
    return watches_ && repo_ && watched_repo_ == *repo_;
}

namespace {

// One tick: finishes `due` when the poll is due, else waits for the next.
void arm_tick(gui::Promise<void> due, std::shared_ptr<const StatusPoll> poll, gui::Duration delay)
{
    gui::Dispatcher* dispatcher = gui::Dispatcher::current();
    if (!dispatcher)
        return;
    dispatcher->schedule_off_main(delay, [due = std::move(due), poll = std::move(poll), delay]() mutable {
        if (due.cancelled())
            return;
        if (poll->due())
            due.complete();
        else
            arm_tick(std::move(due), std::move(poll), delay);
    });
}

} // namespace

gui::Task<void> next_due_poll(std::shared_ptr<const StatusPoll> poll, gui::Duration delay)
{
    gui::Promise<void> due;
    arm_tick(due, std::move(poll), delay);
    return due.task();
}

} // namespace workspace::git_page
