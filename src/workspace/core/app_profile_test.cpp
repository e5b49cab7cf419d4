/*
 * Checks which NORLA_PROFILE values select the development profile.
 */
#include "workspace/core/app_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using workspace::app_profile::AppProfile;

TEST(AppProfile, ReadsNorlaProfileAtEveryCall)
{
    struct Case {
        std::optional<std::string> value;
        AppProfile expected;
    };
    // The no-break space after "dev" is trimmed as Unicode white space, "devel" shows that a
    // prefix is not enough, and the byte 0xFF makes the text invalid UTF-8.
    const Case cases[] = {
        { " Dev ", AppProfile::Dev },
        { "DEVELOPMENT", AppProfile::Dev },
        { "\tdev\u00A0", AppProfile::Dev },
        { "devel", AppProfile::Production },
        { "production", AppProfile::Production },
        { "", AppProfile::Production },
        { "dev\xFF", AppProfile::Production },
        { std::nullopt, AppProfile::Production },
    };
    // Changing the variable between calls in one process would expose a cached result.
    for (const auto& c : cases) {
        if (c.value)
            setenv("NORLA_PROFILE", c.value->c_str(), 1);
        else
            unsetenv("NORLA_PROFILE");
        EXPECT_EQ(workspace::app_profile::current(), c.expected) << c.value.value_or("<unset>");
    }
    unsetenv("NORLA_PROFILE");
}

} // namespace
