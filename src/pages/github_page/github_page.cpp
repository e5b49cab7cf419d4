// The page entity: construction, its handle, the full refresh and the three fetches,
// the error rule, and opening what the lists confirm.

#include "pages/github_page/github_page.h"

#include <array>

#include "pages/github_shared/text_helpers.h"
#include "ui/github_url.h"
#include "ui/open_link.h"
#include "ui/text_match.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_page {
namespace {

using Page = GithubPage;
using PageContext = gui::Context<GithubPage>;

// Any state other than authenticated, including one still undecided, counts as signed out.
bool is_signed_in(gui::App& app)
{
    return std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

// Publishes the page as a global handle for code elsewhere. Both closures hold a weak reference,
// so the handle does not keep the page alive, and both do nothing or answer false once it is gone.
void install_handle(gui::WeakEntity<Page> weak, gui::App& app)
{
    app.set_global(GithubPageHandle {
        .refresh_fn =
            [weak](gui::App& app) {
                (void)weak.update(app, [](Page& page, PageContext& cx) {
                    // Read again here because the stored flag may lag behind the store. The search
                    // focus is requested in either case, but fetches start only when signed in.
                    page.signed_in = is_signed_in(cx);
                    page.focus_pull_request_search_pending = true;
                    if (page.signed_in)
                        page.refresh_pull_requests(cx);
                    cx.notify();
                });
            },
        .is_loading_fn =
            [weak](gui::App& app) {
                // `upgrade` gives null after the page was released, which reads as not loading.
                auto page = weak.upgrade();
                return page && page->read(app).is_loading(app);
            },
    });
}

} // namespace

// ---- greeting, date and summaries ----

std::string greeting_text(
    std::chrono::system_clock::time_point now, std::string_view name, const std::optional<std::string>& login)
{
    // No time zone is applied: the hour is counted from the midnight of `now` exactly as it was
    // passed in.
    auto day = std::chrono::floor<std::chrono::days>(now);
    auto hour = std::chrono::duration_cast<std::chrono::hours>(now - day).count();
    // Whole hours decide, so 11:59 is still morning, 12:00 to 17:59 is afternoon, and everything
    // from 18:00 to 4:59 is evening.
    std::string greeting = hour >= 5 && hour <= 11 ? "Good morning"
        : hour >= 12 && hour <= 17                 ? "Good afternoon"
                                                   : "Good evening";
    // A name of nothing but spaces trims to empty and falls back to the login. When that is
    // missing or blank too, the greeting stands alone without a comma.
    std::string_view who = ui::trim_unicode(name);
    if (who.empty() && login)
        who = ui::trim_unicode(*login);
    return who.empty() ? greeting : greeting + ", " + std::string(who);
}

std::string home_date_text(std::chrono::system_clock::time_point now)
{
    // Sunday has to come first, since `c_encoding` numbers the days from 0 for Sunday to 6 for
    // Saturday.
    static constexpr std::array<std::string_view, 7> kWeekdays
        = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    static constexpr std::array<std::string_view, 12> kMonths = { "January", "February", "March", "April", "May",
        "June", "July", "August", "September", "October", "November", "December" };
    auto day = std::chrono::floor<std::chrono::days>(now);
    std::chrono::year_month_day date(day);
    std::chrono::weekday weekday(day);
    // Months count from 1, hence the subtraction for the table. The epoch day has weekday 4 and
    // month 1 and gives "Thursday, January 1, 1970".
    return std::string(kWeekdays[weekday.c_encoding()]) + ", " + std::string(kMonths[unsigned(date.month()) - 1]) + " "
        + std::to_string(unsigned(date.day())) + ", " + std::to_string(int(date.year()));
}

// Builds the short tags that describe the active filters, in a fixed order. Repositories and
// labels appear as they are, while people get a prefix, because the same login can be an author,
// an assignee or a reviewer.
std::vector<std::string> filter_summary(const api::GithubPullRequestSearchFilters& filters)
{
    using Status = api::GithubPullRequestReviewStatus;
    std::vector<std::string> tags(filters.repos.begin(), filters.repos.end());
    tags.insert(tags.end(), filters.labels.begin(), filters.labels.end());
    for (const auto& author : filters.authors)
        tags.push_back("Author: " + author);
    for (const auto& assignee : filters.assignees)
        tags.push_back("Assignee: " + assignee);
    for (const auto& reviewer : filters.requested_reviewers)
        tags.push_back("Reviewer: " + reviewer);
    // `Any` sets no restriction and adds no tag, whereas `None` is a filter of its own, for pull
    // requests without a review.
    switch (filters.review_status) {
    case Status::Any:
        break;
    case Status::None:
        tags.emplace_back("No review");
        break;
    case Status::Required:
        tags.emplace_back("Review required");
        break;
    case Status::Approved:
        tags.emplace_back("Approved");
        break;
    case Status::ChangesRequested:
        tags.emplace_back("Changes requested");
        break;
    }
    // Only hiding drafts is mentioned; with drafts included and no other filter, the summary is
    // empty.
    if (!filters.include_drafts)
        tags.emplace_back("Drafts hidden");
    return tags;
}

// ---- construction ----

GithubPage::GithubPage(gui::FocusHandle focus, api::ApiClient client, gui::Entity<kit::ListState> repositories,
    gui::Entity<NotificationListState> notifications, gui::Entity<PullRequestListState> pull_requests)
    : api(std::move(client))
    , repository_list(std::move(repositories))
    , notification_list(std::move(notifications))
    , pull_request_list(std::move(pull_requests))
    , focus_handle_(std::move(focus))
{
}

// Builds the three lists first, because the page's constructor takes them, then subscribes to them
// while the page entity itself is being made.
gui::Entity<GithubPage> GithubPage::create(gui::Window& window, gui::App& app)
{
    api::ApiClient client = WorkspaceApi::get(app);
    auto repositories = kit::ListState::create(window, app, GithubRepositoryListDelegate());
    auto notifications = NotificationListState::create(GithubNotificationListDelegate(client), window, app);
    auto pull_requests = PullRequestListState::create(GithubPullRequestListDelegate(), window, app);
    notifications.update(app, [](NotificationListState& s, auto&) { s.set_searchable(true); });
    pull_requests.update(app, [](PullRequestListState& s, auto&) { s.set_searchable(true); });

    return app.new_entity<Page>([&](PageContext& cx) {
        // This local is returned by value, so the callbacks below must not capture it; they
        // receive the page as an argument instead.
        Page page(cx.focus_handle(), client, repositories, notifications, pull_requests);
        // Keeps the id and not a reference, so `apply_repositories` can look the window up later
        // and notice when it is gone.
        page.window_id_ = window.id();
        page.saved_lists_.load();
        page.signed_in = is_signed_in(cx);
        page.subscriptions_.push_back(cx.subscribe(pull_requests,
            [](Page& page, const gui::Entity<PullRequestListState>&, const ui::variable_list::VariableListEvent& event,
                PageContext& cx) {
                // The list sends other events too; only a confirmed entry opens something.
                if (const auto* confirm = std::get_if<ui::variable_list::VariableListEvent::Confirm>(&event.value))
                    page.open_pull_request_entry(confirm->index, cx);
            }));
        page.subscriptions_.push_back(cx.subscribe(repositories,
            [](Page& page, const gui::Entity<kit::ListState>&, const kit::ListConfirm& event, PageContext& cx) {
                page.open_repository_row(event.index.row, cx);
            }));
        page.subscriptions_.push_back(cx.subscribe(notifications,
            [](Page& page, const gui::Entity<NotificationListState>&, const ui::variable_list::VariableListEvent& event,
                PageContext& cx) {
                if (const auto* confirm = std::get_if<ui::variable_list::VariableListEvent::Confirm>(&event.value))
                    page.open_notification(confirm->index, cx);
            }));
        // The render sees the sign-in state turn and refreshes on its own.
        page.subscriptions_.push_back(cx.observe_global<AuthStateStore>([](Page&, PageContext& cx) { cx.notify(); }));
        install_handle(cx.weak_entity(), cx);
        return page;
    });
}

// True while at least one of the three lists is loading. The notification and repository flags are
// set when their fetch starts and cleared when its result is applied, on failure as well, so an
// error does not leave the page loading.
bool GithubPage::is_loading(gui::App& app) const
{
    return pull_request_list.read(app).delegate().loading || notification_list.read(app).delegate().loading
        || repository_list.read(app).delegate<GithubRepositoryListDelegate>().is_loading;
}

// ---- the full refresh ----

void GithubPage::refresh_pull_requests(PageContext& cx)
{
    // The three refreshes start one after another without waiting, and each applies its own
    // result, so one failing does not hold back the others.
    saved_lists_.refresh_active(*this, cx);
    refresh_notifications(cx);
    refresh_repositories(cx);
}

// Marks the list as loading and fetches on the blocking pool. The old rows stay in place until
// `apply_notifications` replaces them, but the old error goes at once.
void GithubPage::refresh_notifications(PageContext& cx)
{
    sentry_context::add_breadcrumb("github.page", "Refresh notifications started");
    notifications_error.reset();
    notification_list.update(cx, [](NotificationListState& s, auto& lcx) {
        s.delegate_mut().loading = true;
        lcx.notify();
    });
    // The closure takes its own copy of the client because it runs off the UI thread and must not
    // touch the page. The result comes back through a weak reference.
    notifications_task = gui::spawn_blocking([api = api] {
        return api.fetch_github_notifications();
    }).then(cx.weak_entity(), [](Page& page, auto result, PageContext& cx) {
        page.apply_notifications(std::move(result), cx);
    });
}

// Works like `refresh_notifications`, with its own flag, error and task, so the two can finish in
// either order.
void GithubPage::refresh_repositories(PageContext& cx)
{
    sentry_context::add_breadcrumb("github.page", "Refresh repositories started");
    repositories_error.reset();
    repository_list.update(cx, [](kit::ListState& s, auto& lcx) {
        s.delegate<GithubRepositoryListDelegate>().is_loading = true;
        lcx.notify();
    });
    repositories_task = gui::spawn_blocking([api = api] {
        return api.fetch_github_user_repositories();
    }).then(cx.weak_entity(), [](Page& page, auto result, PageContext& cx) {
        page.apply_repositories(std::move(result), cx);
    });
}

// Applies success and failure along one path. After an error the local list stays empty, so the
// rows are cleared and the unread count drops to 0 while the message is kept.
void GithubPage::apply_notifications(api::ApiResult<std::vector<api::GithubNotification>> result, PageContext& cx)
{
    std::vector<api::GithubNotification> notifications;
    if (result) {
        notifications = std::move(*result);
        // Titles are bounded once here, before both the status bar and the list take them.
        for (auto& notification : notifications)
            github_shared::bound_shown_title(notification.subject.title);
        sentry_context::add_breadcrumb("github.page", "Refresh notifications succeeded",
            { { "count", nlohmann::json(std::uint64_t(notifications.size())) } });
        notifications_error.reset();
    } else {
        std::string message = result.error().to_string();
        sentry_context::add_breadcrumb("github.page", "Refresh notifications failed");
        record_github_error("github.notifications.refresh", message, {});
        notifications_error = std::move(message);
    }
    // The count and the status bar must come before the list update, which moves the notifications
    // away.
    std::size_t unread = std::size_t(std::ranges::count_if(notifications, [](const auto& n) { return n.unread; }));
    publish_unread_count(unread, cx);
    status_bar::update_status_bar(unread, notifications);
    notification_list.update(cx, [&](NotificationListState& s, auto& lcx) {
        s.delegate_mut().loading = false;
        s.delegate_mut().set_rows(notification_rows(std::move(notifications)));
        lcx.notify();
    });
    cx.notify();
}

// Replaces the repository rows, with an empty list after an error, and keeps a selection only when
// the new rows still contain it.
void GithubPage::apply_repositories(api::ApiResult<std::vector<api::GithubUserRepository>> result, PageContext& cx)
{
    std::vector<api::GithubUserRepository> repositories;
    if (result) {
        repositories = std::move(*result);
        sentry_context::add_breadcrumb("github.page", "Refresh repositories succeeded",
            { { "count", nlohmann::json(std::uint64_t(repositories.size())) } });
        repositories_error.reset();
    } else {
        std::string message = result.error().to_string();
        sentry_context::add_breadcrumb("github.page", "Refresh repositories failed");
        record_github_error("github.repositories.refresh", message, {});
        repositories_error = std::move(message);
    }
    // May be null when the window has closed; the rows are then still replaced, but no selection
    // is made.
    gui::Window* window = cx.app().window(window_id_);
    repository_list.update(cx, [&](kit::ListState& s, auto& lcx) {
        auto& delegate = s.delegate<GithubRepositoryListDelegate>();
        delegate.is_loading = false;
        // Has to precede the selection check below, which asks the delegate about the new rows.
        delegate.set_rows(std::move(repositories));
        // The first row is selected, as after a search, so Enter opens it; a selection
        // the new rows still hold stays where it is.
        const auto selected = s.selected_index();
        if (window && (!selected || !delegate.contains(*selected, lcx)))
            s.set_selected_index(delegate.first_index(lcx), *window, lcx, kit::ListState::Reveal::No);
        lcx.notify();
    });
    cx.notify();
}

// Sorts errors by their text: an unauthorized answer is recorded as expected, anything else is
// reported as unexpected. The message is put under "error" and replaces an entry the caller passed
// with that key.
void GithubPage::record_github_error(
    std::string_view operation, std::string_view message, sentry_context::Data extras) const
{
    extras["error"] = nlohmann::json(std::string(message));
    if (github_shared::is_unauthorized_error_message(message))
        sentry_context::record_expected_error(operation, "unauthorized", std::move(extras));
    else
        sentry_context::capture_unexpected_error(operation, platform::Error(std::string(message)), std::move(extras));
}

// ---- opening ----

void GithubPage::open_notification(std::size_t entry, PageContext& cx)
{
    // The index counts headers as well as notifications. One past the end, or one that falls on a
    // header, is ignored.
    const auto& entries = notification_list.read(cx).delegate().entries();
    if (entry >= entries.size() || entries[entry].is_header())
        return;
    // Copied because marking the thread as read below changes the list this entry belongs to,
    // while the fields are still needed afterwards.
    const api::GithubNotification notification = *entries[entry].row->notification;
    const std::string& full_name = notification.repository.full_name;
    // "acme/widgets" splits into "acme" and "widgets". Without a slash, `find` gives `npos`, so
    // the whole text becomes the owner and the repository stays empty.
    auto slash = full_name.find('/');
    std::string owner = full_name.substr(0, slash);
    std::string repo = slash == std::string::npos ? "" : full_name.substr(slash + 1);

    // The list and the unread count change at once, without waiting for the server. The answer to
    // the call is ignored, so after a failure the entry stays read here until a refresh brings new
    // rows.
    if (notification.unread) {
        notification_list.update(cx, [&](NotificationListState& s, auto& lcx) {
            s.delegate_mut().mark_thread_read(notification.id);
            publish_unread_count(s.delegate().unread_count(), lcx);
            lcx.notify();
        });
        gui::spawn_blocking([api = api, id = notification.id] { (void)api.mark_notification_read(id); }).detach();
    }

    const auto& type = notification.subject.type;
    const auto& url = notification.subject.url;
    // Names from the backend's answer open a page only when they are plain GitHub names.
    bool safe_names = ui::github_url::is_valid_github_name(owner) && ui::github_url::is_valid_github_name(repo);
    if (type == "PullRequest") {
        // Without a number or with names that fail the check nothing opens; the return below keeps
        // a pull request from falling through to the web link.
        auto number = url ? extract_number_from_api_url(*url) : std::nullopt;
        if (number && safe_names)
            open_pr_target(cx, owner, repo, *number, GithubPrOpenTarget {});
        return;
    }
    // Unlike a pull request, an issue without a number still opens something: the repository's
    // issue list.
    if (type == "Issue") {
        if (safe_names)
            open_repo_target(cx, owner, repo, GithubRepoTargetKind::IssueList,
                url ? extract_number_from_api_url(*url) : std::nullopt);
        return;
    }
    // Every other type has no page in this switch and opens as a web link built from the
    // notification.
    ui::open_link(cx, github_html_url_from_notification(full_name, type, url));
}

void GithubPage::open_repository_row(std::size_t row, gui::App& app) const
{
    // The row counts within the visible rows, so under an active search it is not an index into
    // all repositories. A row past the end is ignored.
    const auto& rows = repository_list.read(app).delegate<GithubRepositoryListDelegate>().visible_rows();
    if (row >= rows.size())
        return;
    const auto& repository = *rows[row]->repository;
    open_repo_target(app, repository.owner, repository.repo, GithubRepoTargetKind::RepositoryOverview);
}

void GithubPage::open_pull_request_entry(std::size_t entry, gui::App& app) const
{
    // Headers take up indexes too: with a header at 0, the first pull request below it is entry 1.
    // Confirming a header does nothing.
    const auto& entries = pull_request_list.read(app).delegate().entries();
    if (entry >= entries.size() || entries[entry].is_header())
        return;
    const auto& pr = *entries[entry].row->pull_request;
    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
        app, pr.repository.owner, pr.repository.repo, pr.number, std::nullopt, GithubPrOpenTarget {});
}

} // namespace workspace::github_page
