// Renders the kit's overlays and choice controls closed and open, light and dark, and
// writes PNGs to build/screenshots/kit/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/popover.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

std::filesystem::path screenshot_dir()
{
    auto dir = std::filesystem::path(NORLA_SOURCE_DIR) / "build" / "screenshots" / "kit";
    std::filesystem::create_directories(dir);
    return dir;
}

gui::Div section(std::string title)
{
    return gui::v_flex().gap(gui::px(8)).child(gui::div().text_size(gui::rems(0.75f)).font_weight(gui::FontWeight::Semibold).child(std::move(title)));
}

struct Gallery {
    bool popover_open = false;

    gui::AnyElement render(Window&, App&)
    {
        auto popovers = gui::h_flex().gap(gui::px(16)).items_start();
        popovers.child(popover("closed-popover").trigger(button("closed-trigger").label("Closed")).content([](PopoverState&, Window&, gui::Context<PopoverState>&) {
            return gui::AnyElement("never shown");
        }));
        popovers.child(popover("review-popover")
                           .open(popover_open)
                           .trigger(button("review-trigger").label("Review").icon("chevron-down"))
                           .content([](PopoverState&, Window&, gui::Context<PopoverState>&) {
                               return gui::v_flex()
                                   .id("review-content")
                                   .w(gui::px(240))
                                   .gap(gui::px(8))
                                   .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Submit review"))
                                   .child(gui::div().text_size(gui::rems(0.875f)).child("Leave a comment, approve or request changes."))
                                   .child(gui::h_flex().justify_end().gap(gui::px(8)).child(button("review-cancel").label("Cancel").small()).child(button("review-submit").label("Submit").primary().small()));
                           }));
        popovers.child(gui::div().ml(gui::px(320)).child(
            dropdown_menu("actions-menu")
                .anchor(gui::Corner::TopRight)
                .trigger(icon_button("actions-trigger", "ellipsis").tooltip("More"))
                .menu([](PopupMenu& m, Window&, App&) {
                    m.label("ada@example.com", "user")
                        .separator()
                        .item(menu_item("View on GitHub").icon("external-link").on_click([](Window&, App&) {}))
                        .item(menu_item("Update branch").icon("arrow-down").disabled())
                        .separator()
                        .item(menu_item("Sign out").icon("arrow-right").on_click([](Window&, App&) {}));
                })));
        return gui::v_flex().p(gui::px(20)).gap(gui::px(16)).child(section("Popover and menu").child(std::move(popovers)));
    }
};

TEST(GalleryOverlays, RendersClosedAndOpenLightAndDark)
{
    gui::test::TestApp t;
    Gallery gallery;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) { return gallery.render(window, app); }, {900, 480});
    auto dir = screenshot_dir();
    ASSERT_TRUE(w.render_to_image((dir / "overlays-closed-light.png").string()));

    gallery.popover_open = true;
    w.window().refresh();
    w.simulate_click("actions-trigger");
    w.simulate_keystrokes("down");
    w.draw();
    ASSERT_TRUE(w.find("review-content"));
    EXPECT_EQ(w.find("menu-item-0")->text, "View on GitHub");
    EXPECT_TRUE(w.find("menu-item-0")->selected);
    EXPECT_FALSE(w.find("menu-item-1")->enabled);
    ASSERT_TRUE(w.render_to_image((dir / "overlays-open-light.png").string()));

    Theme::change(t.app(), ThemeMode::Dark);
    w.draw();
    ASSERT_TRUE(w.render_to_image((dir / "overlays-open-dark.png").string()));
    gallery.popover_open = false;
    w.simulate_keystrokes("escape");
    w.window().refresh();
    w.draw();
    EXPECT_FALSE(w.find("review-content"));
    EXPECT_FALSE(w.find("menu-item-0"));
    ASSERT_TRUE(w.render_to_image((dir / "overlays-closed-dark.png").string()));
}

} // namespace
} // namespace kit
