#include "workspace/status_bar/status_bar.h"

#include "platform/dock_badge/dock_badge.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

namespace workspace::status_bar {
namespace {

using Kind = StatusBarMenuItem::Kind;

api::GithubNotification notification(std::string title, std::string repository, bool unread)
{
    api::GithubNotification n;
    n.subject.title = std::move(title);
    n.repository.name = std::move(repository);
    n.unread = unread;
    return n;
}

const StatusBarMenuItem kSeparator {};
const StatusBarMenuItem kOpenNorla { Kind::OpenNorla, "Open Norla", true, 0 };

TEST(StatusBarMenu, OneUnreadNotification)
{
    auto menu = build_status_bar_menu(1, { notification("Fix the build", "widgets", true) });
    EXPECT_EQ(menu,
        (std::vector<StatusBarMenuItem> {
            { Kind::Header, "1 unread notification", false, 0 },
            kSeparator,
            { Kind::Notification, "Fix the build - widgets", true, 0 },
            kSeparator,
            kOpenNorla,
        }));
    EXPECT_EQ(status_bar_title(1), " 1");
}

TEST(StatusBarMenu, ListsTheFirstTenUnreadWithTheirPositionsAndSaysThereIsMore)
{
    // 15 notifications; those at 2, 7 and 11 are read.
    std::vector<api::GithubNotification> list;
    for (int i = 0; i < 15; ++i)
        list.push_back(notification("PR " + std::to_string(i), "repo", i != 2 && i != 7 && i != 11));
    auto menu = build_status_bar_menu(12, list);
    ASSERT_EQ(menu.size(), 2u + 10u + 1u + 2u);
    EXPECT_EQ(menu[0].label, "12 unread notifications");
    std::vector<std::size_t> indices;
    for (const auto& item : menu)
        if (item.kind == Kind::Notification)
            indices.push_back(item.notification_index);
    EXPECT_EQ(indices, (std::vector<std::size_t> { 0, 1, 3, 4, 5, 6, 8, 9, 10, 12 }));
    EXPECT_EQ(menu[12], (StatusBarMenuItem { Kind::More, "...and more", false, 0 }));
    EXPECT_EQ(menu.back(), kOpenNorla);

    // Exactly ten unread: no "...and more".
    list.resize(13);
    auto ten = build_status_bar_menu(10, list);
    EXPECT_EQ(std::count_if(ten.begin(), ten.end(), [](const auto& item) { return item.kind == Kind::More; }), 0);
}

TEST(StatusBarMenu, NoUnreadLeavesOnlyOpenNorla)
{
    EXPECT_EQ(build_status_bar_menu(0, { notification("Old", "repo", false) }),
        (std::vector<StatusBarMenuItem> { kOpenNorla }));
    EXPECT_EQ(status_bar_title(0), "");
}

TEST(StatusBar, AChosenNotificationIsTakenOnceAndOnlyWhileItIsInTheCachedList)
{
    gui::test::TestApp t; // choosing brings the windows forward
    const std::vector<api::GithubNotification> list
        = { notification("A", "r", true), notification("B", "r", true), notification("C", "r", true) };
    update_status_bar(3, list); // cached even without a tray item
    EXPECT_EQ(take_pending_notification(), std::nullopt);

    notification_clicked(0);
    notification_clicked(2); // a second choice replaces the first
    EXPECT_EQ(take_pending_notification(), list[2]);
    EXPECT_EQ(take_pending_notification(), std::nullopt);

    notification_clicked(2);
    update_status_bar(1, { list[0] }); // the list shrank in between
    EXPECT_EQ(take_pending_notification(), std::nullopt);
}

TEST(DockBadge, ShowsAnyCountAndHidesAtZero)
{
    EXPECT_EQ(
        platform::dock_badge::launcher_entry_update(1500), (platform::dock_badge::LauncherEntryUpdate { 1500, true }));
    EXPECT_EQ(platform::dock_badge::launcher_entry_update(0), (platform::dock_badge::LauncherEntryUpdate { 0, false }));
}

TEST(StatusBarIcon, IsTheBuiltInOutlineIconInAVisibleGrey)
{
    auto icon = status_bar_icon();
    EXPECT_NE(icon.find("<svg"), std::string_view::npos);
    EXPECT_EQ(icon.find("currentColor"), std::string_view::npos);
}

} // namespace
} // namespace workspace::status_bar
