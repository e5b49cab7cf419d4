#include "pages/settings_page/settings_page.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/settings.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "workspace/config/config_store.h"

namespace workspace::settings_page {
namespace {

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest()
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        t.platform().set_appearance(gui::Appearance::Light);
    }

    // A page made from `settings` as they were loaded at start.
    gui::Entity<SettingsPage> open(const config::AppSettings& settings)
    {
        config::ConfigStore::persist_app_settings(settings);
        t.app().set_global(settings);
        apply_app_settings(t, settings);
        auto page = SettingsPage::create(settings, t);
        window.emplace(
            kit::test::open_kit_window(t, [page](gui::Window&, gui::App&) { return gui::view(page); }, { 1000, 700 }));
        return page;
    }
    template<typename F> void change(const gui::Entity<SettingsPage>& page, F f)
    {
        page.update(t, [&](SettingsPage& p, auto& cx) { f(p, cx.app()); });
        window->draw();
    }
    config::AppSettings stored() { return config::ConfigStore::load_app_settings(); }
    bool theme_dark() { return kit::Theme::of(t).is_dark(); }

    test_support::ScratchDir scratch;
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
};

TEST_F(SettingsPageTest, FontSizeAppliesAtOnceAndIsStoredAloneWithTheOtherFieldsKept)
{
    config::AppSettings start { .auto_switch_theme = false,
        .dark_mode = true,
        .indent_rainbow = true,
        .font_size = 14,
        .git_unified_file_view = true,
        .split_diff_view = false,
        .hide_whitespace = true };
    auto page = open(start);
    EXPECT_EQ(kit::Theme::of(t).font_size, 14);
    EXPECT_TRUE(theme_dark());

    change(page, [](SettingsPage& p, gui::App& app) { p.set_font_size(20.0, app); });
    EXPECT_EQ(kit::Theme::of(t).font_size, 20);
    EXPECT_EQ(window->window().rem_size(), 20);
    config::AppSettings expected = start;
    expected.font_size = 20;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(t.app().global<config::AppSettings>(), expected);
}

TEST_F(SettingsPageTest, EachCheckboxChangesItsOwnFieldOnly)
{
    config::AppSettings start { .auto_switch_theme = false };
    auto page = open(start);
    struct Case {
        void (SettingsPage::*set)(bool, gui::App&);
        bool (SettingsPage::*get)() const;
        bool config::AppSettings::*field;
    };
    const Case cases[] = {
        { &SettingsPage::set_split_diff_view, &SettingsPage::split_diff_view, &config::AppSettings::split_diff_view },
        { &SettingsPage::set_hide_whitespace, &SettingsPage::hide_whitespace, &config::AppSettings::hide_whitespace },
        { &SettingsPage::set_indent_rainbow, &SettingsPage::indent_rainbow, &config::AppSettings::indent_rainbow },
        { &SettingsPage::set_git_unified_file_view, &SettingsPage::git_unified_file_view,
            &config::AppSettings::git_unified_file_view },
    };
    config::AppSettings expected = start;
    for (const auto& c : cases) {
        change(page, [&](SettingsPage& p, gui::App& app) { (p.*c.set)(true, app); });
        expected.*c.field = true;
        EXPECT_TRUE((page.read(t).*c.get)());
        EXPECT_EQ(stored(), expected);
    }
    EXPECT_TRUE(editor::settings::indent_rainbow_enabled());
    change(page, [](SettingsPage& p, gui::App& app) { p.set_indent_rainbow(false, app); });
    EXPECT_FALSE(editor::settings::indent_rainbow_enabled());
}

TEST_F(SettingsPageTest, DarkModeAndAutoSwitchFollowTheirOwnRules)
{
    // Auto-switch on, system light: the theme starts light whatever dark_mode says.
    auto page = open({ .auto_switch_theme = true, .dark_mode = true });
    EXPECT_FALSE(theme_dark());

    // The system changes while auto-switch is on: the theme follows and the mode is stored.
    change(page, [](SettingsPage& p, gui::App& app) { p.follow_appearance(gui::Appearance::Dark, app); });
    EXPECT_TRUE(theme_dark());
    change(page, [](SettingsPage& p, gui::App& app) { p.follow_appearance(gui::Appearance::Light, app); });
    EXPECT_FALSE(theme_dark());
    EXPECT_FALSE(stored().dark_mode);

    // Dark Mode picked while auto-switch is on: dark at once, and the choice rules from
    // now on (auto-switch is cleared on the page and in the store), so it survives both
    // a change of the system appearance and a restart.
    change(page, [](SettingsPage& p, gui::App& app) { p.set_dark_mode(true, app); });
    EXPECT_TRUE(theme_dark());
    EXPECT_FALSE(page.read(t).auto_switch_theme());
    EXPECT_EQ(stored().dark_mode, true);
    EXPECT_EQ(stored().auto_switch_theme, false);
    change(page, [](SettingsPage& p, gui::App& app) { p.follow_appearance(gui::Appearance::Light, app); });
    EXPECT_TRUE(theme_dark());
    apply_app_settings(t, stored()); // as the next start does, the system light
    EXPECT_TRUE(theme_dark()) << "the choice survives a restart";

    // Light picked: appearance changes are still ignored.
    change(page, [](SettingsPage& p, gui::App& app) { p.set_dark_mode(false, app); });
    change(page, [](SettingsPage& p, gui::App& app) { p.follow_appearance(gui::Appearance::Dark, app); });
    EXPECT_FALSE(theme_dark());
    EXPECT_FALSE(stored().dark_mode);
    EXPECT_FALSE(stored().auto_switch_theme);

    // Turning auto-switch on while the system is light and the theme dark: light at once,
    // dark_mode kept until the appearance next changes.
    change(page, [](SettingsPage& p, gui::App& app) { p.set_dark_mode(true, app); });
    change(page, [](SettingsPage& p, gui::App& app) { p.set_auto_switch_theme(true, app); });
    EXPECT_FALSE(theme_dark());
    EXPECT_TRUE(stored().dark_mode);
}

TEST_F(SettingsPageTest, StartsFromTheStoredDarkModeWhenNotFollowingTheSystem)
{
    open({ .auto_switch_theme = false, .dark_mode = true });
    EXPECT_TRUE(theme_dark());
}

} // namespace
} // namespace workspace::settings_page

namespace workspace::settings_page {
namespace {

TEST_F(SettingsPageTest, FieldsOnThePageChangeTheSettings)
{
    auto page = open({ .auto_switch_theme = false, .dark_mode = false, .font_size = 16 });
    ASSERT_TRUE(window->find("app-settings"));
    // General: Appearance (Dark Mode, Auto Switch Theme, Font Size), Editor, Git.
    window->simulate_click("settings-field-0-0-0");
    window->draw();
    EXPECT_TRUE(theme_dark());
    EXPECT_TRUE(stored().dark_mode);

    window->simulate_click("settings-field-0-0-2-increment");
    window->draw();
    EXPECT_EQ(kit::Theme::of(t).font_size, 17);
    EXPECT_EQ(stored().font_size, 17);

    window->simulate_click("settings-field-0-1-0");
    window->draw();
    EXPECT_TRUE(page.read(t).split_diff_view());
    EXPECT_TRUE(stored().split_diff_view);

    window->simulate_click("close-settings");
}

} // namespace
} // namespace workspace::settings_page
