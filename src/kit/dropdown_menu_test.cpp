/*
 * Opens a dropdown menu in a test window, works it by clicks and keystrokes, and checks which
 * callbacks ran, what is still shown and where the focus went. `Page` renders the trigger and the
 * menu, and its fields record what the menu did. The render callback and the menu's callbacks
 * refer to the page rather than copy it, so the tests declare the page before the window. Elements
 * are looked up only after a draw, since that is what brings the tree up to date with the input
 * before it.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/root.h"
#include "kit/tag.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// A page with a commit-style menu: a label, Amend, a disabled Undo, a separator, Push.
struct Page {
    gui::FocusHandle focus = gui::FocusHandle::create();
    // A test changes this while the menu is open, to tell the values of one render from those of
    // the next.
    std::string push_label = "Push";
    bool disabled = false;
    // Runs of the menu builder, not of `render`.
    int builds = 0;
    std::vector<std::string> chosen;

    gui::AnyElement render(Window&, App&)
    {
        // The callback takes its own copy of `what` but reaches `chosen` through `this`, so the
        // page has to stay where it is once rendered.
        auto record = [this](std::string what) { return [this, what](Window&, App&) { chosen.push_back(what); }; };
        std::string push = push_label; // captured as it is in this render
        return gui::div().id("page").size_full().track_focus(focus).child(
            gui::div()
                .absolute()
                .left(gui::px(300))
                .top(gui::px(300))
                .child(dropdown_menu("commit-menu")
                           .anchor(gui::Corner::BottomRight)
                           .disabled(disabled)
                           .trigger(icon_button("commit-button-menu", "chevron-down"))
                           .menu([this, record, push](PopupMenu& m, Window&, App&) {
                               // Counted inside the builder, so redrawing the page with the menu
                               // open leaves the number as it was.
                               ++builds;
                               // The label and the separator take no number, so Amend is
                               // menu-item-0, Undo menu-item-1 and Push menu-item-2.
                               m.label("me@example.com", "user")
                                   .item(menu_item("Amend").icon("replace").on_click(record("amend")))
                                   .item(menu_item("Undo last commit").icon("undo").disabled().on_click(record("undo")))
                                   .separator()
                                   .item(menu_item(push).icon("arrow-up").on_click(record("push")));
                           })));
    }
};

gui::test::TestWindow open_page(gui::test::TestApp& t, Page& page)
{
    auto w = test::open_kit_window(t, [&](Window& window, App& app) { return page.render(window, app); });
    // The page has the focus before a menu opens, which gives the tests a known place for it to
    // come back to.
    page.focus.focus(w.window());
    w.draw();
    return w;
}

TEST(DropdownMenu, ChoosingRunsTheCallbackClosesAndGivesFocusBack)
{
    gui::test::TestApp t;
    Page page;
    auto w = open_page(t, page);
    EXPECT_EQ(page.builds, 0); // nothing is built before it opens

    w.simulate_click("commit-button-menu");
    w.draw();
    ASSERT_TRUE(w.find("menu-item-0"));
    EXPECT_EQ(w.find("menu-item-0")->text, "Amend");
    EXPECT_FALSE(w.find("menu-item-1")->enabled);
    EXPECT_EQ(w.find("menu-item-2")->text, "Push");
    // Anchored at its bottom-right corner: above the button, right edges aligned.
    EXPECT_LE(w.find("menu-item-2")->bounds.bottom(), w.find("commit-button-menu")->bounds.top());
    EXPECT_LE(w.find("menu-item-2")->bounds.right(), w.find("commit-button-menu")->bounds.right());

    w.simulate_click("menu-item-1"); // disabled: nothing, stays open
    w.draw();
    EXPECT_TRUE(page.chosen.empty());
    ASSERT_TRUE(w.find("menu-item-0"));

    w.simulate_click("menu-item-0");
    w.draw();
    EXPECT_EQ(page.chosen, std::vector<std::string> { "amend" });
    EXPECT_FALSE(w.find("menu-item-0"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));
}

TEST(DropdownMenu, KeyboardSkipsDisabledItemsAndEscapeCloses)
{
    gui::test::TestApp t;
    Page page;
    auto w = open_page(t, page);
    w.simulate_click("commit-button-menu");
    w.draw();
    // The first Down goes from no highlight to Amend (0), the second passes Undo (1) and lands on
    // Push (2).
    w.simulate_keystrokes("down down");
    w.draw();
    EXPECT_TRUE(w.find("menu-item-2")->selected); // past the disabled Undo
    w.simulate_keystrokes("down up"); // wraps to Amend, then back round to Push
    w.draw();
    EXPECT_TRUE(w.find("menu-item-2")->selected);
    w.simulate_keystrokes("enter");
    w.draw();
    EXPECT_EQ(page.chosen, std::vector<std::string> { "push" });
    EXPECT_FALSE(w.find("menu-item-0"));

    w.simulate_click("commit-button-menu");
    w.draw();
    EXPECT_FALSE(w.find("menu-item-0")->selected); // a fresh menu has no highlight
    // With no highlight Enter chooses nothing, so `chosen` still holds the one "push" from before,
    // and Escape does the closing.
    w.simulate_keystrokes("enter escape");
    w.draw();
    EXPECT_FALSE(w.find("menu-item-0"));
    EXPECT_EQ(page.chosen, std::vector<std::string> { "push" });
    EXPECT_TRUE(page.focus.is_focused(w.window()));
}

TEST(DropdownMenu, BuiltOnOpeningFromThatRendersValues)
{
    gui::test::TestApp t;
    Page page;
    auto w = open_page(t, page);
    w.simulate_click("commit-button-menu");
    w.draw();
    // The refresh renders the page again with a builder that captured the new label, yet the open
    // menu keeps the entries the earlier builder made.
    page.push_label = "Push (Publish branch)";
    w.window().refresh();
    w.draw();
    EXPECT_EQ(w.find("menu-item-2")->text, "Push"); // kept while open
    EXPECT_EQ(page.builds, 1);

    w.simulate_keystrokes("escape");
    // The render after the label changed supplied the builder for this second opening, so the new
    // text appears and the count goes to 2.
    w.simulate_click("commit-button-menu");
    w.draw();
    EXPECT_EQ(w.find("menu-item-2")->text, "Push (Publish branch)");
    EXPECT_EQ(page.builds, 2);
}

TEST(DropdownMenu, ChoiceThatOpensADialogLeavesFocusToReturnToThePage)
{
    gui::test::TestApp t;
    Page page;
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        return gui::div()
            .id("page")
            .size_full()
            .track_focus(page.focus)
            .child(dropdown_menu("menu").trigger(button("open").label("More")).menu([](PopupMenu& m, Window&, App&) {
                // The menu has closed and given the focus back by the time this runs, so the
                // dialog opens over a focused page and not over a menu item that is gone.
                m.item(menu_item("Delete…").on_click([](Window& w, App& app) {
                    open_dialog(w, app,
                        { .content = [](Window&, App&) { return gui::AnyElement("Sure?"); }, .title = "Delete" });
                }));
                m.item(menu_item("GitHub").label_element(
                    [](Window&, App&) { return gui::h_flex().gap(gui::px(4)).child("GitHub").child(tag("3")); }));
            }));
    });
    page.focus.focus(w.window());
    w.draw();
    w.simulate_click("open");
    w.draw();
    EXPECT_EQ(w.find("menu-item-1")->text, "GitHub 3"); // a label given as an element
    w.simulate_click("menu-item-0");
    w.draw();
    ASSERT_TRUE(w.find("dialog-0"));
    EXPECT_FALSE(w.find("menu-item-0"));
    w.simulate_keystrokes("escape");
    w.draw();
    EXPECT_FALSE(w.find("dialog-0"));
    EXPECT_TRUE(page.focus.is_focused(w.window()));
}

TEST(DropdownMenu, DisabledNeverOpens)
{
    gui::test::TestApp t;
    Page page;
    // Set before the page opens, because `render` passes it to the menu.
    page.disabled = true;
    auto w = open_page(t, page);
    w.simulate_click("commit-button-menu");
    w.draw();
    EXPECT_FALSE(w.find("menu-item-0"));
    // Shows that the builder was not run at all, beyond no item being found.
    EXPECT_EQ(page.builds, 0);
}

} // namespace
} // namespace kit
