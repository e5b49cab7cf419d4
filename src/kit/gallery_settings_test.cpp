// Renders the number input, the settings component (a page of fields, a page of custom
// rows, a search), the sheet and the skeleton, light and dark, and writes PNGs to
// build/screenshots/kit/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/number_input.h"
#include "kit/root.h"
#include "kit/settings.h"
#include "kit/skeleton.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Returns nothing because gtest's `ASSERT_` macros need a void function. A failure ends this
// helper alone, and the calling test goes on to its next step. The final draw gives that step a
// fresh frame to search and click in.
void write_light_and_dark(gui::test::TestApp& t, gui::test::TestWindow& w, const std::string& name)
{
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", name));
    w.draw();
}

// Plain values that stand in for an application's stored settings. The fields built from them read
// and write these members directly, so a change shows at the next render.
struct SettingsModel {
    bool dark = false, follow = true, split = true, whitespace = false;
    double font = 16;

    // Called at each render, so it describes the page without owning state. The callbacks it makes
    // hold `this` or references to members, so the model must stay in place for as long as the
    // settings can call them.
    Settings build()
    {
        // Capturing `value` by reference binds to the model's member that was passed in, not to
        // the parameter, so the two callbacks still work after `flag` has returned.
        auto flag = [](bool& value) {
            return SettingField::checkbox([&value](App&) { return value; }, [&value](bool v, App&) { value = v; });
        };
        // Makes one shortcut row with an Edit button, plus a Reset button if the shortcut is
        // customized. The inner callback copies `keys` and `customized` because it runs later,
        // when this call's parameters are gone. The button ids contain the keys, so two rows must
        // not share a combination.
        auto shortcut = [](std::string label, std::string keys, bool customized) {
            return SettingItem(label, SettingField::element([keys, customized](Window&, App&) {
                auto row = gui::h_flex()
                               .gap(gui::px(8))
                               .child(gui::div().text_size(gui::rems(0.8125f)).child(keys))
                               .child(button("edit-" + keys).label("Edit").small());
                if (customized)
                    row.child(button("reset-" + keys).label("Reset").small().ghost());
                return gui::AnyElement(std::move(row));
            })).description("Runs " + label + ". Shortcut: " + keys + ". Available on All workspace pages.");
        };
        // The order of pages, groups and items matters, since it numbers the elements from 0: Font
        // Size is page 0, group 0, item 2, which the test reads as "settings-field-0-0-2".
        return settings("app-settings")
            .page(
                SettingPage("General")
                    .group(
                        SettingGroup("Appearance")
                            .item(SettingItem("Dark Mode",
                                SettingField::switch_field(
                                    [this](App&) { return dark; }, [this](bool v, App&) { dark = v; }))
                                      .description("Switch between light and dark themes."))
                            .item(SettingItem("Auto Switch Theme", flag(follow))
                                      .description("Automatically switch theme based on system settings."))
                            .item(SettingItem("Font Size",
                                SettingField::number_input(
                                    { 12, 24, 1 }, [this](App&) { return font; }, [this](double v, App&) { font = v; }))
                                      .description("Base font size for the application (12–24px).")))
                    .group(SettingGroup("Editor")
                               .item(SettingItem("Split Diff View", flag(split))
                                         .description("Use side-by-side diff view instead of inline by default."))
                               .item(SettingItem("Hide Whitespace", flag(whitespace))
                                         .description("Hide whitespace changes in diffs by default."))))
            .page(SettingPage("Keyboard Shortcuts")
                      .description("Edit desktop shortcuts grouped by workflow. Use the search field to filter by "
                                   "action or key combo.")
                      .group(SettingGroup("Core")
                                 .item(shortcut("Command Palette", "ctrl-k", false))
                                 .item(shortcut("Refresh", "ctrl-r", true)))
                      .group(SettingGroup("App").item(shortcut("Open Settings", "ctrl-,", false))));
    }
};

