/*
 * Runs posted jobs on threads that share one queue, guarded by one mutex along with the idle count
 * and the stop flag.
 */
#include "platform/base/thread_pool.h"

#include <algorithm>

namespace platform {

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
    // The lock is released by now: a woken thread needs it to see `stopping_` and return, or the
    // joins would never end.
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
            // Lets post() compare waiting threads with queued jobs: 1 idle and 2 queued starts
            // another thread, if below the limit.
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so a job may itself post to this pool.
        job();
        job = nullptr; // release captures before reporting completion
        if (on_job_done_)
            on_job_done_();
    }
}

} // namespace platform
