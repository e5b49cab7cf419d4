// Renders the kit's overlays and choice controls closed and open, light and dark, and
// writes PNGs to build/screenshots/kit/ for a person to look at.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/pagination.h"
#include "kit/popover.h"
#include "kit/radio_group.h"
#include "kit/select.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Holds what must last between renders: the popover's open flag, which the test sets from outside,
// and the two select states. The rest of the page is built anew at each render.
struct Gallery {
    bool popover_open = false;
    std::optional<gui::Entity<SelectState>> empty_select, select;

    gui::AnyElement render(Window&, App& app)
    {
        // `select` marks whether both states exist, so they are created together, once. Making new
        // ones at each render would lose the chosen value and close an open list.
        if (!select) {
            // No value is set here, so this control shows its placeholder, "Select...".
            empty_select = app.new_entity(SelectState(select_items({ "Bug report", "Feature request" })));
            // The pairs hold a value and the label shown for it. Choosing "squash" below makes the
            // control read "Squash and merge", and as the second entry it is item 1 in the open
            // list.
            select = app.new_entity(SelectState({ { "merge", "Create a merge commit" },
                { "squash", "Squash and merge" }, { "rebase", "Rebase and merge" } }));
            select->update(app, [](SelectState& s, auto& cx) { s.set_selected_value("squash", cx); });
        }
        auto popovers = gui::h_flex().gap(gui::px(16)).items_start();
        popovers.child(popover("closed-popover")
                           .trigger(button("closed-trigger").label("Closed"))
                           .content([](PopoverState&, Window&, gui::Context<PopoverState>&) {
                               // This popover is not opened by the test, so its text would show up
                               // in a picture only if closed content were drawn.
                               return gui::AnyElement("never shown");
                           }));
        // The open state is passed in at each render and comes from `popover_open` alone. With no
        // handler here to write it back, a click elsewhere cannot change the flag, so the popover
        // can stay open beside the menu.
        popovers.child(popover("review-popover")
                           .open(popover_open)
                           .trigger(button("review-trigger").label("Review").icon("chevron-down"))
                           .content([](PopoverState&, Window&, gui::Context<PopoverState>&) {
                               return gui::v_flex()
                                   .id("review-content")
                                   .w(gui::px(240))
                                   .gap(gui::px(8))
                                   .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Submit review"))
                                   .child(gui::div()
                                              .text_size(gui::rems(0.875f))
                                              .child("Leave a comment, approve or request changes."))
                                   .child(gui::h_flex()
                                              .justify_end()
                                              .gap(gui::px(8))
                                              .child(button("review-cancel").label("Cancel").small())
                                              .child(button("review-submit").label("Submit").primary().small()));
                           }));
        // The left margin of 320 pixels is wider than the 240 pixels of the review content, which
        // helps to keep the two overlays apart when both are open.
        popovers.child(
            gui::div()
                .ml(gui::px(320))
                .child(dropdown_menu("actions-menu")
                           .anchor(gui::Corner::TopRight)
                           .trigger(icon_button("actions-trigger", "ellipsis").tooltip("More"))
                           .menu([](PopupMenu& m, Window&, App&) {
                               // The label and the separators take no item number: "View on
                               // GitHub" is menu-item-0 and the disabled "Update branch" is
                               // menu-item-1.
                               m.label("ada@example.com", "user")
                                   .separator()
                                   .item(
                                       menu_item("View on GitHub").icon("external-link").on_click([](Window&, App&) {}))
                                   .item(menu_item("Update branch").icon("arrow-down").disabled())
                                   .separator()
                                   .item(menu_item("Sign out").icon("arrow-right").on_click([](Window&, App&) {}));
                           })));
        auto selects = gui::h_flex().gap(gui::px(16)).items_start();
        // The `kit::` is needed because the member `select` hides the function of the same name
        // inside this struct.
        selects.child(kit::select(*empty_select).id("select-empty"));
        selects.child(kit::select(*select).id("select-method").w(gui::px(220)));

        auto choices = gui::h_flex().gap(gui::px(48)).items_start();
        // The group has a fixed selected index and an empty click handler, so a click would not
        // move the choice. The disabled radio carries the tooltip that the test brings up.
        choices.child(
            radio_group("decision")
                .selected_index(0)
                .child(radio("decision-comment").label("Comment"))
                .child(radio("decision-approve").label("Approve").disabled().tooltip("Authors cannot approve."))
                .child(radio("decision-request").label("Request changes"))
                .on_click([](std::size_t, gui::Window&, gui::App&) {}));
        // Shows a page count short enough to list in full, and one that has to be shortened around
        // the current page.
        choices.child(gui::v_flex()
                          .gap(gui::px(8))
                          .child(pagination("pages-few").current_page(2).total_pages(4))
                          .child(pagination("pages-many").current_page(9).total_pages(20)));

        // The fixed-height blocks between the sections leave space below the triggers, so that
        // open overlays hide less of the controls under them.
        return gui::v_flex()
            .p(gui::px(20))
            .gap(gui::px(16))
            .child(kit::test::gallery_section("Popover and menu").child(std::move(popovers)))
            .child(gui::div().h(gui::px(150))) // room for the open overlays
            .child(kit::test::gallery_section("Select").child(std::move(selects)))
            .child(gui::div().h(gui::px(110)))
            .child(kit::test::gallery_section("Radio group and pagination").child(std::move(choices)));
    }
};

