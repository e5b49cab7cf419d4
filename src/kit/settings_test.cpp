/*
 * Checks the settings view by driving it in a test window: which rows a search leaves, how pages
 * switch, and how fields read and write their values. The window's builder makes the settings from
 * the fixture's model, so a click runs a setter that changes a model member and logs the write,
 * and a later draw shows the new value through the getter. Rows are looked up by ids that carry
 * their page, group and item index, so reordering anything in `build` changes what the tests
 * expect.
 */
#include <gtest/gtest.h>

#include <set>

#include "gui/div.h"
#include "kit/settings.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Settings shaped like the application's: a page of switches, checkboxes and a number,
// and a page of custom rows with a description.
struct Model {
    bool dark = false;
    bool follow = true;
    double font = 16;
    bool split = false;
    // The setters in `build` append "name=value" here, which lets a test compare both the order
    // and the number of writes. Getters add nothing.
    std::vector<std::string> calls;
    // Counts runs of the builder behind the shortcut rows; zero shows that their page has not been
    // rendered.
    int custom_renders = 0;

    Settings build()
    {
        // `value` is a reference to a member of this model and both lambdas keep it, so the model
        // must stay in place for as long as the settings built from it are in use. `name` only
        // labels the entry in `calls`.
        auto flag = [this](std::string name, bool& value) {
            return SettingField::checkbox([&value](App&) { return value; },
                [this, name, &value](bool v, App&) {
                    value = v;
                    calls.push_back(name + "=" + (v ? "on" : "off"));
                });
        };
        // The keys are written into the description as well as the field, which gives the search
        // plain text to match: the field itself is a custom element. `keys` is captured by copy
        // because the element builder runs after this lambda has returned.
        auto shortcut = [this](std::string label, std::string keys) {
            return SettingItem(label, SettingField::element([this, keys](Window&, App&) {
                ++custom_renders;
                return gui::AnyElement(gui::div().child(keys));
            })).description("Runs " + label + ". Shortcut: " + keys + ".");
        };
        return settings("app-settings")
            .page(SettingPage("General")
                      .group(SettingGroup("Appearance")
                                 .item(SettingItem("Dark Mode",
                                     SettingField::switch_field([this](App&) { return dark; },
                                         [this](bool v, App&) {
                                             dark = v;
                                             calls.push_back(std::string("dark=") + (v ? "on" : "off"));
                                         })
                                         .default_value(false))
                                           .description("Switch between light and dark themes."))
                                 .item(SettingItem("Auto Switch Theme", flag("follow", follow))
                                           .description("Automatically switch theme based on system settings."))
                                 .item(SettingItem("Font Size",
                                     SettingField::number_input(
                                         { 12, 24, 1 }, [this](App&) { return font; },
                                         [this](double v, App&) {
                                             font = v;
                                             calls.push_back("font=" + NumberInputState::format(v));
                                         })
                                         .default_value(16.0))
                                           .description("Base font size for the application (12–24px).")))
                      .group(SettingGroup("Editor").item(
                          SettingItem("Split Diff View", flag("split", split))
                              .description("Use side-by-side diff view instead of inline by default.")))
                      .group(SettingGroup("Git").item(SettingItem("Unified File View", flag("unified", split))
                                                          .description("Show all changed files in a single list."))))
            .page(SettingPage("Keyboard Shortcuts")
                      .description("Edit desktop shortcuts grouped by workflow.")
                      .group(SettingGroup("Core")
                                 .item(shortcut("Command Palette", "ctrl-k"))
                                 .item(shortcut("Refresh", "ctrl-r")))
                      .group(SettingGroup("App").item(shortcut("Open Settings", "ctrl-,"))));
    }
};

