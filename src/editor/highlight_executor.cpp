/*
 * Runs highlighting jobs from its own queues. UI jobs wait in a map ordered by due time until the
 * owner runs them, and background jobs go to one worker or run at once in the caller. A single
 * mutex guards both queues, and the condition variable announces new work as well as finished
 * work. Queued jobs run with the mutex released, so they can post more.
 */
#include "editor/highlight_executor.h"

namespace editor {

QueueHighlightExecutor::QueueHighlightExecutor(Background background, bool manual_time)
    : manual_time_(manual_time)
    , background_(background)
{
    if (background_ == Background::Thread)
        worker_ = std::thread([this] { work(); });
}

QueueHighlightExecutor::~QueueHighlightExecutor()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Background jobs that haven't started are dropped, not run.
        background_jobs_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
}

QueueHighlightExecutor::Clock::time_point QueueHighlightExecutor::now() const
{
    return manual_time_ ? manual_now_ : Clock::now();
}

void QueueHighlightExecutor::post_ui(std::chrono::milliseconds delay, std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    ui_jobs_.emplace(now() + delay, std::move(job));
}

void QueueHighlightExecutor::post_background(std::function<void()> job)
{
    if (background_ == Background::Inline) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        background_jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void QueueHighlightExecutor::run_due()
{
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            auto first = ui_jobs_.begin();
            if (first == ui_jobs_.end() || first->first > now())
                return;
            job = std::move(first->second);
            ui_jobs_.erase(first);
        }
        job();
    }
}

// Steps from one due time to the next instead of jumping. With jobs due at 10 and 30 ms, advancing
// by 20 stops at 10, runs that job, then ends at 20. A job posted along the way also runs if it
// falls due in time.
void QueueHighlightExecutor::advance(std::chrono::milliseconds duration)
{
    auto target = manual_now_ + duration;
    while (true) {
        wait_background_idle();
        run_due();
        wait_background_idle();
        std::lock_guard lock(mutex_);
        auto first = ui_jobs_.begin();
        if (first == ui_jobs_.end() || first->first > target)
            break;
        manual_now_ = std::max(manual_now_, first->first);
    }
    manual_now_ = target;
    run_due();
}

void QueueHighlightExecutor::wait_background_idle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return background_jobs_.empty() && background_running_ == 0; });
}

void QueueHighlightExecutor::work()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !background_jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(background_jobs_.front());
            background_jobs_.pop_front();
            // Counted under the same lock that empties the queue, so a waiter can't see idle
            // between taking a job and running it.
            ++background_running_;
        }
        job();
        {
            std::lock_guard lock(mutex_);
            --background_running_;
        }
        changed_.notify_all();
    }
}

} // namespace editor
