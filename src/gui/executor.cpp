#include "gui/executor.h"

#include "platform/base/ui_thread.h"

#include <algorithm>
#include <cassert>

namespace gui {

namespace {
Dispatcher* g_current = nullptr;
}

ThreadPool::ThreadPool(std::size_t threads, std::function<void()> on_job_done)
    : thread_limit_(std::max<std::size_t>(1, threads))
    , on_job_done_(std::move(on_job_done))
{
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void ThreadPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Threads start lazily: most test processes never need the whole pool.
        if (idle_ < jobs_.size() && threads_.size() < thread_limit_)
            threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void ThreadPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        job = nullptr; // release captures before reporting completion
        on_job_done_();
    }
}

Dispatcher::Dispatcher(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock))
    , main_thread_(std::this_thread::get_id())
{
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    background_ = std::make_unique<ThreadPool>(cores - 1, [this] { job_done(); });
    // Waiting threads cost little, and a page opens with about ten requests at once: each
    // has a thread of its own rather than waiting for another's answer.
    blocking_ = std::make_unique<ThreadPool>(32, [this] { job_done(); });
    image_loads_ = std::make_unique<ThreadPool>(8, [this] { job_done(); });
    assert(g_current == nullptr && "one dispatcher per process at a time");
    g_current = this;
    norla::mark_ui_thread();
}

Dispatcher::~Dispatcher()
{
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
        changed_.wait(lock, [this] { return !foreground_.empty() || off_thread_jobs_ == 0; });
    }
}

} // namespace gui
