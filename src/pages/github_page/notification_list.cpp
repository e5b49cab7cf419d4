/*
 * Turns fetched notifications into shared, immutable rows and draws them in a list grouped by
 * repository. Searching, sectioning and rebuilding happen in the inherited grouped rows, which
 * call back into the matching here. Changes to a thread replace or drop its row there, after which
 * the sections and entries are derived again. The unread count is computed from the rows and
 * published separately to the count store and the dock badge, so a change must be made before it
 * is counted. The free functions derive an item number and a website address from an API address.
 */
#include "pages/github_page/notification_list.h"

#include <algorithm>
#include <charconv>

#include "kit/button.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "pages/github_shared/list_chrome.h"
#include "ui/text_match.h"
#include "workspace/common/date_format.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/notification_count_store.h"

namespace workspace::github_page {
namespace {

constexpr std::string_view kGithubWebOrigin = "https://github.com";

// `lower_query` must already be lower-cased, because just the text is converted here; callers
// lower the query once for several fields.
bool contains_lower(std::string_view text, const std::string& lower_query)
{
    return ui::lower_unicode(text).find(lower_query) != std::string::npos;
}

// The result is a view into `url`, so it must not outlive that text. "a/b/42" gives "42", and a
// text ending in a slash gives an empty view.
std::string_view last_segment(std::string_view url)
{
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

} // namespace

bool GithubNotificationRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    const std::string q = ui::lower_unicode(query);
    return contains_lower(notification->subject.title, q) || contains_lower(notification->repository.full_name, q)
        || contains_lower(notification->reason, q);
}

std::vector<SharedNotificationRow> notification_rows(std::vector<api::GithubNotification> notifications)
{
    std::vector<SharedNotificationRow> rows;
    rows.reserve(notifications.size());
    // The vector was taken by value, so its elements can be moved from; the row then owns the
    // notification as const.
    for (auto& notification : notifications)
        rows.push_back(std::make_shared<const GithubNotificationRow>(
            GithubNotificationRow { std::make_shared<const api::GithubNotification>(std::move(notification)) }));
    return rows;
}

std::optional<std::uint64_t> extract_number_from_api_url(std::string_view url)
{
    std::string_view digits = last_segment(url);
    // `std::from_chars` accepts no leading plus, so one is stripped first: "+7" gives 7, while
    // "++7" still holds a plus and fails the digit check.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // With digits alone left, this catches overflow: 18446744073709551616 is one more than 64 bits
    // hold and gives none.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// `type` is compared exactly, case included. For "o/r", "PullRequest" and an address ending in
// "/pulls/12" the result ends in "/o/r/pull/12"; releases and discussions lead to the repository's
// listing, without the last segment.
std::string github_html_url_from_notification(
    std::string_view full_name, std::string_view type, const std::optional<std::string>& api_url)
{
    std::string url = std::string(kGithubWebOrigin) + "/" + std::string(full_name);
    if (!api_url)
        return url;
    std::string number(last_segment(*api_url));
    if (type == "PullRequest")
        return url + "/pull/" + number;
    if (type == "Issue")
        return url + "/issues/" + number;
    if (type == "Release")
        return url + "/releases";
    if (type == "Discussion")
        return url + "/discussions";
    return url;
}

void publish_unread_count(std::size_t unread, gui::App& app)
{
    NotificationCountStore::set(app, unread);
    dock_badge::set_dock_badge(unread);
}

// Counts over the full set of rows rather than the matched ones, so neither a search nor a
// collapsed section changes the number.
std::size_t GithubNotificationListDelegate::unread_count() const
{
    return std::size_t(
        std::ranges::count_if(grouped().rows(), [](const auto& row) { return row->notification->unread; }));
}

void GithubNotificationListDelegate::remove_thread(std::string_view thread_id)
{
    // A null result drops the row, and the rebuild that follows keeps the current query.
    grouped_mut().replace_rows(
        [&](const SharedNotificationRow& row) { return row->notification->id == thread_id ? nullptr : row; });
}

bool GithubNotificationListDelegate::mark_thread_read(std::string_view thread_id)
{
    bool changed = false;
    grouped_mut().replace_rows([&](const SharedNotificationRow& row) -> SharedNotificationRow {
        // Returning the same pointer keeps the row as it is, so a thread already read does not
        // count as a change.
        if (row->notification->id != thread_id || !row->notification->unread)
            return row;
        changed = true;
        // The notification is const and shared with the matched rows, sections and entries, so the
        // flag is cleared on a copy that gets a new row.
        auto read = *row->notification;
        read.unread = false;
        return std::make_shared<const GithubNotificationRow>(
            GithubNotificationRow { std::make_shared<const api::GithubNotification>(std::move(read)) });
    });
    // Neither the count is published nor a redraw requested here; the result tells the caller
    // whether there is a reason to.
    return changed;
}

gui::AnyElement GithubNotificationListDelegate::render_row(const GithubNotificationRow& row, Context& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto& n = *row.notification;
    auto weak = cx.weak_entity();
    // The title takes the remaining width and may shrink to nothing, so a long one is truncated
    // instead of pushing the dot and the button out.
    auto first_line = gui::h_flex().w_full().gap(gui::rems(0.375f));
    first_line.child(gui::div()
                         .flex_1()
                         .min_w(gui::px(0))
                         .overflow_hidden()
                         .truncate()
                         .text_size(gui::rems(0.875f))
                         .font_weight(n.unread ? gui::FontWeight::Semibold : gui::FontWeight::Normal)
                         .child(n.subject.title));
    if (n.unread)
        first_line.child(gui::div().flex_none().size(gui::px(6)).rounded_full().bg(theme.colors.status_blue));
    // Presses on the button never reach the row, so marking done neither selects nor opens it.
    first_line.child(
        gui::div()
            .flex_none()
            .on_mouse_down(gui::MouseButton::Left,
                [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
            .child(kit::button("notif-done-" + n.id)
                       .icon("icons/check.svg")
                       .ghost()
                       .xsmall()
                       .tooltip("Mark as done")
                       .on_click([weak, id = n.id](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                           // The click is a separate event from the press stopped above, so it is
                           // stopped as well. The handler holds its own copy of the id, since it
                           // runs after this row reference has ended.
                           window.stop_propagation();
                           (void)weak.update(app,
                               [&](NotificationListState& list, auto& cx) { list.delegate_mut().mark_done(id, cx); });
                       })));
    auto second_line = gui::h_flex()
                           .gap(gui::rems(0.5f))
                           .text_size(gui::rems(0.75f))
                           .text_color(theme.colors.muted_foreground)
                           .whitespace_nowrap()
                           .overflow_hidden()
                           .child("Updated " + format_relative_time_at(n.updated_at, std::chrono::system_clock::now()))
                           .child(n.reason);
    // The content is 48 px high in the 56 px slot that `row_height` reports, leaving 8 px for the
    // list item around it.
    return gui::v_flex()
        .w_full()
        .h(gui::px(kRowHeight - 8))
        .justify_center()
        .gap(gui::rems(0.125f))
        .child(std::move(first_line))
        .child(std::move(second_line));
}

// `thread_id` is read again after the row is dropped, so it must not refer to the id inside that
// row's notification.
void GithubNotificationListDelegate::mark_done(const std::string& thread_id, Context& cx)
{
    remove_thread(thread_id);
    // Counted after the removal, so the dropped thread is no longer included.
    publish_unread_count(unread_count(), cx);
    cx.notify();
    // The request runs off the UI thread and outlives this call, so it captures copies of the
    // client and the id instead of `this`.
    gui::spawn_blocking([api = api_, thread_id] { (void)api.mark_notification_done(thread_id); }).detach();
}

} // namespace workspace::github_page
