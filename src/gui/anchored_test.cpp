/*
 * Checks overlay placement at two levels. Table tests call the placement functions directly and
 * compare with positions worked out by hand. Window tests render small views, move a simulated
 * pointer and advance a test clock until a tooltip shows, then look elements up by id. Bounds come
 * from what was drawn, so a draw comes before each lookup that depends on a change.
 */
#include "gui/anchored.h"

#include <vector>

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
    // The trigger box row, traced: the box spans 320 to 380 across and 240 to 270 down.
    // Left-aligned, the overlay would end at 420, past 400, so it aligns right at 380 - 100 = 280.
    // Below, it would end at 274 + 50 = 324, past 300, so it goes above at 240 - 4 - 50 = 186.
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
        // Placement moves an overlay but does not resize it, even when it is larger than the
        // window.
        EXPECT_EQ(placed.size, c.size) << c.name;
    }
}

// A 30 by 30 target in the bottom-right corner: in a window of 400 by 300 it spans 370 to 400
// across and 270 to 300 down.
struct TooltipCorner {
    AnyElement render(Window&, Context<TooltipCorner>&)
    {
        return div().size_full().child(div().id("target").absolute().right(px(0)).bottom(px(0)).size(px(30)).tooltip(
            [](Window&, App&) -> AnyElement { return div().id("tip").w(px(120)).h(px(24)).child("Refresh"); }));
    }
};

TEST(AnchoredPlacement, TooltipGoesBesideItsOwnerWhereItCoversTheLeastOfOtherControls)
{
    const Size window { 400, 300 };
    const Size tip { 120, 24 };
    // Low and narrow enough to count whole, without being cut down to the part around the pointer.
    // Its candidates start at y 126 below, y 70 above, x 186 to the right and x -26 to the left,
    // the last shifted to 0 and so over the owner.
    const Bounds owner = bounds(100, 100, 80, 20);
    const Point pointer { 140, 110 };
    struct Case {
        const char* name;
        Bounds owner;
        Point pointer;
        std::vector<Bounds> controls;
        Point expected;
    };
    // In the row near the right edge, the right candidate at 346 is shifted to 280 and lands on
    // the owner, so the left one wins at 260 - 6 - 120 = 134. In the row covered everywhere, the
    // right side hides 120 * 24 of a 200 by 100 control, a cost of 0.144, while above costs 0.45
    // and below about 0.54.
    const Case cases[] = {
        { "free: below, at the pointer", owner, pointer, {}, { 140, 126 } },
        { "a control below: above", owner, pointer, { bounds(100, 124, 80, 20) }, { 140, 70 } },
        { "a stack of radios: to the right", owner, pointer, { bounds(100, 76, 80, 20), bounds(100, 124, 80, 20) },
            { 186, 98 } },
        { "near the right edge with a stack: to the left", bounds(260, 100, 80, 20), { 300, 110 },
            { bounds(260, 76, 80, 20), bounds(260, 124, 80, 20), bounds(346, 90, 40, 40) }, { 134, 98 } },
        { "bottom edge: above", bounds(100, 280, 80, 20), { 140, 290 }, {}, { 140, 250 } },
        { "covered everywhere: the side covering the least", owner, pointer,
            { bounds(100, 124, 80, 20), bounds(100, 76, 80, 20), bounds(186, 98, 200, 100), bounds(0, 0, 94, 300) },
            { 186, 98 } },
        { "a tall owner: near the pointer, not below its whole height", bounds(0, 0, 400, 300), { 200, 150 }, {},
            { 200, 172 } },
    };
    for (const auto& c : cases) {
        auto covered = [&](Bounds b) {
            float sum = 0;
            for (const auto& control : c.controls) {
                Bounds o = control.intersect(b);
                // Adds up the share of each control that is hidden, not the area, so covering a
                // small button completely costs more than covering a corner of a large panel.
                sum += o.size.width * o.size.height / (control.size.width * control.size.height);
            }
            return sum;
        };
        Bounds placed = place_beside(tip, c.owner, c.pointer, window, covered);
        EXPECT_EQ(placed.origin, c.expected) << c.name << ": got " << placed.origin.x << "," << placed.origin.y;
    }
}

// Three radios in a column; the middle one explains itself.
struct RadioColumn {
    // Extra padding above the column, which lets the test move all radios at once.
    float top = 0;
    AnyElement render(Window&, Context<RadioColumn>&)
    {
        auto radio = [](const char* id) {
            return div().id(id).w(px(100)).h(px(20)).on_click([](const ClickEvent&, Window&, App&) {});
        };
        // With 20 of padding, rows of 20 and gaps of 4, the radios span 20 to 40, 44 to 64 and 68
        // to 88. A tip 24 high cannot stand above or below the middle one without covering a
        // neighbour, which leaves the right side, at x 126.
        return v_flex()
            .size_full()
            .p(px(20))
            .pt(px(20 + top))
            .gap(px(4))
            .child(radio("comment"))
            .child(radio("approve").tooltip(
                [](Window&, App&) -> AnyElement { return div().id("tip").w(px(160)).h(px(24)).child("Authors…"); }))
            .child(radio("request"));
    }
};

