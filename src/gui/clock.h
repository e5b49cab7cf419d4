#pragma once

// Time source for timers. The application uses the event loop's timers; tests use
// `ManualClock`, whose time only moves when the test advances it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace gui {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Calls `fire` once, on the main thread, when `delay` has passed. Thread-safe.
    virtual void schedule(Duration delay, std::function<void()> fire) = 0;
};

// Time stands still until `advance`; due timers then fire in deadline order (ties in
// scheduling order) on the thread that advances.
class ManualClock final : public Clock {
public:
    TimePoint now() const override;
    void schedule(Duration delay, std::function<void()> fire) override;
    void advance(Duration by);
    std::size_t pending_timers() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_ {};
    std::uint64_t sequence_ = 0;
    std::map<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers_;
};

} // namespace gui
