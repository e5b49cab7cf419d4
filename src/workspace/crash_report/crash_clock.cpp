#include "workspace/crash_report/crash_clock.h"

#include <ctime>

namespace workspace::crash_report {
namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to the proleptic Gregorian calendar.
CivilDate civil_from_days(std::int64_t days) noexcept
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
    const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return { year, month, day };
}

void put_digits(char*& out, std::uint64_t value, int width) noexcept
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
}

void put_text(char*& out, const char* text) noexcept
{
    while (*text)
        *out++ = *text++;
}

} // namespace

CrashClock crash_clock_at(std::int64_t seconds, std::int64_t nanoseconds) noexcept
{
    CrashClock clock;
    if (seconds >= 0)
        clock.millis = static_cast<std::uint64_t>(seconds) * 1000 + static_cast<std::uint64_t>(nanoseconds) / 1000000;

    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t second_of_day = seconds - days * 86400;
    CivilDate date = civil_from_days(days);
    char* out = clock.happened_at;
    if (date.year < 0 || date.year > 9999) {
        put_text(out, "1970-01-01T00:00:00Z");
        *out = '\0';
        return clock;
    }
    put_digits(out, static_cast<std::uint64_t>(date.year), 4);
    *out++ = '-';
    put_digits(out, date.month, 2);
    *out++ = '-';
    put_digits(out, date.day, 2);
    *out++ = 'T';
    put_digits(out, static_cast<std::uint64_t>(second_of_day / 3600), 2);
    *out++ = ':';
    put_digits(out, static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
    *out++ = ':';
    put_digits(out, static_cast<std::uint64_t>(second_of_day % 60), 2);
    if (nanoseconds > 0) {
        *out++ = '.';
        char* fraction = out;
        put_digits(out, static_cast<std::uint64_t>(nanoseconds), 9);
        while (out > fraction + 1 && out[-1] == '0')
            --out;
    }
    *out++ = 'Z';
    *out = '\0';
    return clock;
}

CrashClock read_crash_clock() noexcept
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return crash_clock_at(now.tv_sec, now.tv_nsec);
}

} // namespace workspace::crash_report
