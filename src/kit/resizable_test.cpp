/*
 * Drags handles in simulated windows and compares the laid-out panel sizes with the expected ones.
 * Elements are found by ids derived from the group's id, such as "split-panel-0" and
 * "split-handle-0". Window sizes include 1 px for each handle, so the panels share a round number
 * in most cases. The tests cover both axes, limits on either side of a handle, kept sizes and
 * shrinking in a narrow window.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/resizable.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Drags the handle `id` by `delta` px along x (or y) with the left button held.
void drag(gui::test::TestWindow& w, std::string_view id, float dx, float dy)
{
    auto handle = w.find(id);
    // A failure here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(handle) << id;
    gui::Point from = handle->bounds.center();
    w.simulate_mouse_move(from);
    // Press and release are sent separately so that the moves between them happen with the button
    // down.
    w.window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
    // Two moves show that distances are taken from the press and not added up: a drag of 50 px
    // passes 25 and then 50, and the panel grows by 50, not 75.
    w.simulate_mouse_move({ from.x + dx / 2, from.y + dy / 2 }, gui::MouseButton::Left);
    w.simulate_mouse_move({ from.x + dx, from.y + dy }, gui::MouseButton::Left);
    w.window().dispatch_mouse_up({ gui::MouseButton::Left, { from.x + dx, from.y + dy }, {}, 1 });
    w.draw();
}

float width(gui::test::TestWindow& w, std::string_view id)
{
    // The id has to exist in the current frame, as the result is used unchecked.
    return w.find(id)->bounds.size.width;
}

TEST(ResizablePanels, DragsClampToBothRangesAndSurviveRerenders)
{
    gui::test::TestApp t;
    int renders = 0;
    auto w = test::open_kit_window(t,
        [&](Window&, App&) -> gui::AnyElement {
            ++renders;
            return gui::div().size_full().child(
                h_resizable("split")
                    .child(
                        resizable_panel().size(400).size_range(250, 1500).child(gui::div().id("sidebar").size_full()))
                    .child(resizable_panel().size_range(100).child(gui::div().id("diff").size_full())));
        },
        { 1001, 400 });
    EXPECT_FLOAT_EQ(width(w, "split-panel-0"), 400);
    EXPECT_FLOAT_EQ(width(w, "split-panel-1"), 600); // the rest, beside the 1 px handle

    struct Step {
        float delta;
        float sidebar;
    };
    // Each step starts from the previous result: 400 + 50 = 450, then down to the minimum of 250.
    // From 250 and 750 the second panel can give up 650, so the first stops at 900, well before
    // its own maximum of 1500. Finally 900 - 300 = 600.
    const std::vector<Step> steps = {
        { 50, 450 },
        { -1000, 250 }, // not below its minimum
        { 2000, 900 }, // the other panel keeps its 100 px
        { -300, 600 },
    };
    for (const Step& s : steps) {
        drag(w, "split-handle-0", s.delta, 0);
        EXPECT_FLOAT_EQ(width(w, "split-panel-0"), s.sidebar) << s.delta;
        EXPECT_FLOAT_EQ(width(w, "split-panel-0") + width(w, "split-panel-1"), 1000) << s.delta;
    }
    int before = renders;
    // The new render asks for an initial size of 400 again, but the dragged 600 has to win.
    w.window().refresh();
    w.draw();
    EXPECT_GT(renders, before);
    EXPECT_FLOAT_EQ(width(w, "split-panel-0"), 600);
    // Moving the pointer without the button changes nothing.
    w.simulate_mouse_move({ 10, 10 });
    EXPECT_FLOAT_EQ(width(w, "split-panel-0"), 600);
}

// The middle panel has no kept size, so a drag of handle 1 writes only the size of the last panel,
// and the middle one follows as the rest. The first panel's 300 px is not touched.
TEST(ResizablePanels, HandleBetweenAFlexiblePanelAndASizedOneResizesTheSizedOne)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t,
        [&](Window&, App&) -> gui::AnyElement {
            return gui::div().size_full().child(h_resizable("page")
                                                    .child(resizable_panel().size(300).size_range(250, 1500))
                                                    .child(resizable_panel().size_range(100))
                                                    .child(resizable_panel().size(420).size_range(280, 1200)));
        },
        { 1002, 300 });
    // 1002 px less two handles, 300 and 420 leaves 280.
    EXPECT_FLOAT_EQ(width(w, "page-panel-1"), 280);
    drag(w, "page-handle-1", 100, 0); // the terminal shrinks, the middle grows
    EXPECT_FLOAT_EQ(width(w, "page-panel-2"), 320);
    EXPECT_FLOAT_EQ(width(w, "page-panel-1"), 380);
    // Only 40 of the 100 px are applied, since the last panel goes from 320 to its minimum of 280;
    // the middle one is then 420 wide.
    drag(w, "page-handle-1", 100, 0);
    EXPECT_FLOAT_EQ(width(w, "page-panel-2"), 280);
    // The middle panel can give up 420 - 100 = 320 px, which takes the last one from 280 to 600.
    drag(w, "page-handle-1", -1000, 0); // the middle keeps its 100 px
    EXPECT_FLOAT_EQ(width(w, "page-panel-1"), 100);
    EXPECT_FLOAT_EQ(width(w, "page-panel-2"), 600);
}

// In a narrow group the sized panels give up width, down to their minimums, before the
// flexible one in the middle goes below its own.
TEST(ResizablePanels, SizedPanelsShrinkBeforeTheFlexibleOneGoesBelowItsMinimum)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t,
        [&](Window&, App&) -> gui::AnyElement {
            return gui::div().size_full().child(h_resizable("page")
                                                    .child(resizable_panel().size(400).size_range(250, 1500))
                                                    .child(resizable_panel().size_range(320))
                                                    .child(resizable_panel().size(420).size_range(280, 1200)));
        },
        { 1200, 300 });
    struct Case {
        float width;
        float sidebar, middle, terminal;
    };
    // At 1060 px, 1058 remain beside the handles and the middle panel holds its 320. The sized
    // ones must fit 820 px into 738, so they lose 82 px in the ratio 400 : 420, which is 40 and
    // 42. At 852 px the three minimums add up to exactly the 850 available.
    const Case cases[] = {
        { 1222, 400, 400, 420 }, // room for all: the middle takes the rest
        { 1142, 400, 320, 420 }, { 1060, 360, 320, 378 }, // the sized ones shrink by their shares of 400 : 420
        { 852, 250, 320, 280 }, // both at their minimums
    };
    for (const auto& c : cases) {
        // One window goes through all the cases. Shrinking does not change the kept sizes of 400
        // and 420, so each width is worked out from them afresh.
        w.resize({ c.width, 300 });
        w.draw();
        EXPECT_NEAR(width(w, "page-panel-0"), c.sidebar, 1) << c.width;
        EXPECT_NEAR(width(w, "page-panel-1"), c.middle, 1) << c.width;
        EXPECT_NEAR(width(w, "page-panel-2"), c.terminal, 1) << c.width;
    }
}

// Of the 401 px, 400 are left for the panels. Here the first panel's own maximum sets the limit:
// it can grow by 200 px, while the second could give up 250, so a drag of 500 px ends at 300 and
// 100.
TEST(ResizablePanels, VerticalGroupsResizeHeights)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t,
        [&](Window&, App&) -> gui::AnyElement {
            return gui::div().size_full().child(v_resizable("stack")
                                                    .child(resizable_panel().size(100).size_range(50, 300))
                                                    .child(resizable_panel().size_range(50)));
        },
        { 400, 401 });
    EXPECT_FLOAT_EQ(w.find("stack-panel-0")->bounds.size.height, 100);
    drag(w, "stack-handle-0", 0, 500);
    EXPECT_FLOAT_EQ(w.find("stack-panel-0")->bounds.size.height, 300);
    EXPECT_FLOAT_EQ(w.find("stack-panel-1")->bounds.size.height, 100);
}

} // namespace
} // namespace kit
