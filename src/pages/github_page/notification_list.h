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

#include "pages/github_page/grouped_rows.h"
#include "ui/variable_list.h"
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

class GithubNotificationListDelegate {
public:
    using Context = ui::variable_list::VariableListContext<GithubNotificationListDelegate>;
    static constexpr float kHeaderHeight = 26;
    static constexpr float kRowHeight = 56;

    explicit GithubNotificationListDelegate(api::ApiClient api)
        : api_(std::move(api))
    {
    }

    const GroupedRows<GithubNotificationRow>& grouped() const { return grouped_; }
    const std::vector<RowEntry<GithubNotificationRow>>& visible_entries() const { return grouped_.entries(); }
    [[nodiscard]] std::size_t unread_count() const;

    void set_rows(std::vector<SharedNotificationRow> rows) { grouped_.set_rows(std::move(rows)); }
    void prepare(std::string query) { grouped_.prepare(std::move(query)); }
    // Drops the thread's rows.
    void remove_thread(std::string_view thread_id);
    // Replaces the thread's unread rows by read copies; false when none was unread.
    bool mark_thread_read(std::string_view thread_id);

    bool loading = false;

    // ---- the variable list's delegate ----
    [[nodiscard]] std::size_t items_count() const { return grouped_.entries().size(); }
    [[nodiscard]] float item_height(std::size_t index) const;
    std::optional<kit::ListItem> render_item(std::size_t index, gui::Window& window, Context& cx);
    gui::AnyElement render_empty(gui::Window& window, Context& cx);
    [[nodiscard]] bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window& window, Context& cx);
    void set_selected_index(std::optional<std::size_t> index) { selected_index_ = index; }
    void confirm(bool secondary, gui::Window& window, Context& cx);

    // "Mark as done": drops the thread at once, updates the unread count and badge and
    // tells the backend (its answer is ignored).
    void mark_done(const std::string& thread_id, Context& cx);

private:
    api::ApiClient api_;
    GroupedRows<GithubNotificationRow> grouped_;
    std::optional<std::size_t> selected_index_;
};

using NotificationListState = ui::variable_list::VariableListState<GithubNotificationListDelegate>;

// Stores the unread count and shows it on the launcher badge.
void publish_unread_count(std::size_t unread, gui::App& app);

} // namespace workspace::github_page
