/*
 * Parses a date-time in one pass from left to right: fields at fixed positions up to the seconds,
 * then an optional fraction and an offset, with `at` marking how far the text has been read. A
 * failed check returns none at once, and the result is filled in only after the whole text and the
 * calendar date have been accepted.
 */
#include "workspace/common/rfc3339.h"

#include <date/date.h>

namespace workspace {

namespace {

// The number written by `count` digits at `at`, or none.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count)
{
    // Gives none when the text is too short, so callers need no length check of their own.
    if (at + count > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

bool char_at(std::string_view text, std::size_t at, char expected)
{
    return at < text.size() && text[at] == expected;
}

} // namespace

std::optional<Rfc3339DateTime> parse_rfc3339(std::string_view text)
{
    // Fixed layout up to the seconds: YYYY-MM-DDTHH:MM:SS
    auto year = digits(text, 0, 4);
    auto month = digits(text, 5, 2);
    auto day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2);
    auto minute = digits(text, 14, 2);
    auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !char_at(text, 4, '-') || !char_at(text, 7, '-')
        || !(char_at(text, 10, 'T') || char_at(text, 10, 't')) || !char_at(text, 13, ':') || !char_at(text, 16, ':'))
        return std::nullopt;
    // Second 60 is accepted in any minute, not only at the end of a day.
    if (*hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;

    std::size_t at = 19;
    std::uint32_t nanoseconds = 0;
    if (char_at(text, at, '.')) {
        ++at;
        std::size_t start = at;
        // The first digit is worth a tenth of a second: ".25" adds 200,000,000 and 50,000,000.
        // After nine digits the scale is 0, so further digits are read but add nothing.
        std::uint32_t scale = 100'000'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start)
            return std::nullopt;
    }

    std::chrono::minutes offset { 0 };
    if (char_at(text, at, 'Z') || char_at(text, at, 'z')) {
        ++at;
    } else if (char_at(text, at, '+') || char_at(text, at, '-')) {
        bool negative = text[at] == '-';
        auto offset_hour = digits(text, at + 1, 2);
        auto offset_minute = digits(text, at + 4, 2);
        if (!offset_hour || !offset_minute || !char_at(text, at + 3, ':') || *offset_hour > 23 || *offset_minute > 59)
            return std::nullopt;
        offset = std::chrono::minutes(*offset_hour * 60 + *offset_minute);
        // The sign covers hours and minutes alike: "-08:30" is -510 minutes. Subtracting the
        // offset below turns local time into UTC.
        if (negative)
            offset = -offset;
        at += 6;
    } else {
        return std::nullopt;
    }
    // Rejects trailing text, white space included.
    if (at != text.size())
        return std::nullopt;

    date::year_month_day ymd { date::year(static_cast<int>(*year)), date::month(*month), date::day(*day) };
    // Catches dates whose digits are well formed but which do not exist, such as February 30 or
    // month 13.
    if (!ymd.ok())
        return std::nullopt;

    Rfc3339DateTime result;
    result.year = static_cast<int>(*year);
    result.month = *month;
    result.day = *day;
    // A leap second counts as the first second of the next minute.
    result.seconds = date::sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute)
        + std::chrono::seconds(*second) - offset;
    result.nanoseconds = nanoseconds;
    result.offset = offset;
    return result;
}

} // namespace workspace
