#pragma once

// Time source for timers. The application uses the event loop's timers; tests use
// `ManualClock`, whose time only moves when the test advances it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace gui {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Calls `fire` once, on the main thread, when `delay` has passed. Thread-safe.
    virtual void schedule(Duration delay, std::function<void()> fire) = 0;
    // Calls `fire` once when `delay` has passed without waking the main thread's event
    // loop: on a timer thread, which `fire` must not hold up (it decides, and hands any
    // work on). Thread-safe.
    virtual void schedule_off_main(Duration delay, std::function<void()> fire) = 0;
};

// Fires callbacks at their times, in time order, on a thread of its own that the first
// one starts. Callbacks must return quickly: they share the thread. Destroying it drops
// the callbacks not yet due and waits for one that is running.
class TimerThread {
public:
    TimerThread() = default;
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;
    ~TimerThread();

    void schedule(TimePoint at, std::function<void()> fire);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t sequence_ = 0;
    std::map<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers_;
    bool stopping_ = false;
    std::thread thread_;
};

// Time stands still until `advance`; due timers then fire in deadline order (ties in
// scheduling order) on the thread that advances, those off the main thread's loop too.
class ManualClock final : public Clock {
public:
    TimePoint now() const override;
    void schedule(Duration delay, std::function<void()> fire) override;
    void schedule_off_main(Duration delay, std::function<void()> fire) override;
    void advance(Duration by);
    std::size_t pending_timers() const;
    // Of them, those that fire on the main thread's loop.
    std::size_t pending_main_thread_timers() const;

private:
    struct Timer {
        std::function<void()> fire;
        bool main_thread = true;
    };
    void add(Duration delay, std::function<void()> fire, bool main_thread);

    mutable std::mutex mutex_;
    TimePoint now_ {};
    std::uint64_t sequence_ = 0;
    std::map<std::pair<TimePoint, std::uint64_t>, Timer> timers_;
};

} // namespace gui
