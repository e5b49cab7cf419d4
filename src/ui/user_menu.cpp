/*
 * Builds the account menu from a config passed by value: the sign-in state picks the trigger, and
 * a closure that owns the config fills the popup. An entry needs its action to be set; page
 * entries also need their page not to be the current one, and Git, GitHub and Sign out need a
 * signed-in user.
 */
#include "ui/user_menu.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/icon.h"
#include "kit/tag.h"
#include "ui/file_icon.h"
#include "ui/ui_icon_name.h"

namespace ui::user_menu {
namespace {

using icons::UiIconName;

// The click handler keeps its own copy of the shared pointer, so the function stays alive as long
// as the entry's handler. The action must not be null, which the callers test first.
kit::MenuItem entry(std::string label, std::string icon, const UserMenuAction& action)
{
    return kit::menu_item(std::move(label))
        .icon(std::move(icon))
        .on_click([action](gui::Window& window, gui::App& app) { (*action)(window, app); });
}

// Entries 3 to 7: the pages, each when its action is given and it is not the page shown.
void add_page_entries(kit::PopupMenu& menu, const UserMenuConfig& config, bool signed_in)
{
    // A null action hides its entry. PullRequest equals none of the pages tested below, so on that
    // page nothing is left out for being current.
    auto shows = [&](const UserMenuAction& action, UserMenuPage page) { return action && config.current_page != page; };
    if (signed_in && shows(config.on_git, UserMenuPage::Git))
        menu.item(entry("Git", std::string(icons::path(UiIconName::GitBranch)), config.on_git));
    if (signed_in && shows(config.on_github, UserMenuPage::Github)) {
        // Capped before the narrowing to int, so a huge count cannot turn negative; the badge's
        // own limit is 99, so 120 reads "99+".
        int unread = static_cast<int>(std::min<std::size_t>(config.unread_notifications, 1'000'000));
        menu.item(entry("GitHub", "github", config.on_github).label_element([unread](gui::Window&, gui::App&) {
            return kit::badge().count(unread).max(99).child(gui::AnyElement("GitHub"));
        }));
    }
    if (shows(config.on_git_config, UserMenuPage::GitConfig))
        menu.item(entry("Git Config", git_config_icon(), config.on_git_config));
    if (shows(config.on_settings, UserMenuPage::Settings))
        menu.item(entry("Settings", "settings-2", config.on_settings));
    if (shows(config.on_about, UserMenuPage::About))
        menu.item(entry("About", std::string(icons::path(UiIconName::Info)), config.on_about));
}

} // namespace

std::string git_config_icon()
{
    auto path = icons::file_icon_path_for_name_str(".gitconfig", false);
    return path ? std::string(*path) : std::string("icons/file.svg");
}

gui::AnyElement user_menu(UserMenuConfig config)
{
    const auto* signed_in = std::get_if<UserMenuSignedIn>(&config.state);
    gui::AnyElement trigger_element;
    if (signed_in)
        trigger_element = gui::div().id(config.id).flex_none().rounded_full().cursor_pointer().child(
            kit::avatar(signed_in->user.name).size(gui::px(24)));
    else
        trigger_element = kit::icon_button(config.id, std::string(icons::path(UiIconName::EllipsisVertical))).small();

    // The id is read for the dropdown's name before the config is moved into the closure, and the
    // trigger is complete by then; nothing may use config or signed_in afterwards.
    return kit::dropdown_menu(config.id + "-dropdown")
        .anchor(gui::Corner::TopRight)
        .trigger(std::move(trigger_element))
        .menu([config = std::move(config)](kit::PopupMenu& menu, gui::Window&, gui::App&) {
            // Looked up again in the captured config, since the outer pointer refers to the one
            // moved from.
            const auto* user = std::get_if<UserMenuSignedIn>(&config.state);
            if (user) {
                menu.label(user->user.email, "user");
                menu.separator();
            }
            add_page_entries(menu, config, user != nullptr);
            if (user && config.on_sign_out) {
                menu.separator();
                menu.item(entry("Sign out", "arrow-right", config.on_sign_out));
            }
        });
}

} // namespace ui::user_menu