TEST(Tooltip, KeepsOffTheControlsAroundItsOwnerAndGoesWhenTheOwnerMovesOrIsPressed)
{
    test::TestApp t;
    // Made outside the window's builder, so that the test keeps a handle to change the view later.
    auto view = t.app().new_entity(RadioColumn {});
    auto window = t.open_window<RadioColumn>([&](Window&, App&) { return view; }, { 400, 300 });
    window.draw();
    // Needs an earlier draw, since it aims at the bounds of the drawn radio. The first move starts
    // the hover, the clock then passes the delay, and the last draw lets the tip appear in the
    // elements that can be found.
    auto hover = [&] {
        Point at = window.find("approve")->bounds.center();
        window.simulate_mouse_move(at);
        window.draw();
        t.advance_clock(std::chrono::milliseconds(600));
        window.simulate_mouse_move(at);
        window.draw();
    };
    hover();
    auto tip = window.find("tip");
    ASSERT_TRUE(tip.has_value());
    for (const char* other : { "comment", "request", "approve" })
        EXPECT_FALSE(tip->bounds.intersects(window.find(other)->bounds)) << other;

    // The column moves under a still pointer, as a list does when a row above goes.
    view.update(t.app(), [](RadioColumn& c, Context<RadioColumn>& cx) {
        // Small on purpose: the middle radio now spans 48 to 68 and the pointer at 54 is still
        // over it, so the tip must go because its owner moved, not because the pointer left.
        c.top = 4;
        cx.notify();
    });
    window.draw();
    t.advance_clock(std::chrono::seconds(1));
    window.draw();
    EXPECT_FALSE(window.find("tip")) << "stayed where its owner was";

    // Leaving and coming back shows it again; a press puts it away.
    window.simulate_mouse_move({ 390, 290 });
    window.draw();
    hover();
    ASSERT_TRUE(window.find("tip"));
    window.simulate_click("approve");
    window.draw();
    // Waits longer than the hover took, so that a tip coming back after the press would be
    // noticed.
    t.advance_clock(std::chrono::seconds(1));
    window.draw();
    EXPECT_FALSE(window.find("tip")) << "stayed after a press";
}

// A button that becomes another element when pressed, as "Sign in" turns into "Signing in".
struct ButtonThatChanges {
    bool pressed = false;
    AnyElement render(Window&, Context<ButtonThatChanges>& cx)
    {
        // Only the id depends on the state; box and tooltip stay the same, so the pointer rests
        // over the new element just as it did over the old one.
        return div().size_full().p(px(20)).child(
            div()
                .id(pressed ? "waiting" : "start")
                .w(px(100))
                .h(px(20))
                .tooltip(
                    [](Window&, App&) -> AnyElement { return div().id("tip").w(px(120)).h(px(24)).child("Explains"); })
                .on_click([weak = cx.weak_entity()](const ClickEvent&, Window&, App& app) {
                    (void)weak.update(app, [](ButtonThatChanges& b, Context<ButtonThatChanges>& cx) {
                        b.pressed = true;
                        cx.notify();
                    });
                }));
    }
};

TEST(Tooltip, StaysAwayAfterAPressUntilThePointerLeavesEvenWhenItsOwnerIsMadeAgain)
{
    test::TestApp t;
    auto view = t.app().new_entity(ButtonThatChanges {});
    auto window = t.open_window<ButtonThatChanges>([&](Window&, App&) { return view; }, { 400, 300 });
    window.draw();
    // Takes the id because the button has another one after the press. Both share one box, so the
    // second call moves the pointer to where it already is.
    auto wait_under = [&](const char* id) {
        Point at = window.find(id)->bounds.center();
        window.simulate_mouse_move(at);
        window.draw();
        t.advance_clock(std::chrono::milliseconds(600));
        window.simulate_mouse_move(at);
        window.draw();
    };
    wait_under("start");
    ASSERT_TRUE(window.find("tip"));
    window.simulate_click("start");
    window.draw();
    ASSERT_TRUE(window.find("waiting"));
    // A full hover over the new element, which would show a tip if the press were remembered by
    // element only.
    wait_under("waiting");
    t.advance_clock(std::chrono::seconds(1));
    window.draw();
    EXPECT_FALSE(window.find("tip")) << "came back under a pointer that never left";

    // Well outside the button, which spans 20 to 120 across and 20 to 40 down, so this ends the
    // hover.
    window.simulate_mouse_move({ 390, 290 });
    window.draw();
    wait_under("waiting");
    EXPECT_TRUE(window.find("tip")) << "a new hover shows it again";
}

TEST(AnchoredPlacement, TooltipNearTheBottomRightCornerOpensAboveAndLeftOfThePointer)
{
    test::TestApp t;
    auto window = t.open_window<TooltipCorner>(
        [](Window&, App& app) { return app.new_entity(TooltipCorner {}); }, { 400, 300 });
    // Inside the target, near its lower right.
    Point pointer { 385, 290 };
    window.simulate_mouse_move(pointer);
    window.draw();
    t.advance_clock(std::chrono::milliseconds(600));
    window.simulate_mouse_move(pointer);
    window.draw();
    auto tip = window.find("tip");
    ASSERT_TRUE(tip.has_value());
    // From the pointer at 385 the tip would end past 400, so x is shifted to 280. Below, it is
    // shifted up onto the target, so the place above wins at 270 - 6 - 24 = 240.
    EXPECT_EQ(tip->bounds, bounds(400 - 120, 270 - 6 - 24, 120, 24));
}

} // namespace
} // namespace gui
