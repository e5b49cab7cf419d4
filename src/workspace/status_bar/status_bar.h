#pragma once

// The unread-notification count outside the window: the tray item, whose menu lists up
// to ten unread notifications, and the launcher badge. Choosing a notification in the
// menu brings the window forward; the workspace view's next render takes it with
// `take_pending_notification` and opens it. Main thread only.

#include "workspace/api/github_notification.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::status_bar {

// One line of the tray menu.
struct StatusBarMenuItem {
    enum class Kind { Header, Notification, More, Separator, OpenNorla };
    Kind kind = Kind::Separator;
    std::string label;
    bool enabled = true;
    // For notifications: the position in the whole list given to `update_status_bar`.
    std::size_t notification_index = 0;
    bool operator==(const StatusBarMenuItem&) const = default;
};

inline constexpr std::size_t kMaxMenuNotifications = 10;

// The menu for `unread_count`: with a count above 0 a header ("1 unread notification",
// "N unread notifications"), a separator, the first ten unread notifications of the
// list ("<title> - <repository name>"), "...and more" when there are more, a separator
// and "Open Norla"; with 0 only "Open Norla".
std::vector<StatusBarMenuItem> build_status_bar_menu(
    std::uint64_t unread_count, const std::vector<api::GithubNotification>& notifications);

// The text beside the icon: " N" when above 0, else empty.
std::string status_bar_title(std::uint64_t unread_count);

// Creates the tray item once (later calls do nothing); its menu holds only "Open Norla"
// until the first update. `icon_bytes`: PNG or SVG.
void init_status_bar(std::string_view icon_bytes);

// Removes the tray item; call before the application object goes.
void close_status_bar();

// Caches `notifications` (also when there is no tray item) and rebuilds the menu.
void update_status_bar(std::uint64_t unread_count, const std::vector<api::GithubNotification>& notifications);

// What choosing a notification in the menu does: remembers its index (replacing one not
// yet taken) and brings the window forward.
void notification_clicked(std::size_t index);

// The notification chosen in the menu since the last call, when its index is still inside
// the cached list.
std::optional<api::GithubNotification> take_pending_notification();

// The tray icon bytes built into the program.
std::string_view status_bar_icon();

} // namespace workspace::status_bar

namespace workspace::dock_badge {

// Shows `count` on the launcher icon, or removes the badge at 0. No upper limit.
void set_dock_badge(std::uint64_t count);

// The launcher entry the badge belongs to: "norla.desktop", or "norla-dev.desktop" in the
// development profile (the names `scripts/run` installs).
std::string desktop_file_id();

} // namespace workspace::dock_badge
