#pragma once

// The crash time, read and formatted without allocating or locking, so that a signal
// handler can use it too.

#include <cstddef>
#include <cstdint>

namespace workspace::crash_report {

struct CrashClock {
    // Milliseconds since the Unix epoch; 0 when the clock is before it.
    std::uint64_t millis = 0;
    // RFC 3339 in UTC: "YYYY-MM-DDTHH:MM:SS[.fraction]Z", the fraction being the
    // nanoseconds without trailing zeros; "1970-01-01T00:00:00Z" outside the years 0-9999.
    char happened_at[40] = {};
};

// The clock now. Async-signal-safe.
[[nodiscard]] CrashClock read_crash_clock() noexcept;
// The clock at `seconds` and `nanoseconds` since the epoch. Async-signal-safe.
[[nodiscard]] CrashClock crash_clock_at(std::int64_t seconds, std::int64_t nanoseconds) noexcept;

} // namespace workspace::crash_report
