/*
 * Runs each address through `open_link` and checks both the returned flag and what the test
 * platform recorded, so a refusal that still reached the desktop would fail.
 */
#include "ui/open_link.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"

namespace ui {
namespace {

TEST(OpenLink, OnlyWebAndMailAddressesReachTheDesktop)
{
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        { "https://github.com/acme/widgets", true },
        { "HTTP://example.com/a", true },
        { "mailto:mona@example.com", true },
        { "norla://auth/callback?code=1", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https:relative", false },
        { "https://", false },
        { "mailto:", false },
        { "/local/path", false },
        { "", false },
    };
    gui::test::TestApp t;
    for (const auto& c : cases) {
        // Cleared for each case, so that the count below is 1 or 0 for this address alone.
        t.platform().opened_urls.clear();
        EXPECT_EQ(open_link(t.app(), c.url), c.opened) << c.url;
        EXPECT_EQ(t.platform().opened_urls.size(), c.opened ? 1u : 0u) << c.url;
    }
}

} // namespace
} // namespace ui
