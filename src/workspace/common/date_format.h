#pragma once

// How pages show the backend's RFC 3339 times: relative to now in lists and timelines
// ("3 hours ago"), as a long calendar date in details panels ("March 5, 2024"). Pure
// functions, callable from any thread. A time that does not parse is shown as it came,
// trimmed, so a malformed value from the backend stays visible.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workspace {

// "1 day ago" for a count of exactly 1, else "<count> <unit>s ago" ("0 days ago",
// "-2 hours ago").
[[nodiscard]] std::string pluralized_unit(std::int64_t count, std::string_view unit);

// `time` (trimmed of Unicode white space) relative to `now`: "just now" up to 60 s and
// for future times, then minutes, hours, "yesterday", days, 30-day months and 365-day
// years. The trimmed text itself when it is not an RFC 3339 date-time.
[[nodiscard]] std::string format_relative_time_at(std::string_view time, std::chrono::system_clock::time_point now);

// The date of `time` in its own offset, "March 5, 2024"; "—" when there is no time; the
// trimmed text itself when it is not an RFC 3339 date-time.
[[nodiscard]] std::string format_long_date_opt(std::optional<std::string_view> time);

} // namespace workspace
