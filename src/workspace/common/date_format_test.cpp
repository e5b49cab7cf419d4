/*
 * Pins the wording of relative ages and long dates with tables of input and expected text,
 * weighted toward the edges of the bands. A fixed `now` keeps the results independent of the real
 * clock. Each loop prints the input when a row fails, so a broken row can be found without a test
 * of its own.
 */
#include "workspace/common/date_format.h"

#include "workspace/common/rfc3339.h"

#include <gtest/gtest.h>

namespace {

using namespace workspace;

// Needs text that parses: the expectation reports a failure without stopping the test, and the
// return line dereferences the result.
std::chrono::system_clock::time_point at(std::string_view text)
{
    auto parsed = parse_rfc3339(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return std::chrono::system_clock::time_point(parsed->seconds) + std::chrono::nanoseconds(parsed->nanoseconds);
}

TEST(PluralizedUnit, SingularOnlyForExactlyOne)
{
    EXPECT_EQ(pluralized_unit(1, "day"), "1 day ago");
    EXPECT_EQ(pluralized_unit(0, "day"), "0 days ago");
    EXPECT_EQ(pluralized_unit(-2, "hour"), "-2 hours ago");
    // The singular is chosen by comparing with 1 itself, not with the magnitude, so -1 takes the
    // plural.
    EXPECT_EQ(pluralized_unit(-1, "hour"), "-1 hours ago");
}

TEST(FormatRelativeTime, ChoosesTheBandByElapsedSeconds)
{
    const auto now = at("2024-03-05T12:00:00Z");
    // Rows come in pairs around a limit: 11:59:00 is 60 s back and still "just now", 11:58:59 is
    // 61 s back and one minute. Year 1 lies 738,949 whole days back, which makes 2024 years of 365
    // days although the calendar years differ by 2023.
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "2024-03-05T12:00:00Z", "just now" },
        { "2024-03-05T11:59:00Z", "just now" },
        { "2024-03-05T11:58:59Z", "1 minute ago" },
        { "2024-03-05T11:58:01Z", "1 minute ago" },
        { "2024-03-05T11:58:00Z", "2 minutes ago" },
        { "2024-03-05T11:00:01Z", "59 minutes ago" },
        { "2024-03-05T11:00:00Z", "1 hour ago" },
        { "2024-03-05T10:00:01Z", "1 hour ago" },
        { "2024-03-04T12:00:01Z", "23 hours ago" },
        { "2024-03-04T12:00:00Z", "yesterday" },
        { "2024-03-03T12:00:01Z", "yesterday" },
        { "2024-03-03T12:00:00Z", "2 days ago" },
        { "2024-02-04T12:00:01Z", "29 days ago" },
        { "2024-02-04T12:00:00Z", "1 month ago" },
        { "2023-03-11T12:00:01Z", "11 months ago" }, // just under 360 days
        { "2023-03-11T12:00:00Z", "1 year ago" }, // 360 days
        { "2022-03-06T12:00:00Z", "2 years ago" }, // 730 days
        { "0001-01-01T00:00:00Z", "2024 years ago" },
        // Future times, however far.
        { "2024-03-05T13:00:00Z", "just now" },
        { "9999-12-31T23:59:59Z", "just now" },
        // The same instant in another offset.
        { "2024-03-05T12:00:00+01:00", "1 hour ago" },
        { "2024-03-05T06:00:00-05:00", "1 hour ago" },
        // A fraction is dropped toward zero: 60.5 s is still within the first minute.
        { "2024-03-05T11:58:59.5Z", "just now" },
        { "2024-03-05T11:58:59.999999999Z", "just now" },
        { "2024-03-05T11:58:58.9Z", "1 minute ago" },
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(format_relative_time_at(time, now), expected) << time;
}

TEST(FormatRelativeTime, ShowsUnparsableTextTrimmed)
{
    const auto now = at("2024-03-05T12:00:00Z");
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "  2024-03-05T11:00:00Z\n", "1 hour ago" },
        { "\u00a0\u20032024-03-05T11:00:00Z\u3000", "1 hour ago" },
        { "not a date", "not a date" },
        { " \t2024-03-05 ", "2024-03-05" },
        { "", "" },
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(format_relative_time_at(time, now), expected) << time;
}

TEST(FormatLongDate, UsesTheDateInTheTextsOwnOffset)
{
    // The second row is already January 1 in UTC and the third still December 31, yet both print
    // the date as written. A missing time gives a dash, while empty text stays empty. February 30
    // fails the calendar check and is shown as it came.
    const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
        { "2024-03-05T14:07:00Z", "March 5, 2024" },
        { "2024-12-31T23:30:00-08:00", "December 31, 2024" },
        { "2025-01-01T00:30:00+09:00", "January 1, 2025" },
        { " 2024-07-14T00:00:00Z\n", "July 14, 2024" },
        { "0099-02-01T00:00:00Z", "February 1, 0099" },
        { std::nullopt, "\u2014" },
        { "", "" },
        { "  soon ", "soon" },
        { "2024-02-30T00:00:00Z", "2024-02-30T00:00:00Z" },
    };
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(format_long_date_opt(time), expected) << time.value_or("(none)");
}

} // namespace
