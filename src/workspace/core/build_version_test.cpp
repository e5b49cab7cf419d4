#include "workspace/core/build_version.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolvedBuildVersion, NormalisesVersionsAndKeepsEverythingElse)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        { "0.2.0", "0.2.0" },
        { "  v1.02.3 ", "1.2.3" },
        { "+1.2.3", "1.2.3" },
        { "1.2.+03", "1.2.3" },
        { "V1.2.3", "V1.2.3" },
        { "1.2", "1.2" },
        { " 1.2 ", " 1.2 " },
        { "1.2.3.4", "1.2.3.4" },
        { "1.2.x", "1.2.x" },
        { "1..3", "1..3" },
        { "-1.2.3", "-1.2.3" },
        { "1.2.++3", "1.2.++3" },
        { "1.2.18446744073709551615", "1.2.18446744073709551615" },
        { "1.2.18446744073709551616", "1.2.18446744073709551616" },
        { "vv1.2.3", "vv1.2.3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspace::app_update::resolved_build_version(c.input), c.expected) << c.input;
}

} // namespace
