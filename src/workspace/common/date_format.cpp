/*
 * Turns RFC 3339 text into a relative age or a long calendar date. Both formatters trim the text,
 * parse it and return the trimmed text if parsing fails. The relative one reduces the two instants
 * to whole elapsed seconds and takes the first band whose limit lies above them, so the checks
 * must stay in ascending order.
 */
#include "workspace/common/date_format.h"

#include "workspace/common/rfc3339.h"
#include "workspace/core/unicode_text.h"

#include <fmt/format.h>

#include <array>

namespace workspace {

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3'600;
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kMonth = 30 * kDay;
constexpr std::int64_t kYear = 365 * kDay;
// Past 360 days the month count would reach 12, so the year band starts there.
constexpr std::int64_t kYearBandStart = 360 * kDay;

constexpr std::array<std::string_view, 12> kMonthNames = { "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December" };

// Whole seconds from `then` to `now`, the fraction dropped toward zero. Works in seconds
// first: years 0000-9999 are beyond the range of a nanosecond count.
std::int64_t elapsed_seconds(const Rfc3339DateTime& then, std::chrono::system_clock::time_point now)
{
    // `floor` keeps the fraction non-negative even before 1970, matching how `then` stores its
    // nanoseconds.
    auto now_seconds = std::chrono::floor<std::chrono::seconds>(now);
    auto now_fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(now - now_seconds).count();
    std::int64_t seconds = (now_seconds - then.seconds).count();
    std::int64_t fraction = now_fraction - static_cast<std::int64_t>(then.nanoseconds);
    // The whole seconds overshoot when the fractions pull the other way: 12:00:00 minus 11:58:59.5
    // gives 61 and -0.5 s, so 60 is returned.
    if (seconds > 0 && fraction < 0)
        return seconds - 1;
    if (seconds < 0 && fraction > 0)
        return seconds + 1;
    return seconds;
}

} // namespace

std::string pluralized_unit(std::int64_t count, std::string_view unit)
{
    if (count == 1)
        return fmt::format("1 {} ago", unit);
    return fmt::format("{} {}s ago", count, unit);
}

std::string format_relative_time_at(std::string_view time, std::chrono::system_clock::time_point now)
{
    std::string_view trimmed = trim_unicode_whitespace(time);
    auto parsed = parse_rfc3339(trimmed);
    if (!parsed)
        return std::string(trimmed);

    std::int64_t s = elapsed_seconds(*parsed, now);
    if (s <= kMinute)
        return "just now";
    if (s < kHour)
        return pluralized_unit(s / kMinute, "minute");
    if (s < kDay)
        return pluralized_unit(s / kHour, "hour");
    if (s < 2 * kDay)
        return "yesterday";
    if (s < kMonth)
        return pluralized_unit(s / kDay, "day");
    if (s < kYearBandStart)
        return pluralized_unit(s / kMonth, "month");
    // 360 to 364 days divide to 0 years, so the count is raised to 1.
    return pluralized_unit(std::max<std::int64_t>(s / kYear, 1), "year");
}

std::string format_long_date_opt(std::optional<std::string_view> time)
{
    if (!time)
        return "\u2014";
    std::string_view trimmed = trim_unicode_whitespace(*time);
    auto parsed = parse_rfc3339(trimmed);
    if (!parsed)
        return std::string(trimmed);
    // A parsed month is within 1 to 12, which keeps the index within the table.
    return fmt::format("{} {}, {:04}", kMonthNames[parsed->month - 1], parsed->day, parsed->year);
}

} // namespace workspace
