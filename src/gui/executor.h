#pragma once

// Where work runs. The foreground queue is drained on the main thread (by the event loop
// in the application, by `run_until_parked` in tests); the background pool takes CPU
// work; the blocking pool takes calls that wait (network, git, files) so they never
// starve CPU work; the image pool takes picture loads, which may hang on a name lookup
// or a server that never answers, so they never hold up a page's data. All posting
// functions are thread-safe. While a dispatcher lives, the parallel parts of calls
// (`platform::run_parts`) run on its background pool, and those that wait on files on its
// blocking pool.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/clock.h"
#include "platform/base/thread_pool.h"

namespace gui {

class Dispatcher {
public:
    explicit Dispatcher(std::unique_ptr<Clock> clock);
    ~Dispatcher();

    // The dispatcher of the running application; null when none exists.
    static Dispatcher* current();

    void post_foreground(std::function<void()> job);
    void post_background(std::function<void()> job);
    void post_blocking(std::function<void()> job);
    void post_image_load(std::function<void()> job);
    // Calls `fire` on the main thread after `delay` on this dispatcher's clock.
    void schedule(Duration delay, std::function<void()> fire);
    // Calls `fire` after `delay` without waking the main thread (see
    // `Clock::schedule_off_main`): for a check that mostly finds nothing to do.
    void schedule_off_main(Duration delay, std::function<void()> fire);
    // How many jobs were posted to the foreground queue so far: each may wake the main
    // thread. For tests of what wakes an idle program.
    std::uint64_t foreground_posts() const;

    Clock& clock() { return *clock_; }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Runs queued foreground jobs until the queue is empty. Main thread only.
    void drain_foreground();
    // Runs foreground jobs and waits for background and blocking jobs until nothing is
    // queued or running (pending timers do not count). Main thread only.
    void run_until_parked();

    // Called (from any thread) when the foreground queue becomes non-empty, so an event
    // loop can schedule a drain.
    void set_wake(std::function<void()> wake);

private:
    bool run_one_foreground();
    void job_done();

    std::unique_ptr<Clock> clock_;
    std::thread::id main_thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> foreground_;
    std::uint64_t foreground_posts_ = 0; // guarded by mutex_
    std::size_t off_thread_jobs_ = 0; // queued or running in any pool
    std::function<void()> wake_;
    std::unique_ptr<platform::ThreadPool> background_;
    std::unique_ptr<platform::ThreadPool> blocking_;
    std::unique_ptr<platform::ThreadPool> image_loads_;
    struct PartsPools;
    std::unique_ptr<PartsPools> parts_pools_; // installed while the pools live
};

} // namespace gui