// Member order matters: `w` is declared last and so destroyed first, while the app and the model
// its builder uses are still alive. The builder captures `this`, so a fixture must not be copied
// or moved.
struct Fixture {
    gui::test::TestApp t;
    Model model;
    std::optional<gui::test::TestWindow> w;
    Fixture()
    {
        w.emplace(
            test::open_kit_window(t, [this](Window&, App&) { return gui::AnyElement(model.build()); }, { 1000, 800 }));
    }
    // Draws first, so the ids come from a frame that includes the latest input. Being a set, the
    // result ignores paint order and folds repeated ids into one, so it cannot show that a row was
    // drawn twice.
    std::set<std::string> shown(std::string_view prefix)
    {
        w->draw();
        std::set<std::string> ids;
        for (const auto& r : w->window().records())
            if (r.id.starts_with(prefix))
                ids.insert(r.id);
        return ids;
    }
    // Replaces the whole query: select all and backspace clear what an earlier call typed, and
    // without them the new text would be added to the old. An empty query stops there, leaving the
    // field blank. The search box must be on the page shown, since it is clicked to take the
    // keyboard.
    void search(std::string_view query)
    {
        w->simulate_click("settings-search");
        w->simulate_keystrokes("ctrl-a backspace");
        if (!query.empty())
            w->simulate_text(query);
        w->draw();
    }
};

TEST(Settings, SearchKeepsRowsWhoseTitleOrDescriptionMatches)
{
    struct Case {
        std::string query;
        std::set<std::string> items;
        std::set<std::string> groups;
    };
    // Ids read page, group, item, all from zero: "settings-item-0-1-0" is the first row of the
    // second group on the first page. The numbers are places in the full settings, not among the
    // matches, so "diff view" still expects group 1 although group 0 is hidden. A group is
    // expected only when at least one of its rows is.
    const std::vector<Case> cases = {
        { "",
            { "settings-item-0-0-0", "settings-item-0-0-1", "settings-item-0-0-2", "settings-item-0-1-0",
                "settings-item-0-2-0" },
            { "settings-group-0-0", "settings-group-0-1", "settings-group-0-2" } },
        { "dark", { "settings-item-0-0-0" }, { "settings-group-0-0" } }, // title and description
        { "THEME", { "settings-item-0-0-0", "settings-item-0-0-1" }, { "settings-group-0-0" } }, // case ignored
        { "  font ", { "settings-item-0-0-2" }, { "settings-group-0-0" } }, // blanks around ignored
        { "diff view", { "settings-item-0-1-0" }, { "settings-group-0-1" } },
        { "view", { "settings-item-0-1-0", "settings-item-0-2-0" }, { "settings-group-0-1", "settings-group-0-2" } },
        { "single list", { "settings-item-0-2-0" }, { "settings-group-0-2" } }, // description only
        { "zzz", {}, {} },
    };
    // One window serves all the cases, so each search also has to undo the one before it.
    Fixture f;
    for (const Case& c : cases) {
        f.search(c.query);
        EXPECT_EQ(f.shown("settings-item-"), c.items) << c.query;
        EXPECT_EQ(f.shown("settings-group-"), c.groups) << c.query;
        auto empty = f.w->find("settings-empty");
        // The note about no results must appear exactly when no row is expected: absent for the
        // blank query, present for "zzz".
        EXPECT_EQ(empty.has_value(), c.items.empty()) << c.query;
        if (empty) {
            EXPECT_EQ(empty->text, Settings::kNoResults);
        }
    }
}

TEST(Settings, PagesSwitchAndTheSearchAppliesToThePageShown)
{
    Fixture f;
    EXPECT_TRUE(f.w->find("settings-page-0")->selected);
    EXPECT_EQ(f.w->find("settings-page-title")->text, "General");
    EXPECT_FALSE(f.w->find("settings-page-description"));
    // Pages that are not shown must not build their rows: the counter belongs to the second page,
    // and only the first has been drawn so far.
    EXPECT_EQ(f.model.custom_renders, 0);

    f.w->simulate_click("settings-page-1");
    f.w->draw();
    EXPECT_TRUE(f.w->find("settings-page-1")->selected);
    EXPECT_FALSE(f.w->find("settings-page-0")->selected);
    EXPECT_EQ(f.w->find("settings-page-title")->text, "Keyboard Shortcuts");
    EXPECT_EQ(f.w->find("settings-page-description")->text, "Edit desktop shortcuts grouped by workflow.");
    EXPECT_EQ(f.shown("settings-item-"),
        (std::set<std::string> { "settings-item-1-0-0", "settings-item-1-0-1", "settings-item-1-1-0" }));
    EXPECT_GT(f.model.custom_renders, 0);
    EXPECT_EQ(f.w->find("settings-field-1-0-0")->text, "ctrl-k");

    // A key combination in the description finds its row.
    f.search("CTRL-R");
    // "ctrl-r" occurs in this row's description but not in its title, "Refresh", so the match has
    // to come from the description, and in spite of the capitals typed.
    EXPECT_EQ(f.shown("settings-item-"), std::set<std::string> { "settings-item-1-0-1" });
    EXPECT_EQ(f.shown("settings-group-"), std::set<std::string> { "settings-group-1-0" });

    f.w->simulate_click("settings-page-0");
    EXPECT_TRUE(f.shown("settings-item-").empty()); // the query stays
    EXPECT_TRUE(f.w->find("settings-empty"));
}

