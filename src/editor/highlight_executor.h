#pragma once

// Where a document's highlighting runs: work on a background thread, and jobs on the UI
// thread after a delay. A task is cancelled through its handle: dropping the handle
// stops a job that has not started and every later step of the same task.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace editor {

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled))
    {
    }
    ~TaskHandle() { cancel(); }
    TaskHandle(TaskHandle&& other) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept
    {
        cancel();
        cancelled_ = std::move(other.cancelled_);
        return *this;
    }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    void cancel()
    {
        if (cancelled_)
            cancelled_->store(true);
        cancelled_.reset();
    }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

class HighlightExecutor {
public:
    virtual ~HighlightExecutor() = default;
    // Any thread: runs `job` on the UI thread once `delay` has passed.
    virtual void post_ui(std::chrono::milliseconds delay, std::function<void()> job) = 0;
    // Any thread: runs `job` on a background thread.
    virtual void post_background(std::function<void()> job) = 0;
};

// A self-contained executor for tests and tools that run without the UI framework (the
// application uses GuiHighlightExecutor). UI jobs wait in a timed queue that the owner
// runs with run_due(); background jobs run on one worker thread, or inline when made with
// Background::Inline. Time is the steady clock unless set by advance().
class QueueHighlightExecutor final : public HighlightExecutor {
public:
    enum class Background { Thread, Inline };
    using Clock = std::chrono::steady_clock;

    explicit QueueHighlightExecutor(Background background = Background::Thread, bool manual_time = false);
    ~QueueHighlightExecutor() override;

    void post_ui(std::chrono::milliseconds delay, std::function<void()> job) override;
    void post_background(std::function<void()> job) override;

    // UI thread: runs every UI job that is due, in order of due time then posting.
    void run_due();
    // Manual time only: moves time forward step by step, running due jobs, waiting for
    // background work after each step.
    void advance(std::chrono::milliseconds duration);
    // Waits until no background job is queued or running.
    void wait_background_idle();

private:
    Clock::time_point now() const;
    void work();

    bool manual_time_;
    Background background_;
    Clock::time_point manual_now_ {};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, std::function<void()>> ui_jobs_;
    std::deque<std::function<void()>> background_jobs_;
    std::size_t background_running_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace editor
