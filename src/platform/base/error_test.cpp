/*
 * Checks how error chains are built and printed, and how the TRY macros carry an error out of
 * small helpers that return a value or nothing.
 */
#include "platform/base/error.h"

#include <gtest/gtest.h>

namespace {

Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return platform::fail("not a digit");
    return c - '0';
}

Result<int> add_digits(char a, char b)
{
    int x = TRY(parse_digit(a));
    int y = TRY_CONTEXT(parse_digit(b), "read second digit");
    return x + y;
}

Result<void> check(bool ok)
{
    if (!ok)
        return platform::fail("refused");
    return {};
}

Result<int> use_void(bool ok)
{
    // The macro ends in value() of a Result<void>, so it yields nothing and stands as a statement
    // of its own.
    TRY_CONTEXT(check(ok), "check state");
    return 1;
}

} // namespace

TEST(Error, ChainPrintsOutermostFirstJoinedByColon)
{
    Error error = Error("could not find repository").context("open repo at /x");
    EXPECT_EQ(error.to_string(), "open repo at /x: could not find repository");
    EXPECT_EQ(error.root_cause(), "could not find repository");
    EXPECT_EQ(Error().to_string(), "");
    // Shown to users: the outermost message and the root cause, nothing in between.
    EXPECT_EQ(std::move(error).context("switch to main").summary(), "switch to main: could not find repository");
    EXPECT_EQ(Error("alone").summary(), "alone");
    EXPECT_EQ(Error().summary(), "");
}

TEST(Error, TryPropagatesAndAddsContext)
{
    EXPECT_EQ(add_digits('2', '3').value(), 5);
    EXPECT_EQ(add_digits('x', '3').error().to_string(), "not a digit");
    // '2' passes the plain TRY, then 'y' fails in TRY_CONTEXT, so only an error of the second
    // digit gains a context.
    EXPECT_EQ(add_digits('2', 'y').error().to_string(), "read second digit: not a digit");
    EXPECT_EQ(use_void(true).value(), 1);
    EXPECT_EQ(use_void(false).error().to_string(), "check state: refused");
    // Two messages: "outer" in front of "not a digit".
    EXPECT_EQ(platform::with_context(parse_digit('q'), "outer").error().chain().size(), 2u);
}
