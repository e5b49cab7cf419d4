/*
 * Runs a popover in a simulated kit window and checks when its content is shown, where focus goes
 * and which open or close requests reach the owner. The page fixture holds both the settings a
 * test chooses and what the popover's callbacks report back. A test sets the fields, opens the
 * page, simulates input and then draws, so that the next lookup sees the new frame.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/popover.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// A page with a focusable area and, at (200, 200), a popover with a button trigger.
struct Page {
    gui::FocusHandle focus = gui::FocusHandle::create();
    gui::FocusHandle inner = gui::FocusHandle::create(); // tracked inside the content
    gui::Corner anchor = gui::Corner::TopLeft;
    bool closable = true;
    std::optional<bool> controlled;
    // Every value passed to `on_open_change`, in order: true for a request to open, false for one
    // to close.
    std::vector<bool> requests;
    // Filled by the content builder, so it stays empty until the popover has been rendered open
    // once.
    std::optional<gui::WeakEntity<PopoverState>> handle;
    bool track_inner = false;
    bool framed = true;
    float top = 200;

    // The callbacks capture `this`, so the page has to outlive the window and must not move. The
    // tests declare it before the window, which is therefore destroyed first.
    gui::AnyElement render(Window&, App&)
    {
        auto p = popover("pop")
                     .anchor(anchor)
                     .overlay_closable(closable)
                     .appearance(framed)
                     .trigger(button("trigger").label("Open"))
                     .on_open_change([this](bool open, Window&, App&) { requests.push_back(open); })
                     .content([this](PopoverState&, Window&, gui::Context<PopoverState>& cx) {
                         handle = cx.weak_entity();
                         return gui::v_flex()
                             .id("content")
                             .w(gui::px(120))
                             .h(gui::px(60))
                             .child(gui::div().id("inner").track_focus(inner).child("Inside"));
                     });
        // Calling `open` at all, even with false, makes the popover controlled, so it is skipped
        // while the test has set no flag.
        if (controlled)
            p.open(*controlled);
        // Without this, `inner` is only a focusable element of the content, and opening focuses
        // the content's frame instead.
        if (track_inner)
            p.track_focus(inner);
        return gui::div().id("page").size_full().track_focus(focus).child(
            gui::div().absolute().left(gui::px(200)).top(gui::px(top)).child(std::move(p)));
    }
};

// The render callback refers to `page` itself, so a field changed later takes effect at the next
// render.
gui::test::TestWindow open_page(gui::test::TestApp& t, Page& page)
{
    auto w = test::open_kit_window(t, [&](Window& window, App& app) { return page.render(window, app); });
    // The page area gets focus before anything opens, so the tests can tell whether closing gives
    // focus back to it.
    page.focus.focus(w.window());
    w.draw();
    return w;
}

TEST(Popover, TriggerTogglesEscapeAndOutsideClickCloseAndFocusReturns)
{
    gui::test::TestApp t;
    Page page;
    auto w = open_page(t, page);
    EXPECT_FALSE(w.find("content"));

    w.simulate_click("trigger");
    w.draw();
    ASSERT_TRUE(w.find("content"));
    EXPECT_FALSE(page.focus.is_focused(w.window())); // focus moved into the content
    EXPECT_TRUE(w.simulate_keystrokes("escape"));
    w.draw();
    EXPECT_FALSE(w.find("content"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));

    // A click inside the content keeps it; one outside closes it.
    w.simulate_click("trigger");
    w.draw();
    w.simulate_click("inner");
    w.draw();
    EXPECT_TRUE(w.find("content"));
    w.simulate_click_at({ 20, 20 });
    w.draw();
    EXPECT_FALSE(w.find("content"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));

    // The trigger closes what it opened (the press is not also an outside click that
    // the release would undo).
    w.simulate_click("trigger");
    w.draw();
    w.simulate_click("trigger");
    w.draw();
    EXPECT_FALSE(w.find("content"));
    // Three rounds of open and close: by Escape, by an outside click and by the trigger. The click
    // inside the content added no request.
    EXPECT_EQ(page.requests, (std::vector<bool> { true, false, true, false, true, false }));
}

// Turns outside clicks off, so the popover is still open when the stored handle is used to close
// it.
TEST(Popover, DismissThroughTheWeakHandleAndTrackedFocus)
{
    gui::test::TestApp t;
    Page page;
    page.track_inner = true;
    page.closable = false;
    auto w = open_page(t, page);
    w.simulate_click("trigger");
    w.draw();
    EXPECT_TRUE(page.inner.is_focused(w.window()));

    w.simulate_click_at({ 20, 20 }); // not closable by outside clicks
    w.draw();
    ASSERT_TRUE(w.find("content"));

    ASSERT_TRUE(page.handle);
    // A copy of the weak handle, used from outside the content builder as an owner would do after
    // some later event.
    auto handle = *page.handle;
    ASSERT_TRUE(
        handle.update(t.app(), [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.dismiss(w.window(), cx); }));
    w.draw();
    EXPECT_FALSE(w.find("content"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));
    // The state outlives the closing because the page still renders the popover. `is_open` tells
    // of the last render, hence the draw before this check.
    EXPECT_FALSE(handle.upgrade()->read(t.app()).is_open());
}

// The flag starts as false rather than empty, so the popover is controlled from its first render
// and clicks alone cannot open it.
TEST(Popover, ControlledFollowsTheFlagAndReportsEveryRequest)
{
    gui::test::TestApp t;
    Page page;
    page.controlled = false;
    auto w = open_page(t, page);

    w.simulate_click("trigger");
    w.draw();
    EXPECT_EQ(page.requests, std::vector<bool> { true });
    EXPECT_FALSE(w.find("content")); // the owner has not opened it

    page.controlled = true;
    // The flag is a plain field that the window does not watch, so the test asks for the new
    // render itself.
    w.window().refresh();
    w.draw();
    ASSERT_TRUE(w.find("content"));

    w.simulate_keystrokes("escape");
    w.simulate_click_at({ 20, 20 });
    w.simulate_click("trigger");
    w.draw();
    // The flag stays true through Escape, the outside click and the trigger click, so each of them
    // asks for false again.
    EXPECT_EQ(page.requests, (std::vector<bool> { true, false, false, false }));
    EXPECT_TRUE(w.find("content")); // still the owner's call

    page.controlled = false;
    w.window().refresh();
    w.draw();
    EXPECT_FALSE(w.find("content"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));
}

// The content is 60 px high and sits 4 px from the trigger. With the trigger's top at 540, content
// below it would end past 540 + 4 + 60 = 604, outside the 600 px window, so it opens above. With
// the top at 10, content above would start at 10 - 4 - 60 = -54, so it opens below. The named side
// stays aligned in both cases.
TEST(Popover, AnchorCornerAttachesToTheTrigger)
{
    struct Case {
        gui::Corner anchor;
        float top; // of the trigger, in a 600 px high window
        bool below, left_aligned;
    };
    for (const Case& c :
        std::vector<Case> { { gui::Corner::TopLeft, 200, true, true }, { gui::Corner::TopRight, 200, true, false },
            { gui::Corner::BottomLeft, 200, false, true }, { gui::Corner::BottomRight, 200, false, false },
            // no room below: it opens above instead of covering the trigger
            { gui::Corner::TopLeft, 540, false, true }, { gui::Corner::BottomRight, 10, true, false } }) {
        gui::test::TestApp t;
        Page page;
        page.anchor = c.anchor;
        page.top = c.top;
        // Open from the first render, so no click is needed before measuring.
        page.controlled = true;
        // With no padding or border around it, the bounds of "content" are those of the overlay,
        // and the gap to the trigger is exactly 4 px.
        page.framed = false;
        auto w = open_page(t, page);
        auto trigger = w.find("trigger")->bounds;
        auto content = w.find("content")->bounds;
        SCOPED_TRACE(testing::Message() << int(c.anchor) << " at " << c.top);
        if (c.below)
            EXPECT_FLOAT_EQ(content.top(), trigger.bottom() + 4);
        else
            EXPECT_FLOAT_EQ(content.bottom(), trigger.top() - 4);
        if (c.left_aligned)
            EXPECT_FLOAT_EQ(content.left(), trigger.left());
        else
            EXPECT_FLOAT_EQ(content.right(), trigger.right());
    }
}

} // namespace
} // namespace kit