TEST(GallerySettings, SettingsPagesAndSearch)
{
    gui::test::TestApp t;
    // The render callback calls `build` on this object at each draw, so it has to outlive the
    // window.
    SettingsModel model;
    auto w = test::open_kit_window(t, [&](Window&, App&) { return gui::AnyElement(model.build()); }, { 960, 640 });
    // The value is a double, yet it must read "16" without a decimal part.
    EXPECT_EQ(w.find("settings-field-0-0-2")->text, "16");
    write_light_and_dark(t, w, "settings-general");

    w.simulate_click("settings-page-1");
    write_light_and_dark(t, w, "settings-shortcuts");

    // The click puts the focus in the search field; without it the typed text would not reach the
    // field.
    w.simulate_click("settings-search");
    w.simulate_text("ctrl-r");
    w.draw();
    // A filtered item keeps the number of its place in the full page: Refresh is still item 1
    // although Command Palette, item 0, is hidden.
    EXPECT_TRUE(w.find("settings-item-1-0-1"));
    EXPECT_FALSE(w.find("settings-item-1-0-0"));
    write_light_and_dark(t, w, "settings-search");

    // This text is added to the earlier query, making "ctrl-rzzz", which no setting contains, so
    // the empty message appears.
    w.simulate_text("zzz");
    w.draw();
    EXPECT_TRUE(w.find("settings-empty"));
    write_light_and_dark(t, w, "settings-search-empty");
}

TEST(GallerySettings, NumberInputStates)
{
    gui::test::TestApp t;
    // Declared outside the render callback so that the states last from one draw to the next, and
    // before the window because the callback refers to them.
    std::optional<gui::Entity<NumberInputState>> mid, low, typing;
    auto w = test::open_kit_window(t,
        [&](Window& window, App& app) -> gui::AnyElement {
            // The states need the window and the app, so the first render creates them. `mid`
            // stands for all three; later renders must reuse them or the values and the focus
            // would be lost.
            if (!mid) {
                mid = NumberInputState::create(window, app, { 12, 24, 1 });
                // No value is set for this one. It starts at its minimum of 12, which is why its
                // decrement button is expected to be disabled.
                low = NumberInputState::create(window, app, { 12, 24, 1 });
                // A fractional step tests the formatting: 0.35 has no exact binary form, but the
                // field must show "0.35" and not a longer number.
                typing = NumberInputState::create(window, app, { 0, 1, 0.05 });
                mid->update(app, [](NumberInputState& s, auto& cx) { s.set_value(16, cx); });
                typing->update(app, [](NumberInputState& s, auto& cx) { s.set_value(0.35, cx); });
            }
            return gui::v_flex()
                .p(gui::px(20))
                .gap(gui::px(12))
                .child(number_input(*mid).id("number-mid"))
                .child(number_input(*low).id("number-min").size(ControlSize::Small))
                .child(number_input(*typing).id("number-focused").w(gui::rems(10)));
        },
        { 320, 200 });
    // Gives the third input the focus, so that the picture shows a focused input beside two idle
    // ones.
    typing->read(t.app()).focus(w.window(), t.app());
    w.draw();
    EXPECT_FALSE(w.find("number-min-decrement")->enabled);
    EXPECT_EQ(w.find("number-focused")->text, "0.35");
    write_light_and_dark(t, w, "number-input");
}

TEST(GallerySettings, SheetAndSkeleton)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t,
        [](Window&, App&) {
            auto rows = gui::v_flex().gap(gui::px(10)).p(gui::px(20)).w(gui::px(420));
            // Four rows that imitate an avatar with two lines of text. The corner radius of 14
            // pixels is half the 28-pixel size, which turns the square into a circle.
            for (int i = 0; i < 4; ++i)
                rows.child(gui::h_flex()
                               .gap(gui::px(10))
                               .child(skeleton().size(gui::px(28)).rounded(gui::px(14)))
                               .child(gui::v_flex()
                                          .flex_1()
                                          .gap(gui::px(6))
                                          .child(skeleton().h(gui::px(12)))
                                          .child(skeleton().w(gui::px(180)).h(gui::px(10)))));
            return gui::AnyElement(std::move(rows));
        },
        { 900, 420 });
    // Skeletons on the page must make the window ask for further frames, otherwise their animation
    // would stand still.
    EXPECT_TRUE(w.window().animation_requested());
    write_light_and_dark(t, w, "skeleton");

    // The sheet comes from a callback that captures nothing, so it does not depend on locals of
    // this test. It opens over the skeleton page, which remains the window's content.
    open_sheet(w.window(), t.app(), [](Window&, App&) {
        return Sheet { .title = "Issue #42",
            .width = gui::px(480),
            .content
            = gui::v_flex()
                  .id("sheet-content")
                  .p(gui::px(16))
                  .gap(gui::px(10))
                  .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Crash when opening settings"))
                  .child(skeleton().h(gui::px(12)))
                  .child(skeleton().w(gui::px(240)).h(gui::px(12))) };
    });
    // The sheet's elements can be found once a frame with the sheet has been drawn, so the draw
    // comes before the title check.
    w.draw();
    EXPECT_EQ(w.find("sheet-title")->text, "Issue #42");
    write_light_and_dark(t, w, "sheet");
}

} // namespace
} // namespace kit
