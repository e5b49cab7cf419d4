/*
 * Opens the menu in a test window for combinations of sign-in state, current page and given
 * actions, and compares the entries in order. It then clicks the last entry to see that one action
 * runs and the menu closes. A second test pins the icon path of the Git Config entry.
 */
#include "ui/user_menu.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "tests/support/kit/kit_test_window.h"

namespace ui::user_menu {
namespace {

struct MenuCase {
    UserMenuState state;
    UserMenuPage page;
    bool all_actions;
    std::vector<std::string> entries;
};

TEST(UserMenu, EntriesFollowTheSignInStateTheActionsGivenAndThePageShown)
{
    const UserMenuUser user { "Mona Octo", "mona@example.com", std::nullopt };
    // The third case loses Git, GitHub and Sign out because their actions are not given, the
    // fourth because nobody is signed in; the fourth also drops About as the page shown.
    const MenuCase cases[] = {
        { UserMenuSignedIn { user }, UserMenuPage::PullRequest, true,
            { "Git", "GitHub 99+", "Git Config", "Settings", "About", "Sign out" } },
        { UserMenuSignedIn { user }, UserMenuPage::Git, true,
            { "GitHub 99+", "Git Config", "Settings", "About", "Sign out" } },
        { UserMenuSignedIn { user }, UserMenuPage::Github, false, { "Git Config", "Settings", "About" } },
        { UserMenuSignedOut {}, UserMenuPage::About, true, { "Git Config", "Settings" } },
    };
    for (const auto& c : cases) {
        gui::test::TestApp t;
        std::vector<std::string> chosen;
        auto record = [&](std::string name) {
            // The name is copied into the action, while chosen is held by reference and so has to
            // outlive the window.
            return make_action([&chosen, name](gui::Window&, gui::App&) { chosen.push_back(name); });
        };
        UserMenuConfig config;
        config.id = "menu";
        config.state = c.state;
        config.current_page = c.page;
        // Above the badge's limit of 99, hence the "GitHub 99+" expected in the cases.
        config.unread_notifications = 120;
        config.on_git_config = record("git-config");
        config.on_settings = record("settings");
        config.on_about = record("about");
        if (c.all_actions) {
            config.on_git = record("git");
            config.on_github = record("github");
            config.on_sign_out = record("sign-out");
        }
        auto window = kit::test::open_kit_window(t, [config](gui::Window&, gui::App&) { return user_menu(config); });
        window.simulate_click("menu");
        window.draw();
        std::vector<std::string> entries;
        // Item ids count up from 0, so the first one not found ends the list.
        for (int i = 0; auto item = window.find("menu-item-" + std::to_string(i)); ++i)
            entries.push_back(item->text);
        EXPECT_EQ(entries, c.entries);

        // The last entry runs its action and closes the menu.
        window.simulate_click("menu-item-" + std::to_string(entries.size() - 1));
        window.draw();
        EXPECT_FALSE(window.find("menu-item-0"));
        // A single record shows that the click reached one action and that opening the menu ran
        // none.
        ASSERT_EQ(chosen.size(), 1u);
    }
}

TEST(UserMenu, GitConfigEntryUsesTheGitFileIcon)
{
    EXPECT_EQ(git_config_icon(), "file-icons/git.svg");
}

} // namespace
} // namespace ui::user_menu
