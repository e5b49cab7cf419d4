// Renders the kit's components in their main states, light and dark, and writes PNGs to
// build/screenshots/kit/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/key_badge.h"
#include "kit/select.h"
#include "kit/spinner.h"
#include "kit/tabs.h"
#include "kit/tag.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "kit/toggle.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/kit/picture_fetcher.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Holds what has to outlive a single render: the four input states and the values shown by a
// switch and the tab bar. The window's callback calls render on the same object each time, so
// text, loading state and focus carry over between frames. The callback captures it by reference,
// so it is declared before the window in the test.
struct Gallery {
    // Optional because creating an input state needs the window and the app, which are first at
    // hand inside render.
    std::optional<gui::Entity<InputState>> empty, filled, multi, disabled;
    bool checked = true;
    // Zero-based: 1 selects "History", which the test looks up as tab-1.
    std::size_t tab = 1;

    // Creates the input states on the first call and builds a fresh element tree on every call.
    // The ids given here are the ones the test finds elements by, so renaming one means changing
    // the test too.
    gui::AnyElement render(Window& window, App& app)
    {
        // The four states are created together, so testing one covers all. Creating them on each
        // render would give the elements new states and lose the focus the test sets on one of
        // them.
        if (!empty) {
            empty = InputState::create(window, app);
            empty->update(app, [](InputState& s, auto& cx) { s.set_placeholder("Find in file...", cx); });
            filled = InputState::create(window, app);
            filled->update(app, [](InputState& s, auto& cx) {
                s.set_value("feature/gallery", cx);
                s.set_loading(true, cx);
            });
            multi = InputState::create(window, app);
            multi->update(app, [](InputState& s, auto& cx) {
                // The value below has three lines, counting the blank one, which falls between the
                // 2 and the 4 given here.
                s.auto_grow(2, 4);
                s.set_value("Fix the thing\n\nIt was broken.", cx);
            });
            disabled = InputState::create(window, app);
            disabled->update(app, [](InputState& s, auto& cx) { s.set_value("disabled", cx); });
        }
        auto buttons = gui::h_flex().gap(gui::px(8));
        buttons.child(button("b-primary").label("Commit").primary().key_binding(gui::Keystroke::from("ctrl-enter")));
        buttons.child(button("b-secondary").label("Fetch").icon("arrow-down"));
        buttons.child(button("b-ghost").label("Ghost").ghost());
        buttons.child(button("b-danger").label("Discard").danger());
        buttons.child(button("b-outline").label("Outline").outline());
        buttons.child(button("b-link").label("Link").link());
        auto states = gui::h_flex().gap(gui::px(8));
        states.child(button("b-disabled").label("Disabled").primary().disabled());
        states.child(button("b-loading").label("Pushing").loading());
        states.child(button("b-selected").label("Selected").ghost().selected());
        states.child(button("b-small").label("Small").small());
        states.child(icon_button("b-icon", "settings-2").tooltip("Settings"));
        states.child(
            button_group("group").child(button("g-1").label("Unified")).child(button("g-2").label("Split").selected()));

        auto small = gui::h_flex().gap(gui::px(12));
        small.child(tag("12").id("tag").small());
        small.child(tag("Open").style(TagStyle::Success));
        small.child(tag("Closed").style(TagStyle::Danger).outline());
        // 120 is more than the badge writes out: the test expects its text to be "99+".
        small.child(badge().id("badge").count(120).child(icon("bell")));
        small.child(text_badge("DEV"));
        small.child(avatar("Ada Lovelace"));
        small.child(avatar("Grace Hopper").xsmall());
        small.child(avatar("Alan Turing").image("https://avatars.example.com/alan"));
        small.child(spinner());
        small.child(key_badge(gui::Keystroke::from("ctrl-shift-p")));

        auto toggles = gui::h_flex().gap(gui::px(16));
        toggles.child(switch_control("switch-on").label("Follow system").checked(checked));
        toggles.child(switch_control("switch-off").label("Off"));
        toggles.child(checkbox("check-on").label("Create as draft").checked(true));
        toggles.child(checkbox("check-off").label("Unchecked"));
        toggles.child(checkbox("check-disabled").label("Disabled").disabled());

        auto inputs = gui::v_flex().gap(gui::px(8)).w(gui::px(360));
        inputs.child(text_input(*empty).id("input-empty").prefix(icon("search")).cleanable());
        inputs.child(text_input(*filled).id("input-filled").cleanable());
        inputs.child(text_input(*multi).id("input-multi"));
        // Disabling is done on the element; the state behind it only holds the text.
        inputs.child(text_input(*disabled).id("input-disabled").disabled());

        return gui::v_flex()
            .p(gui::px(20))
            .gap(gui::px(16))
            .child(kit::test::gallery_section("Buttons").child(std::move(buttons)).child(std::move(states)))
            .child(kit::test::gallery_section("Display").child(std::move(small)))
            .child(kit::test::gallery_section("Toggles").child(std::move(toggles)))
            .child(kit::test::gallery_section("Tabs").child(
                tab_bar("tabs").tab("Changes").tab("History").tab("Stashes").selected(tab)))
            .child(kit::test::gallery_section("Inputs").child(std::move(inputs)));
    }
};

