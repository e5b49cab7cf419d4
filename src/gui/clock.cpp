/*
 * Runs callbacks at their deadlines, either on a background thread that sleeps until the earliest
 * one or inside the call that moves a manual clock forward. Both keep timers in a map keyed by
 * deadline and sequence number, so the first entry is the next one due and equal deadlines keep
 * their scheduling order. Both release the mutex while a callback runs, which lets that callback
 * schedule more timers.
 */
#include "gui/clock.h"

namespace gui {

TimePoint ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

TimerThread::~TimerThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        timers_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TimerThread::schedule(TimePoint at, std::function<void()> fire)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        timers_.emplace(std::pair { at, sequence_++ }, std::move(fire));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    // The new timer may be due before the one the thread is sleeping for, so the thread has to
    // wake and look at the front again.
    changed_.notify_all();
}

void TimerThread::run()
{
    std::unique_lock lock(mutex_);
    // Each wait goes back to the top, so a spurious wake-up, an earlier timer or a stop is noticed
    // before anything fires.
    while (!stopping_) {
        if (timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = timers_.begin();
        // A copy: the wait reads the time again on waking, when the timer may be gone.
        const TimePoint due = first->first.first;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        std::function<void()> fire = std::move(first->second);
        timers_.erase(first);
        lock.unlock();
        fire();
        fire = nullptr; // its captures go before the lock is taken again
        lock.lock();
    }
}

void ManualClock::schedule(Duration delay, std::function<void()> fire)
{
    add(delay, std::move(fire), true);
}

void ManualClock::schedule_off_main(Duration delay, std::function<void()> fire)
{
    add(delay, std::move(fire), false);
}

void ManualClock::add(Duration delay, std::function<void()> fire, bool main_thread)
{
    std::lock_guard lock(mutex_);
    timers_.emplace(
        std::pair { now_ + std::max(delay, Duration::zero()), sequence_++ }, Timer { std::move(fire), main_thread });
}

void ManualClock::advance(Duration by)
{
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + by;
    }
    // Fire one timer at a time so that timers scheduled by a firing timer are honoured.
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto first = timers_.begin();
            if (first == timers_.end() || first->first.first > target) {
                now_ = target;
                return;
            }
            // Time stops at each deadline on the way. With an advance of 10 ms, a timer at 3 ms
            // that schedules another after 4 ms sees that one fire at 7 ms, within the same call.
            now_ = first->first.first;
            fire = std::move(first->second.fire);
            timers_.erase(first);
        }
        fire();
    }
}

std::size_t ManualClock::pending_timers() const
{
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t ManualClock::pending_main_thread_timers() const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [when, timer] : timers_)
        count += timer.main_thread ? 1 : 0;
    return count;
}

} // namespace gui
