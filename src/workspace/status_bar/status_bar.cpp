#include "workspace/status_bar/status_bar.h"

#include "gui/app.h"
#include "gui/window.h"
#include "platform/dock_badge/dock_badge.h"
#include "platform/status_item/status_item.h"
#include "ui/ui_assets.h"
#include "workspace/core/app_profile.h"

#include <memory>

namespace workspace::status_bar {

namespace {

// Main-thread state.
thread_local std::unique_ptr<platform::status_item::StatusItem> status_item;
thread_local std::vector<api::GithubNotification> cached_notifications;
thread_local std::optional<std::size_t> pending_notification_index;

void activate_application()
{
    for (gui::Window* window : gui::App::current().windows())
        window->activate_window();
}

std::vector<platform::status_item::MenuEntry> to_entries(const std::vector<StatusBarMenuItem>& items)
{
    using platform::status_item::MenuEntry;
    std::vector<MenuEntry> entries;
    for (const auto& item : items) {
        MenuEntry entry;
        entry.label = item.label;
        entry.enabled = item.enabled;
        switch (item.kind) {
        case StatusBarMenuItem::Kind::Separator:
            entry.kind = MenuEntry::Kind::Separator;
            break;
        case StatusBarMenuItem::Kind::Notification:
            entry.on_choose = [index = item.notification_index] { notification_clicked(index); };
            break;
        case StatusBarMenuItem::Kind::OpenNorla:
            entry.on_choose = activate_application;
            break;
        case StatusBarMenuItem::Kind::Header:
        case StatusBarMenuItem::Kind::More:
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

StatusBarMenuItem open_norla_item()
{
    return { StatusBarMenuItem::Kind::OpenNorla, "Open Norla", true, 0 };
}

} // namespace

std::vector<StatusBarMenuItem> build_status_bar_menu(
    std::uint64_t unread_count, const std::vector<api::GithubNotification>& notifications)
{
    using Kind = StatusBarMenuItem::Kind;
    std::vector<StatusBarMenuItem> menu;
    if (unread_count > 0) {
        menu.push_back({ Kind::Header,
            unread_count == 1 ? "1 unread notification" : std::to_string(unread_count) + " unread notifications", false,
            0 });
        menu.push_back({});
        std::size_t shown = 0;
        bool more = false;
        for (std::size_t i = 0; i < notifications.size(); ++i) {
            const auto& notification = notifications[i];
            if (!notification.unread)
                continue;
            if (shown == kMaxMenuNotifications) {
                more = true;
                break;
            }
            menu.push_back(
                { Kind::Notification, notification.subject.title + " - " + notification.repository.name, true, i });
            ++shown;
        }
        if (more)
            menu.push_back({ Kind::More, "...and more", false, 0 });
        menu.push_back({});
    }
    menu.push_back(open_norla_item());
    return menu;
}

std::string status_bar_title(std::uint64_t unread_count)
{
    return unread_count > 0 ? " " + std::to_string(unread_count) : std::string();
}

void init_status_bar(std::string_view icon_bytes)
{
    if (status_item)
        return;
    status_item = platform::status_item::create_status_item(icon_bytes, activate_application);
    if (status_item)
        status_item->set_menu(to_entries({ open_norla_item() }));
}

void close_status_bar()
{
    status_item.reset();
}

void update_status_bar(std::uint64_t unread_count, const std::vector<api::GithubNotification>& notifications)
{
    cached_notifications = notifications;
    if (!status_item)
        return;
    // The desktop shows no text beside a tray icon; the count goes into its tool tip.
    status_item->set_tool_tip("Norla" + status_bar_title(unread_count));
    status_item->set_menu(to_entries(build_status_bar_menu(unread_count, notifications)));
}

void notification_clicked(std::size_t index)
{
    pending_notification_index = index;
    activate_application();
}

std::optional<api::GithubNotification> take_pending_notification()
{
    auto index = std::exchange(pending_notification_index, std::nullopt);
    if (!index || *index >= cached_notifications.size())
        return std::nullopt;
    return cached_notifications[*index];
}

std::string_view status_bar_icon()
{
    // An outline icon drawn in a grey that stays visible on light and dark panels.
    static const std::string icon = [] {
        std::string svg(ui::assets::UiAssets::get("icons/git-pull-request.svg").value_or(""));
        for (std::size_t at = svg.find("currentColor"); at != std::string::npos; at = svg.find("currentColor", at))
            svg.replace(at, 12, "#808080");
        return svg;
    }();
    return icon;
}

} // namespace workspace::status_bar

namespace workspace::dock_badge {

std::string desktop_file_id()
{
    return app_profile::current() == app_profile::AppProfile::Dev ? "norla-dev.desktop" : "norla.desktop";
}

void set_dock_badge(std::uint64_t count)
{
    platform::dock_badge::send_launcher_entry_update(desktop_file_id(), count);
}

} // namespace workspace::dock_badge
