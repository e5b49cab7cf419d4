#pragma once

// The GitHub home page at "/github": one entity for the life of the window. Signed out it
// asks the user to sign in; signed in it greets the user and shows three panels: the
// notifications, the user's repositories with pins, and the saved pull-request lists as
// tabs with a view that manages them. Other pages refresh it only through
// `GithubPageHandle`, which the constructor installs.
//
// Construction starts no request. A full refresh (the handle, the sign-in state turning to
// signed in) fetches the active saved list, the notifications and the repositories, each
// in its own task slot: a newer fetch of a kind replaces the older one, whose answer is
// then never applied. Everything runs on the UI thread; backend calls run on the blocking
// pool and come back through a weak reference.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/scroll_handle.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/list.h"
#include "pages/github_page/notification_list.h"
#include "pages/github_page/pull_request_list.h"
#include "pages/github_page/repository_list.h"
#include "pages/github_page/saved_lists.h"
#include "workspace/api/api_client.h"
#include "workspace/telemetry/sentry_context.h"

namespace workspace::github_page {

// "Good morning" for UTC hours 5 to 11, "Good afternoon" for 12 to 17, else "Good
// evening"; followed by ", " and the trimmed name, else the trimmed login, when one is
// left.
[[nodiscard]] std::string greeting_text(
    std::chrono::system_clock::time_point now, std::string_view name, const std::optional<std::string>& login);
// "Wednesday, December 16, 2026" in UTC.
[[nodiscard]] std::string home_date_text(std::chrono::system_clock::time_point now);
// The tags summarising a saved list's filters, in display order; empty for no filter.
[[nodiscard]] std::vector<std::string> filter_summary(const api::GithubPullRequestSearchFilters& filters);

// The payload of a drag started on a saved list's handle in the management view.
struct DraggedPullRequestTab {
    std::string name;
    std::string id;
};

class GithubPage {
public:
    // The page of `window`; installs `GithubPageHandle` with a weak reference to it.
    static gui::Entity<GithubPage> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<GithubPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_handle_; }

    // ---- the frame ----
    // Fetches the active saved list, the notifications and the repositories.
    void refresh_pull_requests(gui::Context<GithubPage>& cx);
    // An unauthorized failure as an expected error, any other as an unexpected one, with
    // `error` = `message` among the extras.
    void record_github_error(std::string_view operation, std::string_view message, sentry_context::Data extras) const;
    // Whether one of the three lists is loading.
    [[nodiscard]] bool is_loading(gui::App& app) const;

    // ---- notifications ----
    // Opens the notification at `entry` of the visible entries (marking it read first).
    void open_notification(std::size_t entry, gui::Context<GithubPage>& cx);

    // ---- saved lists ----
    // The lists and the active one (saved_lists.h), and the dialogs that add, edit and
    // delete one.
    SavedLists& saved_lists() { return saved_lists_; }
    const SavedLists& saved_lists() const { return saved_lists_; }
    void open_pull_request_tab_dialog(
        std::optional<api::GithubHomePullRequestTab> editing, gui::Window& window, gui::Context<GithubPage>& cx);
    void confirm_delete_pull_request_tab(
        api::GithubHomePullRequestTab tab, gui::Window& window, gui::Context<GithubPage>& cx);

    // ---- state (UI thread) ----
    api::ApiClient api;
    gui::Entity<kit::ListState> repository_list;
    gui::Entity<NotificationListState> notification_list;
    gui::Entity<PullRequestListState> pull_request_list;
    gui::Task<void> repositories_task, notifications_task;
    std::optional<std::string> repositories_error, notifications_error;
    bool focus_pull_request_search_pending = true;
    bool signed_in = false;
    // The wall clock the greeting and date read; tests replace it.
    std::function<std::chrono::system_clock::time_point()> wall_clock = [] { return std::chrono::system_clock::now(); };

private:
    GithubPage(gui::FocusHandle focus, api::ApiClient client, gui::Entity<kit::ListState> repositories,
        gui::Entity<NotificationListState> notifications, gui::Entity<PullRequestListState> pull_requests);

    void refresh_notifications(gui::Context<GithubPage>& cx);
    void refresh_repositories(gui::Context<GithubPage>& cx);
    void apply_notifications(api::ApiResult<std::vector<api::GithubNotification>> result, gui::Context<GithubPage>& cx);
    void apply_repositories(
        api::ApiResult<std::vector<api::GithubUserRepository>> result, gui::Context<GithubPage>& cx);
    void open_repository_row(std::size_t row, gui::App& app) const;
    void open_pull_request_entry(std::size_t entry, gui::App& app) const;

    gui::AnyElement render_sign_in_prompt(gui::Context<GithubPage>& cx);
    gui::AnyElement render_signed_in(gui::Window& window, gui::Context<GithubPage>& cx);
    gui::AnyElement render_notifications_panel(gui::Context<GithubPage>& cx);
    gui::AnyElement render_repositories_panel(gui::Context<GithubPage>& cx);
    gui::AnyElement render_pull_request_panel(gui::Window& window, gui::Context<GithubPage>& cx);
    gui::AnyElement render_manage_pull_request_tabs(gui::Context<GithubPage>& cx);
    gui::AnyElement render_manage_row(std::size_t index, gui::Context<GithubPage>& cx);

    gui::FocusHandle focus_handle_;
    std::vector<gui::Subscription> subscriptions_;
    SavedLists saved_lists_;
    gui::WindowId window_id_ = 0; // the page's window, for the lists' selections
};

} // namespace workspace::github_page
