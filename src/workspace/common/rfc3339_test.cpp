/*
 * Checks the parser with accepted texts, comparing their instants across offsets, and with a list
 * of near misses that must give none.
 */
#include "workspace/common/rfc3339.h"

#include <gtest/gtest.h>

namespace {

using workspace::parse_rfc3339;

TEST(ParseRfc3339, AcceptsDateTimesWithAnOffset)
{
    auto utc = parse_rfc3339("2024-03-05T14:07:00Z");
    ASSERT_TRUE(utc.has_value());
    // 15:07 at +01:00 is 14:07 UTC, so the whole seconds match and the fraction is kept apart.
    auto same = parse_rfc3339("2024-03-05t15:07:00.250+01:00");
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->seconds, utc->seconds);
    EXPECT_EQ(same->nanoseconds, 250'000'000u);
    EXPECT_EQ(same->offset, std::chrono::minutes(60));
    EXPECT_EQ(same->day, 5u);

    auto west = parse_rfc3339("2024-12-31T23:30:00-08:00");
    ASSERT_TRUE(west.has_value());
    EXPECT_EQ(west->year, 2024);
    // 23:30 at -08:00 is 07:30 UTC on the next day, while `year` above stays as written.
    EXPECT_EQ(west->seconds, parse_rfc3339("2025-01-01T07:30:00Z")->seconds);

    // The tenth digit is dropped, not rounded.
    EXPECT_EQ(parse_rfc3339("2024-03-05T14:07:00.1234567891z")->nanoseconds, 123'456'789u);
    EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z")->seconds, parse_rfc3339("2017-01-01T00:00:00Z")->seconds);
    EXPECT_TRUE(parse_rfc3339("2024-02-29T00:00:00-00:00").has_value());
}

TEST(ParseRfc3339, RejectsEverythingElse)
{
    // Most rows change one detail of a valid text, such as a missing offset, a space for "T" or a
    // February 29 outside a leap year.
    const char* cases[] = {
        "2024-03-05",
        "2024-03-05T14:07:00",
        "2024-03-05T14:07Z",
        "2024-03-05 14:07:00Z",
        " 2024-03-05T14:07:00Z",
        "2024-03-05T14:07:00Z ",
        "2024-3-05T14:07:00Z",
        "+2024-03-05T14:07:00Z",
        "2024-03-05T14:07:00.Z",
        "2024-03-05T14:07:00+0100",
        "2024-03-05T14:07:00+24:00",
        "2024-03-05T24:00:00Z",
        "2024-03-05T14:60:00Z",
        "2024-03-05T14:07:61Z",
        "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-00-10T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "",
    };
    for (const char* text : cases)
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
}

} // namespace
