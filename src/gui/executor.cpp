/*
 * Passes jobs to the main thread's queue or to one of three thread pools, and keeps count of those
 * in the pools. A post to a pool raises the count before handing the job over, and the pool calls
 * job_done to lower it. run_until_parked relies on this: it drains the queue, then sleeps on
 * changed_ until there is a new foreground job or the count is 0. mutex_ guards the queue, both
 * counters and wake_, and jobs run with it released.
 */
#include "gui/executor.h"

#include "platform/base/ui_thread.h"

#include <algorithm>
#include <cassert>

namespace gui {

namespace {

Dispatcher* g_current = nullptr;

// The background and blocking pools as the parts of calls use them: their jobs count as
// the dispatcher's, so that `run_until_parked` waits for them too.
class PostThrough final : public platform::WorkPool {
public:
    // `post` chooses the pool: the constructor below passes post_background for one object and
    // post_blocking for the other.
    PostThrough(Dispatcher& dispatcher, void (Dispatcher::*post)(std::function<void()>), std::size_t threads)
        : dispatcher_(dispatcher)
        , post_(post)
        , threads_(threads)
    {
    }
    void post(std::function<void()> job) override { (dispatcher_.*post_)(std::move(job)); }
    std::size_t thread_count() const override { return threads_; }

private:
    Dispatcher& dispatcher_;
    void (Dispatcher::*post_)(std::function<void()>);
    std::size_t threads_;
};

} // namespace

// The registrations refer to the two pools above them. Members are destroyed in reverse order, so
// the registrations go first.
struct Dispatcher::PartsPools {
    PostThrough background;
    PostThrough blocking;
    platform::UsePartsPool use_background { platform::PartsPool::Compute, background };
    platform::UsePartsPool use_blocking { platform::PartsPool::Blocking, blocking };
};

Dispatcher::Dispatcher(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock))
    , main_thread_(std::this_thread::get_id())
{
    // hardware_concurrency may return 0 when the number is not known; taking at least 2 leaves one
    // worker after the main thread's share.
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    background_ = std::make_unique<platform::ThreadPool>(cores - 1, [this] { job_done(); });
    // Waiting threads cost little, and a page opens with about ten requests at once: each
    // has a thread of its own rather than waiting for another's answer.
    blocking_ = std::make_unique<platform::ThreadPool>(32, [this] { job_done(); });
    image_loads_ = std::make_unique<platform::ThreadPool>(8, [this] { job_done(); });
    parts_pools_.reset(new PartsPools { { *this, &Dispatcher::post_background, background_->thread_count() },
        { *this, &Dispatcher::post_blocking, blocking_->thread_count() } });
    assert(g_current == nullptr && "one dispatcher per process at a time");
    g_current = this;
    norla::mark_ui_thread();
}

Dispatcher::~Dispatcher()
{
    // Goes first, so that parts of calls stop being sent to the pools before the pools are
    // destroyed.
    parts_pools_.reset();
    background_.reset();
    blocking_.reset();
    image_loads_.reset();
    // The clock's timer thread may hand a tick to the queue: it stops while the queue lives.
    clock_.reset();
    if (g_current == this)
        g_current = nullptr;
    norla::unmark_ui_thread();
}

Dispatcher* Dispatcher::current()
{
    return g_current;
}

void Dispatcher::post_foreground(std::function<void()> job)
{
    // The callback is copied under the lock but called after it is released, because it may post
    // again and the mutex cannot be locked twice by one thread. It is needed only when the queue
    // was empty; otherwise a wake was already due.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        if (foreground_.empty())
            wake = wake_;
        foreground_.push_back(std::move(job));
        ++foreground_posts_;
    }
    changed_.notify_all();
    if (wake)
        wake();
}

void Dispatcher::post_background(std::function<void()> job)
{
    {
        // Counted before the handover: a quick job could otherwise finish first and take the
        // unsigned count below 0.
        std::lock_guard lock(mutex_);
        ++off_thread_jobs_;
    }
    background_->post(std::move(job));
}

void Dispatcher::post_blocking(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        ++off_thread_jobs_;
    }
    blocking_->post(std::move(job));
}

void Dispatcher::post_image_load(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        ++off_thread_jobs_;
    }
    image_loads_->post(std::move(job));
}

void Dispatcher::schedule(Duration delay, std::function<void()> fire)
{
    clock_->schedule(delay, std::move(fire));
}

void Dispatcher::schedule_off_main(Duration delay, std::function<void()> fire)
{
    clock_->schedule_off_main(delay, std::move(fire));
}

std::uint64_t Dispatcher::foreground_posts() const
{
    std::lock_guard lock(mutex_);
    return foreground_posts_;
}

void Dispatcher::job_done()
{
    {
        std::lock_guard lock(mutex_);
        --off_thread_jobs_;
    }
    changed_.notify_all();
}

void Dispatcher::set_wake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool Dispatcher::run_one_foreground()
{
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (foreground_.empty())
            return false;
        // Taken out of the queue before it runs, so the job itself may post more work or drain the
        // queue.
        job = std::move(foreground_.front());
        foreground_.pop_front();
    }
    job();
    return true;
}

void Dispatcher::drain_foreground()
{
    assert(on_main_thread());
    while (run_one_foreground()) { }
}

void Dispatcher::run_until_parked()
{
    assert(on_main_thread());
    for (;;) {
        drain_foreground();
        std::unique_lock lock(mutex_);
        if (foreground_.empty() && off_thread_jobs_ == 0)
            return;
        // Waiting releases the lock, so jobs can post and finish meanwhile. After either condition
        // the loop starts over, since the last pool job may have left foreground work behind.
        changed_.wait(lock, [this] { return !foreground_.empty() || off_thread_jobs_ == 0; });
    }
}

} // namespace gui
