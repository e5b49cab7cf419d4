#include "gui/anchored.h"

#include <gtest/gtest.h>

#include "gui/div.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

TEST(AnchoredPlacement, SwitchesSidesThenShiftsIntoTheWindow)
{
    const Size window { 400, 300 };
    const Size small { 100, 50 };
    struct Case {
        const char* name;
        Bounds anchor;
        Corner corner;
        Point offset;
        Size size;
        AnchoredFit fit;
        Point expected;
    };
    const Case cases[] = {
        { "room everywhere: below the point", bounds(200, 100, 0, 0), Corner::TopLeft, { 0, 8 }, small, {},
            { 200, 108 } },
        { "right edge: opens leftwards", bounds(350, 100, 0, 0), Corner::TopLeft, { 0, 8 }, small, {}, { 250, 108 } },
        { "bottom edge: opens above with the gap mirrored", bounds(200, 280, 0, 0), Corner::TopLeft, { 0, 8 }, small,
            {}, { 200, 222 } },
        { "bottom-right corner: both axes switch", bounds(390, 290, 0, 0), Corner::TopLeft, { 0, 8 }, small, {},
            { 290, 232 } },
        { "left edge: right corner opens rightwards", bounds(30, 100, 0, 0), Corner::TopRight, { 0, 8 }, small, {},
            { 30, 108 } },
        { "top edge: bottom corner opens below", bounds(200, 20, 0, 0), Corner::BottomLeft, { 0, -8 }, small, {},
            { 200, 28 } },
        { "trigger box near the bottom-right: above it, right edges aligned", bounds(320, 240, 60, 30), Corner::TopLeft,
            { 0, 4 }, small, {}, { 280, 186 } },
        { "no room on either side: stays and shifts up", bounds(10, 130, 80, 40), Corner::TopLeft, { 0, 4 },
            { 100, 200 }, {}, { 10, 100 } },
        { "wider than the window: left edge kept in view", bounds(200, 100, 0, 0), Corner::TopLeft, { 0, 8 },
            { 500, 50 }, {}, { 0, 108 } },
        { "shift only", bounds(350, 280, 0, 0), Corner::TopLeft, { 0, 8 }, small, { .switch_anchor = false },
            { 300, 250 } },
        { "neither: left where asked", bounds(350, 280, 0, 0), Corner::TopLeft, { 0, 8 }, small,
            { .switch_anchor = false, .snap_to_window = false }, { 350, 288 } },
    };
    for (const auto& c : cases) {
        Bounds placed = place_anchored(c.size, c.anchor, c.corner, c.offset, window, c.fit);
        EXPECT_EQ(placed.origin, c.expected) << c.name << ": got " << placed.origin.x << "," << placed.origin.y;
        EXPECT_EQ(placed.size, c.size) << c.name;
    }
}

struct TooltipCorner {
    AnyElement render(Window&, Context<TooltipCorner>&)
    {
        return div().size_full().child(div().id("target").absolute().right(px(0)).bottom(px(0)).size(px(30)).tooltip(
            [](Window&, App&) -> AnyElement { return div().id("tip").w(px(120)).h(px(24)).child("Refresh"); }));
    }
};

TEST(AnchoredPlacement, TooltipNearTheBottomRightCornerOpensAboveAndLeftOfThePointer)
{
    test::TestApp t;
    auto window = t.open_window<TooltipCorner>(
        [](Window&, App& app) { return app.new_entity(TooltipCorner {}); }, { 400, 300 });
    Point pointer { 385, 290 };
    window.simulate_mouse_move(pointer);
    window.draw();
    t.advance_clock(std::chrono::milliseconds(600));
    window.simulate_mouse_move(pointer);
    window.draw();
    auto tip = window.find("tip");
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->bounds, bounds(385 - 120, 290 - 20 - 24, 120, 24));
}

} // namespace
} // namespace gui
