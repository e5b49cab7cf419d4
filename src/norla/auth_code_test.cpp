/*
 * Runs tables of callback URLs through extract_auth_code and compares each result with the
 * expected code, or with nullopt where the URL must be refused. The accepted scheme follows
 * NORLA_PROFILE, which belongs to the whole process, so each test sets or clears that variable
 * before its table runs.
 */
#include "norla/auth_code.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace norla {
namespace {

struct Case {
    std::string_view url;
    std::optional<std::string> code;
};

void expect_codes(const std::vector<Case>& cases)
{
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the streamed URL
    // tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(extract_auth_code(c.url), c.code) << c.url;
}

TEST(ExtractAuthCode, ProductionProfile)
{
    // A development value inherited from the shell would switch the scheme and fail these rows.
    unsetenv("NORLA_PROFILE");
    expect_codes({
        { "norla://auth/callback?code=abc", "abc" },
        { "norla://auth/callback?state=x&code=abc", "abc" },
        { "norla://auth/callback?code=&code=def", "def" },
        { "norla://auth/callback?code=abc&code=def", "abc" },
        { "norla://auth/callback?code=a=b", "a=b" },
        // Byte for byte: no decoding, the fragment stays.
        { "norla://auth/callback?code=a%2Bb", "a%2Bb" },
        { "norla://auth/callback?code=a+b", "a+b" },
        { "norla://auth/callback?code=abc#frag", "abc#frag" },
        // A parameter without "=" ends the search.
        { "norla://auth/callback?state&code=abc", std::nullopt },
        { "norla://auth/callback?&code=abc", std::nullopt },
        { "norla://auth/callback?", std::nullopt },
        { "norla://auth/callback?code=", std::nullopt },
        { "norla://auth/callback?codes=abc", std::nullopt },
        { "norla://auth/callback", std::nullopt },
        { "norla://auth/callback/?code=abc", std::nullopt },
        { "norla://auth/other?code=abc", std::nullopt },
        { "norla://evil/auth/callback?code=abc", std::nullopt },
        { "NORLA://auth/callback?code=abc", std::nullopt },
        { "norla:/auth/callback?code=abc", std::nullopt },
        { "norla-dev://auth/callback?code=abc", std::nullopt },
        { "https://auth/callback?code=abc", std::nullopt },
    });
}

TEST(ExtractAuthCode, DevelopmentProfileTakesOnlyItsOwnScheme)
{
    // The spaces and the capital are deliberate: such a value still selects norla-dev.
    setenv("NORLA_PROFILE", " Development ", 1);
    EXPECT_EQ(url_scheme(), "norla-dev");
    expect_codes({
        { "norla-dev://auth/callback?code=abc", "abc" },
        { "norla://auth/callback?code=abc", std::nullopt },
    });
    unsetenv("NORLA_PROFILE");
    // The scheme follows the variable within one process, so it must not be cached at first use.
    EXPECT_EQ(url_scheme(), "norla");
}

} // namespace
} // namespace norla