TEST(Settings, FieldsShowTheGetterAndWriteThroughTheSetter)
{
    Fixture f;
    // The starting values of the model as the fields show them: dark off, follow on, font 16.
    EXPECT_FALSE(f.w->find("settings-field-0-0-0")->selected);
    EXPECT_TRUE(f.w->find("settings-field-0-0-1")->selected);
    EXPECT_EQ(f.w->find("settings-field-0-0-2")->text, "16");

    f.w->simulate_click("settings-field-0-0-0");
    f.w->draw();
    f.w->simulate_click("settings-field-0-0-1");
    f.w->draw();
    // One step of the field's { 12, 24, 1 } range: 16 becomes 17.
    f.w->simulate_click("settings-field-0-0-2-increment");
    f.w->draw();
    f.w->simulate_click("settings-field-0-0-2-text");
    f.w->simulate_keystrokes("ctrl-a");
    // 30 is above the maximum of 24, so Enter is expected to store 24. The select-all before it
    // makes the typed text replace "17" instead of joining it.
    f.w->simulate_text("30");
    f.w->simulate_keystrokes("enter");
    f.w->draw();
    // Exactly one write for each action. The typed number gives the single entry "font=24", so
    // neither the digits on their way nor the value out of range may reach the setter.
    EXPECT_EQ(f.model.calls, (std::vector<std::string> { "dark=on", "follow=off", "font=17", "font=24" }));
    EXPECT_TRUE(f.w->find("settings-field-0-0-0")->selected);
    EXPECT_FALSE(f.w->find("settings-field-0-0-1")->selected);
    EXPECT_EQ(f.w->find("settings-field-0-0-2")->text, "24");

    // A value changed elsewhere shows once the field is not being typed in.
    f.w->window().blur();
    // Written straight to the members, past the setters, so `calls` must stay at its four entries.
    f.model.font = 13;
    f.model.dark = false;
    // The model is plain data and tells the window nothing of a change, so a new frame has to be
    // asked for before the getters are read again.
    f.w->window().refresh();
    f.w->draw();
    EXPECT_EQ(f.w->find("settings-field-0-0-2")->text, "13");
    EXPECT_FALSE(f.w->find("settings-field-0-0-0")->selected);
    EXPECT_EQ(f.model.calls.size(), 4u); // showing a value is not a change
}

// Getter and setter are both empty here, so what is shown can only come from `default_value`: true
// selects the switch, and 18.0 is written as "18" without decimals.
TEST(Settings, FieldsWithoutGetterShowTheirDefault)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) {
        return gui::AnyElement(settings("s").page(SettingPage("P").group(
            SettingGroup("G")
                .item(SettingItem("On", SettingField::switch_field({}, {}).default_value(true)))
                .item(SettingItem("Size", SettingField::number_input({ 12, 24, 1 }, {}, {}).default_value(18.0))))));
    });
    w.draw();
    EXPECT_TRUE(w.find("settings-field-0-0-0")->selected);
    EXPECT_EQ(w.find("settings-field-0-0-1")->text, "18");
    w.simulate_click("settings-field-0-0-0"); // no setter: nothing happens
    // Nothing is asserted after the clicks; the test only needs them to return with no setter to
    // call.
    w.simulate_click("settings-field-0-0-1-increment");
}

} // namespace
} // namespace kit
