#pragma once

// The notifications panel's list: the signed-in user's notification threads grouped into
// collapsible sections by repository, searchable over title, repository and reason. A
// row shows the title, an unread dot, "Mark as done" and when the thread was updated.
// Confirming a header collapses or opens its section; the page opens confirmed rows.
// UI thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/github_page/grouped_list_delegate.h"
#include "workspace/api/api_client.h"

namespace workspace::github_page {

struct GithubNotificationRow {
    std::shared_ptr<const api::GithubNotification> notification;

    [[nodiscard]] const std::string& section_key() const { return notification->repository.full_name; }
    // Empty matches all; else the lower-cased query is part of the lower-cased title, full
    // name or reason (full Unicode case mapping).
    [[nodiscard]] bool matches(std::string_view query) const;
};
using SharedNotificationRow = std::shared_ptr<const GithubNotificationRow>;

// One shared row per notification, in order.
[[nodiscard]] std::vector<SharedNotificationRow> notification_rows(std::vector<api::GithubNotification> notifications);

// The number after the last "/" (the whole text without one): unsigned decimal, one
// leading "+" allowed; none when empty, not a number or too large.
[[nodiscard]] std::optional<std::uint64_t> extract_number_from_api_url(std::string_view url);
// The thread's page on the GitHub website: pull request, issue, releases or discussions
// of `full_name` by `type`, else the repository's page; the repository's page too when
// there is no API address.
[[nodiscard]] std::string github_html_url_from_notification(
    std::string_view full_name, std::string_view type, const std::optional<std::string>& api_url);

class GithubNotificationListDelegate
    : public GroupedListDelegate<GithubNotificationListDelegate, GithubNotificationRow> {
public:
    static constexpr float kRowHeight = 56;
    static constexpr EmptyListText kEmpty { "github-notifications-empty", "No notifications" };

    explicit GithubNotificationListDelegate(api::ApiClient api)
        : api_(std::move(api))
    {
    }

    [[nodiscard]] std::size_t unread_count() const;

    void prepare(std::string query) { grouped_mut().prepare(std::move(query)); }
    // Drops the thread's rows.
    void remove_thread(std::string_view thread_id);
    // Replaces the thread's unread rows by read copies; false when none was unread.
    bool mark_thread_read(std::string_view thread_id);

    // "Mark as done": drops the thread at once, updates the unread count and badge and
    // tells the backend (its answer is ignored).
    void mark_done(const std::string& thread_id, Context& cx);

    // ---- rows, for the grouped list ----
    [[nodiscard]] float row_height(const GithubNotificationRow&) const { return kRowHeight; }
    gui::AnyElement render_row(const GithubNotificationRow& row, Context& cx);

private:
    api::ApiClient api_;
};

using NotificationListState = ui::variable_list::VariableListState<GithubNotificationListDelegate>;

// Stores the unread count and shows it on the launcher badge.
void publish_unread_count(std::size_t unread, gui::App& app);

} // namespace workspace::github_page
