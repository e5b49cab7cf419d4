/*
 * Checks the page list as a plain function, then the rendered row through simulated clicks. The
 * second test plays the owner: it stores each reported page and renders again with it.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/pagination.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// The cases sit on both sides of each switch in layout: 7 and 8 pages, page 4 and 5, and page 16
// and 17 of 20. A total of 0 counts as one page.
TEST(Pagination, CompactPageLists)
{
    using Pages = std::vector<std::optional<std::size_t>>;
    const auto gap = std::nullopt;
    struct Case {
        std::size_t current, total;
        Pages pages;
    };
    for (const Case& c : std::vector<Case> {
             { 1, 0, { 1 } }, { 1, 1, { 1 } }, { 3, 7, { 1, 2, 3, 4, 5, 6, 7 } }, { 1, 8, { 1, 2, 3, 4, 5, gap, 8 } },
             { 4, 20, { 1, 2, 3, 4, 5, gap, 20 } }, { 5, 20, { 1, gap, 4, 5, 6, gap, 20 } },
             { 16, 20, { 1, gap, 15, 16, 17, gap, 20 } }, { 17, 20, { 1, gap, 16, 17, 18, 19, 20 } },
             { 99, 20, { 1, gap, 16, 17, 18, 19, 20 } }, // past the end counts as the last page
         })
        EXPECT_EQ(Pagination::visible_pages(c.current, c.total), c.pages) << c.current << "/" << c.total;
}

TEST(Pagination, ClicksReportPagesExceptTheCurrentOne)
{
    gui::test::TestApp t;
    std::size_t current = 1;
    std::vector<std::size_t> clicks;
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        // The current page is read again at each render, so the refresh below is what makes the
        // row follow the click.
        return pagination("issue-pagination")
            .current_page(current)
            .total_pages(12)
            .on_click([&](std::size_t page, Window&, App&) {
                clicks.push_back(page);
                current = page;
            });
    });
    EXPECT_FALSE(w.find("page-prev")->enabled);
    EXPECT_TRUE(w.find("page-1")->selected);
    w.simulate_click("page-prev"); // nothing before the first page
    w.simulate_click("page-1"); // the current page
    w.simulate_click("page-12");
    w.window().refresh();
    w.draw();
    EXPECT_FALSE(w.find("page-next")->enabled);
    EXPECT_TRUE(w.find("page-8")); // the last five
    w.simulate_click("page-prev");
    // The first two clicks report nothing, page 12 reports itself, and previous from there reports
    // 11.
    EXPECT_EQ(clicks, (std::vector<std::size_t> { 12, 11 }));
}

} // namespace
} // namespace kit
