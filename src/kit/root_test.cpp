/*
 * Drives the root view through the free functions in a test window, with simulated keys and
 * clicks, and checks the elements found by id along with callback counts, focus and stored
 * notifications. The tests draw after changing state and before looking elements up, because the
 * layers are built from the root's state during rendering. Callbacks capture local counters by
 * reference, so those locals have to outlive the window's use of them.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "gui/div.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

struct Opener {
    gui::FocusHandle trigger = gui::FocusHandle::create();
};

// A page that tracks a given focus handle, so a test can focus it first and later check that
// closing a dialog gave focus back.
gui::AnyElement page(const gui::FocusHandle& focus)
{
    return gui::div().id("page").size_full().track_focus(focus).child("Page");
}

TEST(Dialogs, StackCloseTopFirstAndEscapeClosesTopAndFocusReturns)
{
    gui::test::TestApp t;
    auto focus = gui::FocusHandle::create();
    auto w = test::open_kit_window(t, [focus](Window&, App&) { return page(focus); });
    // Without something focused here the first dialog would save 0, and closing it would blur the
    // window instead of returning to the page.
    focus.focus(w.window());
    w.draw();

    open_dialog(
        w.window(), t.app(), { .content = [](Window&, App&) { return gui::AnyElement("First"); }, .title = "One" });
    w.draw();
    open_dialog(
        w.window(), t.app(), { .content = [](Window&, App&) { return gui::AnyElement("Second"); }, .title = "Two" });
    w.draw();
    // Asserted rather than expected, since the next line dereferences the result.
    ASSERT_TRUE(w.find("dialog-1"));
    EXPECT_EQ(w.find("dialog-1")->text.find("Second") != std::string::npos, true);

    EXPECT_TRUE(w.simulate_keystrokes("escape"));
    w.draw();
    EXPECT_FALSE(w.find("dialog-1"));
    ASSERT_TRUE(w.find("dialog-0"));

    // Clicking the overlay outside the box closes it; focus is back on the page.
    w.simulate_click_at({ 5, 5 });
    w.draw();
    EXPECT_FALSE(w.find("dialog-0"));
    // Focus came back in two steps: the second dialog had saved the first one's handle, and the
    // first had saved the page's.
    EXPECT_TRUE(focus.is_focused(w.window()));
    EXPECT_FALSE(has_active_dialog(w.window(), t.app()));
}

TEST(Dialogs, AlertOkRunsOnOkAndClosesOnlyWhenItSaysSo)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) { return gui::AnyElement("Page"); });
    int oks = 0, cancels = 0;
    // Captured by reference in on_ok, so the test can change the answer while the same alert stays
    // open.
    bool allow_close = false;
    AlertDialog alert;
    alert.title = "Delete branch?";
    alert.description = [](Window&, App&) { return gui::AnyElement("This cannot be undone."); };
    alert.ok_text = "Delete";
    alert.confirm_style = ConfirmStyle::Danger;
    alert.on_ok = [&](const gui::ClickEvent*, Window&, App&) {
        ++oks;
        return allow_close;
    };
    alert.on_cancel = [&](Window&, App&) { ++cancels; };
    // Passes a copy, which leaves alert usable for opening it a second time further down.
    open_alert_dialog(w.window(), t.app(), alert);
    w.draw();
    EXPECT_EQ(w.find("alert-dialog-title")->text, "Delete branch?");
    EXPECT_EQ(w.find("alert-dialog-ok")->text, "Delete");
    EXPECT_EQ(w.find("alert-dialog-cancel")->text, "Cancel");

    w.simulate_click("alert-dialog-ok");
    w.draw();
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(w.find("alert-dialog-ok")); // on_ok said no

    // Overlay clicks do not close an alert by default.
    w.simulate_click_at({ 5, 5 });
    w.draw();
    EXPECT_TRUE(w.find("alert-dialog-ok"));

    allow_close = true;
    w.simulate_click("alert-dialog-ok");
    w.draw();
    EXPECT_EQ(oks, 2);
    // Both OK clicks ran on_ok, and the one that closed the alert did so as confirmed, so
    // on_cancel was not queued.
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(w.find("alert-dialog-ok"));

    // Escape cancels.
    open_alert_dialog(w.window(), t.app(), alert);
    w.draw();
    w.simulate_keystrokes("escape");
    w.draw();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(w.find("alert-dialog-ok"));
}

// Enter confirms the default button and Escape cancels, however the alert closes the
// keyboard goes back to what had it, and a dialog's own content (an input) keeps Enter.
TEST(Dialogs, AlertByKeyboardConfirmsOnEnterCancelsOnEscapeAndGivesFocusBack)
{
    gui::test::TestApp t;
    auto focus = gui::FocusHandle::create();
    auto w = test::open_kit_window(t, [focus](Window&, App&) { return page(focus); });
    focus.focus(w.window());
    w.draw();
    int oks = 0, cancels = 0;
    AlertDialog alert;
    alert.title = "Delete comment?";
    alert.ok_text = "Delete";
    alert.on_ok = [&](const gui::ClickEvent*, Window&, App&) {
        ++oks;
        return true;
    };
    alert.on_cancel = [&](Window&, App&) { ++cancels; };

    // The expected counts are running totals over the loop, not per round: Enter gives 1 and 0,
    // then Escape leaves oks at 1 and raises cancels to 1.
    struct Case {
        const char* key;
        int oks;
        int cancels;
    };
    for (const Case& c : { Case { "enter", 1, 0 }, Case { "escape", 1, 1 } }) {
        open_alert_dialog(w.window(), t.app(), alert);
        w.draw();
        // Opening the alert moved focus to its own handle, so the check after closing proves a
        // real return and not focus that never left.
        EXPECT_FALSE(focus.is_focused(w.window()));
        EXPECT_TRUE(w.simulate_keystrokes(c.key)) << c.key;
        w.draw();
        // Lets queued work finish before the counters are read, because close_dialog defers
        // on_cancel.
        t.run_until_parked();
        EXPECT_FALSE(w.find("alert-dialog-ok")) << c.key;
        EXPECT_EQ(oks, c.oks) << c.key;
        EXPECT_EQ(cancels, c.cancels) << c.key;
        EXPECT_TRUE(focus.is_focused(w.window())) << c.key;
    }

    // A plain dialog opened over an alert: Escape closes only the top one, and the alert
    // below has the keyboard again, so Enter still confirms it.
    open_alert_dialog(w.window(), t.app(), alert);
    w.draw();
    open_dialog(w.window(), t.app(), { .content = [](Window&, App&) { return gui::AnyElement("Details"); } });
    w.draw();
    w.simulate_keystrokes("escape");
    w.draw();
    ASSERT_TRUE(w.find("alert-dialog-ok"));
    w.simulate_keystrokes("enter");
    w.draw();
    t.run_until_parked();
    // The third alert's Enter raises the total from 1 to 2, which shows that the key reached the
    // alert and not the closed dialog.
    EXPECT_EQ(oks, 2);
    EXPECT_FALSE(has_active_dialog(w.window(), t.app()));
    EXPECT_TRUE(focus.is_focused(w.window()));
}

TEST(Notifications, IdentityReplacesAndAutohideRemoves)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) { return gui::AnyElement("Page"); });
    push_notification(w.window(), t.app(),
        { .type = NotificationType::Info, .message = "Fetching", .identity = "sync", .autohide = false });
    // Has no identity, so it gets one from its key, and it keeps the default autohide. It is the
    // only one of the three with a timer.
    push_notification(w.window(), t.app(), { .type = NotificationType::Success, .message = "Saved" });
    push_notification(w.window(), t.app(),
        { .type = NotificationType::Error,
            .title = "Sync failed",
            .message = "Network down",
            .identity = "sync",
            .autohide = false });
    w.draw();
    auto root = *root_of(w.window(), t.app());
    // A snapshot made of copies, which is why it is read again after the clock moves.
    auto shown = root.read(t.app()).notifications();
    // The third push erased the first, as both are "sync", and was appended after "Saved"; hence
    // two entries in this order.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Saved");
    EXPECT_EQ(shown[1].message, "Network down");
    EXPECT_EQ(w.find("notification-sync")->text.find("Sync failed") != std::string::npos, true);

    // One millisecond past the five-second delay, so the timer is due without real waiting.
    t.advance_clock(Root::kAutohideDelay + std::chrono::milliseconds(1));
    w.draw();
    shown = root.read(t.app()).notifications();
    ASSERT_EQ(shown.size(), 1u); // the autohiding "Saved" went, the pinned one stays
    EXPECT_EQ(shown[0].message, "Network down");

    close_notification(w.window(), t.app(), "sync");
    w.draw();
    EXPECT_TRUE(root.read(t.app()).notifications().empty());
    // With no notifications left the layer is not built at all, so even its container is absent.
    EXPECT_FALSE(w.find("notifications"));
}

TEST(Theme, ChangingModeAndFontSizeRerendersWithNewRem)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(
        t, [](Window&, App&) { return gui::div().id("box").w(gui::rems(2)).h(gui::rems(1)).child(""); });
    // The box is 2rem wide, so 32 px means a rem of 16 px; after the font size becomes 20 the same
    // box must measure 2 × 20 = 40 px.
    EXPECT_FLOAT_EQ(w.find("box")->bounds.size.width, 32);
    Theme::set_font_size(t.app(), 20);
    Theme::change(t.app(), ThemeMode::Dark);
    // The new size reaches the window through Root::render, which applies the theme before
    // building the content.
    w.draw();
    EXPECT_TRUE(Theme::of(t.app()).is_dark());
    EXPECT_EQ(Theme::of(t.app()).font_size, 20);
    EXPECT_FLOAT_EQ(w.find("box")->bounds.size.width, 40);
    EXPECT_EQ(Theme::of(t.app()).colors, Theme::dark_colors());
}

} // namespace
} // namespace kit
