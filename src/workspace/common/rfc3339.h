#pragma once

// Reading of RFC 3339 date-times with an offset, as the backend writes its times
// ("2024-03-05T14:07:00Z", "2024-12-31T23:30:00.25-08:00").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace workspace {

struct Rfc3339DateTime {
    // The calendar date as written, in the text's own offset.
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // The instant in whole seconds (UTC) and the fraction below it, in nanoseconds
    // (further digits are dropped).
    std::chrono::sys_seconds seconds;
    std::uint32_t nanoseconds = 0;
    // Offset from UTC of the text's local time.
    std::chrono::minutes offset { 0 };

    bool operator==(const Rfc3339DateTime&) const = default;
};

// Parses exactly `YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)`; "T" and "Z" may be
// lower case, second 60 (a leap second) is accepted. Anything else, an impossible date
// included, gives none. No white space is skipped.
[[nodiscard]] std::optional<Rfc3339DateTime> parse_rfc3339(std::string_view text);

} // namespace workspace
