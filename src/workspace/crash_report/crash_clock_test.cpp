#include "workspace/crash_report/crash_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace workspace::crash_report {
namespace {

TEST(CrashClock, MillisecondsAndRfc3339Time)
{
    struct Case {
        std::int64_t seconds;
        std::int64_t nanos;
        std::uint64_t millis;
        const char* happened_at;
    };
    const Case cases[] = {
        { 0, 0, 0, "1970-01-01T00:00:00Z" }, { 1741190400, 120000000, 1741190400120, "2025-03-05T16:00:00.12Z" },
        { 951825600, 7, 951825600000, "2000-02-29T12:00:00.000000007Z" },
        { 253402300799, 999999999, 253402300799999, "9999-12-31T23:59:59.999999999Z" },
        { 253402300800, 0, 253402300800000, "1970-01-01T00:00:00Z" }, // year 10000
        { -1, 0, 0, "1969-12-31T23:59:59Z" }, // before the epoch: no milliseconds
    };
    for (const auto& c : cases) {
        CrashClock clock = crash_clock_at(c.seconds, c.nanos);
        EXPECT_EQ(clock.millis, c.millis) << c.seconds;
        EXPECT_STREQ(clock.happened_at, c.happened_at) << c.seconds;
    }
}

} // namespace
} // namespace workspace::crash_report
