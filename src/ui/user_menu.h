#pragma once

// The account menu of the workspace's global bar: an avatar button (signed in) or a
// vertical-ellipsis button (signed out) that opens a dropdown menu of the application's
// pages and, when given, "Sign out". The entry of the page being shown is left out. The
// component keeps no state: the caller hands it everything on every render.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gui/div.h"

namespace ui::user_menu {

// Runs when its entry is chosen.
using UserMenuAction = std::shared_ptr<const std::function<void(gui::Window&, gui::App&)>>;

struct UserMenuUser {
    std::string name; // the avatar's initials come from it
    std::string email;
    std::optional<std::string> avatar_url;
};

struct UserMenuSignedIn {
    UserMenuUser user;
};
struct UserMenuSignedOut { };
using UserMenuState = std::variant<UserMenuSignedIn, UserMenuSignedOut>;

// The page being shown; a pull request has no entry of its own.
enum class UserMenuPage { Git, Github, PullRequest, GitConfig, Settings, About };

struct UserMenuConfig {
    std::string id;
    UserMenuState state = UserMenuSignedOut {};
    std::size_t unread_notifications = 0;
    UserMenuAction on_git;
    UserMenuAction on_github;
    UserMenuAction on_git_config;
    UserMenuAction on_settings;
    UserMenuAction on_about;
    UserMenuAction on_sign_out;
    UserMenuPage current_page = UserMenuPage::Git;
};

inline UserMenuAction make_action(std::function<void(gui::Window&, gui::App&)> f)
{
    return std::make_shared<const std::function<void(gui::Window&, gui::App&)>>(std::move(f));
}

// The trigger with its dropdown menu.
gui::AnyElement user_menu(UserMenuConfig config);

// The "Git Config" entry's icon path: the file-type icon of ".gitconfig", else the kit's
// generic file icon.
std::string git_config_icon();

} // namespace ui::user_menu
