#include "gui/clock.h"

namespace gui {

TimePoint ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::schedule(Duration delay, std::function<void()> fire)
{
    std::lock_guard lock(mutex_);
    timers_.emplace(std::pair { now_ + std::max(delay, Duration::zero()), sequence_++ }, std::move(fire));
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
            now_ = first->first.first;
            fire = std::move(first->second);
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

} // namespace gui
