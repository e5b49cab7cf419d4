/*
 * Checks confirm dialogs in two ways: by reading the fields of a built alert dialog, and by
 * opening one in a test window and leaving it by each way out. In a window, queued work must run
 * and a frame be drawn after opening and again after the click, before elements or the dialog's
 * state are looked up.
 */
#include "ui/confirm_dialog.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "tests/support/kit/kit_test_window.h"

namespace ui::confirm_dialog {
namespace {

TEST(ConfirmDialog, DefaultsAndTheLastCallback)
{
    auto built = ConfirmDialog("Delete list?", "The saved list goes away.").build(kit::AlertDialog {});
    EXPECT_EQ(built.title, "Delete list?");
    EXPECT_EQ(built.ok_text, "OK");
    EXPECT_EQ(built.cancel_text, "Cancel");
    EXPECT_EQ(built.confirm_style, kit::ConfirmStyle::Primary);
    EXPECT_TRUE(built.show_cancel && built.close_button && built.overlay_closable);
    EXPECT_FALSE(built.on_ok);

    // Each handler counts its own calls, so one call of `on_ok` shows which of the two was kept.
    int first = 0, second = 0;
    auto twice = ConfirmDialog("Restore all?", "Changes are lost.")
                     .confirm_label("Restore all")
                     .cancel_label("Keep")
                     .confirm_style(kit::ConfirmStyle::Danger)
                     .on_confirm([&](const gui::ClickEvent*, gui::Window&, gui::App&) { return ++first > 0; })
                     .on_confirm([&](const gui::ClickEvent*, gui::Window&, gui::App&) { return ++second > 0; })
                     .build(kit::AlertDialog {});
    EXPECT_EQ(twice.ok_text, "Restore all");
    EXPECT_EQ(twice.cancel_text, "Keep");
    EXPECT_EQ(twice.confirm_style, kit::ConfirmStyle::Danger);
    gui::test::TestApp t;
    auto window = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); });
    // Stops the test when no handler arrived, before the next line calls it.
    ASSERT_TRUE(twice.on_ok);
    twice.on_ok(nullptr, window.window(), t.app());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ConfirmDialog, OnlyConfirmRunsTheCallbackAndEveryWayOutCloses)
{
    enum class Way { Confirm, Cancel, CloseButton, Overlay };
    for (Way way : { Way::Confirm, Way::Cancel, Way::CloseButton, Way::Overlay }) {
        // A fresh app and window for each way out, so no open dialog carries over to the next
        // case.
        gui::test::TestApp t;
        auto window = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); });
        int confirmed = 0;
        open_confirm_dialog(window.window(), t.app(),
            ConfirmDialog("Delete comment?", "This cannot be undone.")
                .confirm_label("Delete")
                .cancel_label("Cancel")
                .confirm_style(kit::ConfirmStyle::Danger)
                .on_confirm([&](const gui::ClickEvent*, gui::Window&, gui::App&) {
                    ++confirmed;
                    // True lets the dialog close; with false the Confirm case would still find it
                    // active below.
                    return true;
                }));
        t.run_until_parked();
        window.draw();
        EXPECT_EQ(window.find("alert-dialog-ok")->text, "Delete");
        switch (way) {
        case Way::Confirm:
            window.simulate_click("alert-dialog-ok");
            break;
        case Way::Cancel:
            window.simulate_click("alert-dialog-cancel");
            break;
        case Way::CloseButton:
            window.simulate_click("dialog-close");
            break;
        case Way::Overlay:
            // A point near the window's top left corner, away from the dialog's box, so the click
            // lands on the overlay.
            window.simulate_click_at({ 5, 5 });
            break;
        }
        t.run_until_parked();
        window.draw();
        // The number printed on failure follows the enum's order: 0 is Confirm, 3 is Overlay.
        EXPECT_FALSE(kit::has_active_dialog(window.window(), t.app())) << int(way);
        EXPECT_EQ(confirmed, way == Way::Confirm ? 1 : 0) << int(way);
    }
}

} // namespace
} // namespace ui::confirm_dialog
