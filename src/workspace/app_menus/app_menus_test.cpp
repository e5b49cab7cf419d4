/*
 * Tests the menus against a real test app with a window whose root supplies the workspace key
 * context. The first two tests install bindings, open the window and then set the menus by hand,
 * in that order, because key labels are resolved when menus are set. The last one leaves the
 * setting to the observers and draws the window after each change, so that the delayed update
 * runs.
 */
#include "workspace/app_menus/app_menus.h"

#include "editor/actions.h"
#include "workspace/actions/actions.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_overrides.h"
#include "workspace/stores/auth_state_store.h"

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace workspace {
namespace {

// "Label [Ctrl+K]" per entry, "-" for separators.
std::vector<std::string> entries(const gui::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.items) {
        if (item.kind == gui::MenuItem::Kind::Separator) {
            out.push_back("-");
            continue;
        }
        std::string entry = item.label;
        // An item without a binding stays a bare label, as "Git Config" does; one with a binding
        // becomes, for example, "Quit Norla [Ctrl+Q]".
        if (!item.key_label().empty())
            entry += " [" + item.key_label() + "]";
        out.push_back(entry);
    }
    return out;
}

// Bindings of workspace actions need the workspace's key context, which a window's last
// frame provides.
struct GitPage {
    gui::AnyElement render(gui::Window&, gui::Context<GitPage>& cx)
    {
        return gui::div().size_full().key_context(shortcuts::current_key_context_for_pathname("/git", cx.app()));
    }
};

class AppMenusTest : public testing::Test {
protected:
    // Points the configuration folder at a scratch folder, so that shortcut overrides do not touch
    // the configuration of whoever runs the tests.
    void SetUp() override { setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    gui::test::TestWindow open_git_page()
    {
        return t_.open_window<GitPage>([](gui::Window&, gui::App& app) { return app.new_entity(GitPage {}); });
    }

    // Declared before the app so that it is destroyed after it: the folder outlasts whatever the
    // app still does while shutting down.
    test_support::ScratchDir scratch_;
    gui::test::TestApp t_;
};

TEST_F(AppMenusTest, ThreeMenusWithTheirItemsAndCurrentBindings)
{
    shortcuts::install_app_key_bindings(t_);
    [[maybe_unused]] auto window = open_git_page(); // the menus follow the open page
    set_app_menus(t_);
    const auto& menus = t_.app().menus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].title, "Norla");
    EXPECT_EQ(entries(menus[0]),
        (std::vector<std::string> { "About Norla", "-", "Settings... [Ctrl+,]", "-", "Quit Norla [Ctrl+Q]" }));
    EXPECT_EQ(menus[1].title, "Navigate");
    EXPECT_EQ(entries(menus[1]),
        (std::vector<std::string> { "Back [Ctrl+[]", "-", "Git [Ctrl+1]", "GitHub [Ctrl+2]", "-", "Git Config" }));
    EXPECT_EQ(menus[2].title, "Edit");
    EXPECT_EQ(entries(menus[2]),
        (std::vector<std::string> { "Undo [Ctrl+Z]", "Redo [Ctrl+Shift+Z]", "-", "Cut [Ctrl+X]", "Copy [Ctrl+C]",
            "Paste [Ctrl+V]", "-", "Select All [Ctrl+A]" }));
    // Separators count as items in these indexes: with one at 2 and one at 6, "Select All" is item
    // 7.
    EXPECT_EQ(menus[2].items[0].edit_command, gui::EditCommand::Undo);
    EXPECT_EQ(menus[2].items[7].edit_command, gui::EditCommand::SelectAll);
}

TEST_F(AppMenusTest, EveryMenuActionIsReachableWithoutTheMenuBar)
{
    shortcuts::install_app_key_bindings(t_);
    [[maybe_unused]] auto window = open_git_page(); // the menus follow the open page
    set_app_menus(t_);
    for (const auto& menu : t_.app().menus())
        for (const auto& item : menu.items) {
            if (item.kind == gui::MenuItem::Kind::Separator)
                continue;
            // The user menu in the global bar has "About" and "Git Config".
            const bool in_user_menu
                = item.action->equals(OpenAboutPage {}) || item.action->equals(OpenGitConfigPage {});
            // An action passes with a keystroke or with a place in the user menu; a new menu item
            // that has neither fails here under its label.
            EXPECT_TRUE(item.keystroke.has_value() || in_user_menu) << item.label;
        }
}

TEST_F(AppMenusTest, AreSetAgainWhenBindingsOrTheSignInStateChange)
{
    // Subscribing comes before the first installation, and the vector must live to the end of the
    // test, or the later changes would go unobserved.
    auto subscriptions = keep_app_menus_current(t_);
    shortcuts::install_app_key_bindings(t_);
    [[maybe_unused]] auto window = open_git_page(); // the menus follow the open page
    // Installed again now that a window exists, so this change takes the delayed path: the draw
    // below provides the frame after which the menus are set.
    shortcuts::install_app_key_bindings(t_);
    window.draw();
    ASSERT_EQ(t_.app().menus().size(), 3u);
    EXPECT_EQ(t_.app().menus()[0].items[2].key_label(), "Ctrl+,");

    // An override recorded on the settings page reinstalls the bindings.
    shortcuts::set_shortcut_override(t_, shortcuts::ShortcutId::OpenSettingsPage, gui::Keystroke::from("ctrl-alt-s"));
    // Recording the override is followed by an explicit installation, whose new generation is what
    // the menu observer reacts to.
    shortcuts::install_app_key_bindings(t_);
    window.draw();
    EXPECT_EQ(t_.app().menus()[0].items[2].key_label(), "Ctrl+Alt+S");

    // Menus that someone replaced come back whole when the sign-in state changes.
    t_.app().set_menus({});
    AuthStateStore::install(t_);
    AuthStateStore::set(t_, AuthUnauthenticated {});
    // The menus were emptied above, so finding three after this frame shows that the sign-in
    // observer set them.
    window.draw();
    EXPECT_EQ(t_.app().menus().size(), 3u);
}

} // namespace
} // namespace workspace