// Checks a few states by element id, then writes four pictures. The order of steps keeps the
// changes few: the dialog opens after the first picture and closes before the last, and the theme
// switches once, between the two dialog pictures.
TEST(Gallery, RendersEveryComponentLightAndDark)
{
    gui::test::TestApp t;
    auto pictures = std::make_shared<test::PictureFetcher>();
    // The key has to equal the address given to the avatar in render, and it is registered before
    // the window opens so that the first render can already find it.
    pictures->pictures["https://avatars.example.com/alan"] = test::square_picture(24, "#2f7d6d");
    gui::install_remote_image_fetcher(t, pictures);
    Gallery gallery;
    auto w
        = test::open_kit_window(t, [&](Window& window, App& app) { return gallery.render(window, app); }, { 900, 640 });
    // The optional has a value only once render has run, so this relies on the window having
    // rendered while it was being opened.
    gallery.filled->read(t.app()).focus(w.window());
    w.draw();
    // The target point comes from where the button was laid out, so a draw goes before the move,
    // and another after it lets the hover look reach the picture.
    w.simulate_mouse_move(w.find("b-ghost")->bounds.center()); // hover
    w.draw();

    EXPECT_FALSE(w.find("b-disabled")->enabled);
    EXPECT_TRUE(w.find("b-selected")->selected);
    EXPECT_TRUE(w.find("switch-on")->selected);
    EXPECT_FALSE(w.find("check-disabled")->enabled);
    EXPECT_TRUE(w.find("tab-1")->selected);
    EXPECT_EQ(w.find("badge")->text, "99+");
    EXPECT_EQ(w.find("input-filled")->text, "feature/gallery");
    EXPECT_FALSE(w.find("input-disabled")->enabled);

    auto dir = kit::test::screenshot_dir("kit");
    // A picture that cannot be written ends the test here, whereas the EXPECT checks above let it
    // run on.
    ASSERT_TRUE(w.render_to_image((dir / "gallery-light.png").string()));
    open_alert_dialog(w.window(), t.app(),
        { .title = "Discard changes?",
            .description = [](Window&, App&) { return gui::AnyElement("2 files will be reset."); },
            .ok_text = "Discard",
            .confirm_style = ConfirmStyle::Danger });
    push_notification(
        w.window(), t.app(), { .type = NotificationType::Success, .title = "Pushed", .message = "main → origin/main" });
    // Unlike the one before, this notification has no title and does not hide by itself, so the
    // pictures show both forms.
    push_notification(w.window(), t.app(),
        { .type = NotificationType::Error, .message = "Could not fetch: network down", .autohide = false });
    w.draw();
    ASSERT_TRUE(w.render_to_image((dir / "dialog-light.png").string()));

    // The dialog stays open across the switch, and the draw after it is what brings the dark
    // colours into the image.
    Theme::change(t.app(), ThemeMode::Dark);
    w.draw();
    ASSERT_TRUE(w.render_to_image((dir / "dialog-dark.png").string()));
    close_dialog(w.window(), t.app());
    w.draw();
    ASSERT_TRUE(w.render_to_image((dir / "gallery-dark.png").string()));
}

