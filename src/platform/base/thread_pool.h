#pragma once

// A pool of threads that run posted jobs in order of posting, started as jobs come, up to
// a limit. Posting is thread-safe.

#include "platform/base/work_pool.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ThreadPool final : public WorkPool {
public:
    // At most `threads` (at least 1) run jobs at once; `on_job_done` is called on the job's
    // thread after each job, once the job and what it captured are gone.
    explicit ThreadPool(std::size_t threads, std::function<void()> on_job_done = {});
    ~ThreadPool() override; // drops queued jobs, waits for running ones
    void post(std::function<void()> job) override;
    [[nodiscard]] std::size_t thread_count() const override { return thread_limit_; }

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t thread_limit_;
    std::size_t idle_ = 0;
    std::function<void()> on_job_done_;
    bool stopping_ = false;
};

} // namespace platform
