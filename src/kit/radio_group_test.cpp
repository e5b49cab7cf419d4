/*
 * Checks a three-radio group whose owner stores the reported index and passes it back at the next
 * render. The middle radio is disabled, which covers both the ignored click and the tooltip that
 * still appears.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/radio_group.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

TEST(RadioGroup, ReportsClickedIndexIgnoresDisabledAndShowsItsTooltip)
{
    gui::test::TestApp t;
    std::optional<std::size_t> selected;
    // Kept apart from `selected` so that repeated clicks on one radio can be counted.
    std::vector<std::size_t> clicks;
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        return radio_group("decision")
            .selected_index(selected)
            .child(radio("comment").label("Comment"))
            .child(radio("approve").label("Approve").disabled().tooltip("Authors cannot approve."))
            .child(radio("request").label("Request changes"))
            .on_click([&](std::size_t i, Window&, App&) {
                clicks.push_back(i);
                selected = i;
            });
    });
    EXPECT_FALSE(w.find("comment")->selected);
    EXPECT_FALSE(w.find("approve")->enabled);
    w.simulate_click("request");
    w.simulate_click("approve");
    w.window().refresh();
    w.draw();
    // The disabled radio keeps its place in the numbering, so the third radio reports 2, and the
    // click on "approve" adds nothing.
    EXPECT_EQ(clicks, std::vector<std::size_t> { 2 });
    EXPECT_TRUE(w.find("request")->selected);
    EXPECT_FALSE(w.find("comment")->selected);
    w.simulate_click("request"); // already selected: still reported
    EXPECT_EQ(clicks, (std::vector<std::size_t> { 2, 2 }));

    w.simulate_mouse_move(w.find("approve")->bounds.center());
    // Moves the test clock on instead of waiting for the tooltip to appear.
    t.advance_clock(std::chrono::seconds(1));
    w.draw();
    ASSERT_TRUE(w.find("tooltip"));
    EXPECT_EQ(w.find("tooltip")->text, "Authors cannot approve.");
}

} // namespace
} // namespace kit