// A row of controls with the keyboard moved onto each by Tab in turn, then an input given
// the keyboard by a press: the focus ring of each, light and dark.
TEST(Gallery, FocusRingsLightAndDark)
{
    gui::test::TestApp t;
    // Both states live outside the callback, which captures them by reference and fills them on
    // its first run, so later renders keep the same focus and value.
    std::optional<gui::Entity<InputState>> input;
    std::optional<gui::Entity<SelectState>> choice;
    auto w = test::open_kit_window(t,
        [&](Window& window, App& app) -> gui::AnyElement {
            if (!input) {
                input = InputState::create(window, app);
                input->update(app, [](InputState& s, auto& cx) { s.set_placeholder("List name", cx); });
                choice = app.new_entity(SelectState(select_items({ "Any review state", "Approved" })));
                choice->update(app, [](SelectState& s, auto& cx) { s.set_selected_value("Any review state", cx); });
            }
            auto noop = [](const gui::ClickEvent&, Window&, App&) {};
            return gui::v_flex()
                .p(gui::px(20))
                .gap(gui::px(16))
                .child(
                    gui::h_flex()
                        .gap(gui::px(12))
                        .child(button("f-primary").label("Create list").primary().on_click(noop))
                        .child(button("f-outline").label("Cancel").outline().on_click(noop))
                        .child(icon_button("f-icon", "settings-2").on_click(noop))
                        .child(
                            checkbox("f-check").label("Include drafts").checked(true).on_click([](bool, Window&, App&) {
                            })))
                .child(gui::h_flex()
                           .gap(gui::px(12))
                           .child(select(*choice).id("f-select").w(gui::px(200)))
                           .child(text_input(*input).id("f-input").w(gui::px(240))));
        },
        { 560, 140 });
    // The ids stand in the order of the controls in the tree, because each pass presses Tab once
    // and expects the focus on exactly that id. A control added between them needs its id added at
    // the same place.
    for (const char* id : { "f-primary", "f-outline", "f-icon", "f-check", "f-select" }) {
        w.simulate_keystrokes("tab");
        ASSERT_TRUE(w.find(id)->focused) << id;
        // Adding 2 skips the "f-" prefix, so "f-primary" gives the name "focus-primary".
        ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", std::string("focus-") + (id + 2)));
    }
    w.simulate_click("f-input");
    ASSERT_TRUE(w.find("f-input")->focused);
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "focus-input"));
}

// Clicks elements by id and checks what their callbacks receive. A switch reports the opposite of
// the value it was drawn with: drawn with false it reports true, and once drawn again with true it
// reports false.
TEST(Toggles, ClickReportsTheNewValue)
{
    gui::test::TestApp t;
    bool value = false;
    std::optional<std::size_t> clicked_tab;
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        return gui::v_flex()
            .child(
                switch_control("sw").label("Draft").checked(value).on_click([&](bool v, Window&, App&) { value = v; }))
            .child(checkbox("cb").label("Off").disabled().on_click([&](bool v, Window&, App&) { value = v; }))
            .child(tab_bar("tabs").tab("A").tab("B").on_click([&](std::size_t i, Window&, App&) { clicked_tab = i; }));
    });
    w.simulate_click("sw");
    EXPECT_TRUE(value);
    // The value is a plain local, so changing it asks for no render. Without the refresh the
    // switch could still be the one drawn with false and report true a second time.
    w.window().refresh();
    w.simulate_click("sw");
    EXPECT_FALSE(value);
    w.simulate_click("cb"); // disabled
    // The checkbox is drawn unchecked and its handler writes the same variable, so a click that
    // got through would have made it true.
    EXPECT_FALSE(value);
    w.simulate_click("tab-1");
    // The optional starts empty, so this also fails when the tab's callback never ran.
    EXPECT_EQ(clicked_tab, 1u);
}

} // namespace
} // namespace kit