TEST(GalleryOverlays, RendersClosedAndOpenLightAndDark)
{
    gui::test::TestApp t;
    // The render callback refers to this object, so it is declared before the window and outlives
    // it. It also lets the test change `popover_open` between draws.
    Gallery gallery;
    auto w
        = test::open_kit_window(t, [&](Window& window, App& app) { return gallery.render(window, app); }, { 900, 640 });
    EXPECT_EQ(w.find("select-empty")->text, "Select...");
    EXPECT_EQ(w.find("select-method")->text, "Squash and merge");
    EXPECT_TRUE(w.find("decision-comment")->selected);
    EXPECT_FALSE(w.find("decision-approve")->enabled);
    EXPECT_TRUE(w.find("page-9")->selected);
    // For page 9 of 20 the control keeps the first and last page, the current one and a neighbour
    // on both sides; the ellipses stand for pages 2 to 7 and 11 to 19.
    EXPECT_EQ(w.find("pages-many")->text, "1 … 8 9 10 … 20");

    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "overlays-closed"));

    // The disabled radio's tooltip, on the side where it covers the least of the controls
    // around it (the pagination is close on its right here).
    w.simulate_mouse_move(w.find("decision-approve")->bounds.center());
    w.draw();
    // The test clock is moved by hand, so the hover delay passes without a real wait. The pointer
    // event and the draw that follow let the tooltip appear at the new time.
    t.advance_clock(std::chrono::milliseconds(600));
    w.simulate_mouse_move(w.find("decision-approve")->bounds.center());
    w.draw();
    ASSERT_TRUE(w.find("tooltip"));
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "overlays-tooltip"));
    // Takes the pointer off the radio, so its tooltip does not stay in the pictures that follow.
    w.simulate_mouse_move({ 1, 1 });
    w.draw();

    // The review popover (controlled) and the actions menu with its first item highlighted.
    gallery.popover_open = true;
    // `popover_open` is a plain bool whose change notifies nobody, so the window has to be told to
    // render again.
    w.window().refresh();
    // Opens the menu while the review popover is open. The Down key then highlights the first
    // item, passing over the label above it.
    w.simulate_click("actions-trigger");
    w.simulate_keystrokes("down");
    w.draw();
    // Confirms that the click on the other trigger did not close the controlled popover.
    ASSERT_TRUE(w.find("review-content"));
    EXPECT_EQ(w.find("menu-item-0")->text, "View on GitHub");
    EXPECT_TRUE(w.find("menu-item-0")->selected);
    EXPECT_FALSE(w.find("menu-item-1")->enabled);
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "overlays-open"));

    // The select's list; opening it is a click outside the menu, which closes.
    gallery.popover_open = false;
    // The flag was cleared by hand, so a new render is needed here as well, or the review popover
    // could remain from the last one.
    w.window().refresh();
    w.simulate_click("select-method");
    w.draw();
    EXPECT_FALSE(w.find("menu-item-0"));
    // The open list starts with the chosen value highlighted: "squash" is the second entry, index
    // 1.
    EXPECT_TRUE(w.find("select-item-1")->selected);
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "select-open"));
    // Escape closes the list. The last check makes sure that the review popover has not come back.
    w.simulate_keystrokes("escape");
    w.draw();
    EXPECT_FALSE(w.find("select-item-0"));
    EXPECT_FALSE(w.find("review-content"));
}

} // namespace
} // namespace kit
