/*
 * Builds the main window's view together with the process-wide state it depends on, and draws it.
 * Once the sign-in state is known, the router's path decides what is shown: each render parses it,
 * stores the current route, moves the focus when the page changes and draws the matching page
 * below the global bar. Actions that open a page go through the navigation history instead of
 * switching pages themselves. Beside this, self-renewing timers drive the update checks and the
 * notification polling, whose results go to the count store, the dock badge and the status bar.
 */
#include "workspace/view/workspace_view.h"

#include <charconv>

#include "gui/div.h"
#include "kit/root.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/config/config_store.h"
#include "workspace/core/build_version.h"
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/settings_page/settings_page.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"
#include "workspace/telemetry/sentry_context.h"

namespace workspace {
namespace {

constexpr std::string_view kGithubWebBase = "https://github.com/";

// An undecided sign-in state counts as not signed in, since only AuthAuthenticated gives true.
bool signed_in(gui::App& app)
{
    return std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

// The last "/"-separated segment as an unsigned decimal number (one leading "+" allowed).
std::optional<std::uint64_t> trailing_number(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    std::string_view text = *url;
    // Without a slash the whole text is taken. "repos/acme/widgets/pulls/42" leaves "42", while a
    // trailing slash leaves nothing and is refused below.
    text = text.substr(text.rfind('/') == std::string_view::npos ? 0 : text.rfind('/') + 1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // from_chars stops at the first non-digit and still reports success, so the whole segment is
    // checked beforehand: "42abc" gives no number, and neither does "++42", which has lost only
    // one of its signs.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still exceed 64 bits. from_chars then reports an error, and the result is
    // no number rather than a wrapped one.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

WorkspaceView::WorkspaceView(gui::Entity<PlaceholderPage> git_page, gui::Entity<PlaceholderPage> git_config_page,
    gui::Entity<PlaceholderPage> github_page, gui::Entity<PlaceholderPage> github_repo_page,
    gui::Entity<PlaceholderPage> github_pr_page, gui::Entity<SettingsPage> settings_page,
    gui::Entity<PlaceholderPage> about_page, gui::WindowId window_id)
    : git_page_(std::move(git_page))
    , git_config_page_(std::move(git_config_page))
    , github_page_(std::move(github_page))
    , github_repo_page_(std::move(github_repo_page))
    , github_pr_page_(std::move(github_pr_page))
    , settings_page_(std::move(settings_page))
    , about_page_(std::move(about_page))
    , window_id_(window_id)
{
}

// Sets up the globals first, then the pages, then the view that takes over the page entities. The
// view's observers, timers and rendering look up those globals in the app, so they have to be
// there before the view is.
gui::Entity<WorkspaceView> WorkspaceView::create(gui::Window& window, gui::App& app)
{
    Router::init(app);
    NavigationHistory::install(app);
    NavigationHistory::set_pathname(app, "/git");
    set_workspace_route(app, WorkspaceRoute::Git);
    app.set_global(WorkspaceApi { api::ApiClient::create() });
    AuthStateStore::install(app);
    ActiveLocalRepoStore::install(app, std::nullopt);
    app_update::AppUpdateStore::install(app);
    NotificationCountStore::install(app, 0);

    config::AppSettings settings = config::ConfigStore::load_app_settings();
    app.set_global(settings);
    // The overrides have to be stored before the key bindings are installed further down, because
    // the bindings are made with them.
    shortcuts::ShortcutOverrides::set(app, config::ConfigStore::load_shortcut_overrides());
    apply_app_settings(app, settings);
    shortcuts::install_app_key_bindings(app);

    auto git_page = PlaceholderPage::create(PlaceholderKind::Git, window, app);
    auto git_config_page = PlaceholderPage::create(PlaceholderKind::GitConfig, window, app);
    auto github_page = PlaceholderPage::create(PlaceholderKind::GithubHome, window, app);
    auto github_repo_page = PlaceholderPage::create(PlaceholderKind::GithubRepo, window, app);
    auto github_pr_page = PlaceholderPage::create(PlaceholderKind::GithubPr, window, app);
    auto settings_page = SettingsPage::create(settings, app);
    auto about_page = PlaceholderPage::create(PlaceholderKind::About, window, app);

    return app.new_entity<WorkspaceView>([&](gui::Context<WorkspaceView>& cx) {
        WorkspaceView view(std::move(git_page), std::move(git_config_page), std::move(github_page),
            std::move(github_repo_page), std::move(github_pr_page), std::move(settings_page), std::move(about_page),
            window.id());
        // The callbacks take the view as an argument rather than capturing the local `view`, which
        // is returned by value below and whose address may not stay valid.
        view.observers_.push_back(cx.observe_window_appearance(
            window, [](WorkspaceView& view, gui::Window& window, auto& cx) { view.appearance_changed(window, cx); }));
        // Rendering chooses between the loading screen and the pages by the sign-in state, so a
        // change of that state has to ask for a new frame, or the loading screen could stay up.
        view.observers_.push_back(
            cx.template observe_global<AuthStateStore>([](WorkspaceView&, auto& cx) { cx.notify(); }));
        view.observers_.push_back(
            cx.template observe_global<shortcuts::ShortcutOverrides>([](WorkspaceView&, auto& cx) { cx.notify(); }));
        view.check_for_updates(cx);
        view.start_periodic_update_checks(cx);
        view.start_notification_polling(cx);
        status_bar::init_status_bar(status_bar::status_bar_icon());
        return view;
    });
}

// ---- periodic work ----

void WorkspaceView::check_for_updates(gui::Context<WorkspaceView>&)
{
    ++update_checks_started_;
    update_check_task_ = gui::ready();
}

void WorkspaceView::start_periodic_update_checks(gui::Context<WorkspaceView>& cx)
{
    // Each timer fires once and its callback starts the next, so one wait is pending at a time. If
    // there is no update state, or it does not allow a check, only this round is skipped. The weak
    // entity means that a pending wait does not keep the view alive.
    periodic_update_task_ = gui::timer(kUpdateCheckInterval).then(cx.weak_entity(), [](WorkspaceView& view, auto& cx) {
        auto state = app_update::AppUpdateStore::try_state(cx);
        if (state && state->allows_check())
            view.check_for_updates(cx);
        view.start_periodic_update_checks(cx);
    });
}

void WorkspaceView::start_notification_polling(gui::Context<WorkspaceView>& cx)
{
    // Only waits, so the first poll comes a full interval after the view is created.
    // poll_notifications arms the next wait itself, at once when signed out and otherwise after
    // the fetch has ended.
    notification_poll_task_
        = gui::timer(kNotificationPollInterval).then(cx.weak_entity(), [](WorkspaceView& view, auto& cx) {
              view.poll_notifications(cx);
          });
}

void WorkspaceView::poll_notifications(gui::Context<WorkspaceView>& cx)
{
    // Signed out, the round ends without a request and the count stays as it was. The timer still
    // has to be armed again, or polling would not resume after a sign-in.
    if (!signed_in(cx)) {
        start_notification_polling(cx);
        return;
    }
    api::ApiClient client = WorkspaceApi::get(cx);
    // The blocking call works with its own client and touches neither the app nor the view;
    // everything that does is left to the continuation.
    notification_poll_task_ = gui::spawn_blocking([client] {
        return client.fetch_github_notifications();
    }).then(cx.weak_entity(), [](WorkspaceView& view, auto result, auto& cx) {
        // A failed fetch changes nothing; the next try comes a minute later.
        if (result)
            view.apply_notifications(*result, cx);
        // Armed after success and failure alike, and only once the fetch has ended, so a slow
        // fetch delays the next one instead of overlapping it.
        view.start_notification_polling(cx);
    });
}

void WorkspaceView::apply_notifications(
    const std::vector<api::GithubNotification>& notifications, gui::Context<WorkspaceView>& cx)
{
    // Counted afresh from the list rather than adjusted, so a successful poll also replaces
    // whatever open_notification has subtracted meanwhile. Two unread entries out of three give 2,
    // and an empty list gives 0.
    std::size_t unread = 0;
    for (const auto& notification : notifications)
        unread += notification.unread ? 1 : 0;
    NotificationCountStore::set(cx, unread);
    dock_badge::set_dock_badge(unread);
    status_bar::update_status_bar(unread, notifications);
    cx.app().refresh_windows();
}

// Opens issues and pull requests inside the app and every other type through a web address. An
// unread notification is taken off the count at once, without waiting for the server to be told.
void WorkspaceView::open_notification(const api::GithubNotification& notification, gui::App& app)
{
    if (notification.unread) {
        api::ApiClient client = WorkspaceApi::get(app);
        std::size_t count = NotificationCountStore::get(app);
        // The count is unsigned, so subtracting from 0 would wrap to a huge value; it stops at 0
        // instead. A count of 3 becomes 2.
        NotificationCountStore::set(app, count > 0 ? count - 1 : 0);
        dock_badge::set_dock_badge(NotificationCountStore::get(app));
        // Runs detached and drops its result, so opening the target does not wait for it. If the
        // request fails, the next successful poll restores the count from the server's list.
        gui::spawn_blocking([client, id = notification.id] { (void)client.mark_notification_read(id); }).detach();
    }
    const std::string& full_name = notification.repository.full_name;
    // "acme/widgets" splits into "acme" and "widgets". Without a slash, find returns npos, so the
    // first substr takes the whole name as owner and the repository stays empty.
    auto slash = full_name.find('/');
    std::string owner = full_name.substr(0, slash);
    std::string repo = slash == std::string::npos ? std::string() : full_name.substr(slash + 1);
    const auto& subject = notification.subject;
    // The number is optional for an issue, which is opened through the issue list either way. A
    // pull request cannot be opened without one, so in that case nothing opens.
    if (subject.type == "Issue") {
        open_repo_target(app, owner, repo, GithubRepoTargetKind::IssueList, trailing_number(subject.url));
        return;
    }
    if (subject.type == "PullRequest") {
        if (auto number = trailing_number(subject.url))
            open_pr_target(app, owner, repo, *number, PrOpenTarget {});
        return;
    }
    // The address is built from the repository's name; subject.url only decides whether a section
    // is added. A release in acme/widgets leads to that repository's "/releases", and one without
    // a url to the repository itself.
    std::string address = std::string(kGithubWebBase) + full_name;
    if (subject.url && subject.type == "Release")
        address += "/releases";
    else if (subject.url && subject.type == "Discussion")
        address += "/discussions";
    app.open_url(address);
}

void WorkspaceView::show_update_notification(
    const std::string& version, std::function<gui::AnyElement(gui::Window&, gui::App&)> buttons, gui::App& app) const
{
    // The view keeps the window's id and not a pointer, so a window that is gone is noticed here
    // and the notification is dropped.
    gui::Window* window = app.window(window_id_);
    if (!window)
        return;
    kit::Notification notification;
    notification.title = "New Norla version " + version + " available";
    notification.message = "Download the latest version.";
    notification.identity = std::string(kUpdateNotificationId);
    notification.content = std::move(buttons);
    kit::push_notification(*window, app, std::move(notification));
}

// ---- appearance and focus ----

void WorkspaceView::appearance_changed(gui::Window& window, gui::Context<WorkspaceView>& cx)
{
    settings_page_.update(
        cx, [&](SettingsPage& page, auto& page_cx) { page.follow_appearance(window.appearance(), page_cx); });
}

// Goes by the current-route global and not by the router's path, so a caller that has just read a
// new path must store its route first, as render does.
gui::FocusHandle WorkspaceView::focus_handle(gui::App& app) const
{
    switch (current_workspace_route(app)) {
    case WorkspaceRoute::Git:
        return git_page_.read(app).focus_handle();
    case WorkspaceRoute::GithubHome:
        return github_page_.read(app).focus_handle();
    case WorkspaceRoute::GithubRepo:
        return github_repo_page_.read(app).focus_handle();
    case WorkspaceRoute::GithubPr:
        return github_pr_page_.read(app).focus_handle();
    case WorkspaceRoute::GitConfig:
        return git_config_page_.read(app).focus_handle();
    case WorkspaceRoute::Settings:
        return settings_page_.read(app).focus_handle();
    case WorkspaceRoute::About:
        return about_page_.read(app).focus_handle();
    }
    // The switch has no default, which lets a compiler warn about a route added later. This line
    // serves only a value that matches none of the cases.
    return git_page_.read(app).focus_handle();
}

// ---- refresh ----

bool refresh_in_progress_for_workspace_page(WorkspaceRoute route, gui::App& app)
{
    // Pages without a refresh answer false instead of being an error, so the question can be asked
    // for any route.
    switch (route) {
    case WorkspaceRoute::Git:
        return GitPageHandle::is_refreshing(app);
    case WorkspaceRoute::GithubHome:
        return GithubPageHandle::is_loading(app);
    case WorkspaceRoute::GithubRepo:
        return GithubRepoPageHandle::is_refreshing(app);
    case WorkspaceRoute::GithubPr:
        return GithubPrDetailsPageHandle::is_refreshing(app);
    case WorkspaceRoute::GitConfig:
    case WorkspaceRoute::Settings:
    case WorkspaceRoute::About:
        return false;
    }
    return false;
}

void refresh_current_workspace_page(gui::App& app)
{
    WorkspaceRoute route = current_workspace_route(app);
    // A refresh that is still running is left to finish; asking again in the meantime does nothing
    // instead of starting a second one.
    if (refresh_in_progress_for_workspace_page(route, app))
        return;
    switch (route) {
    case WorkspaceRoute::Git:
        GitPageHandle::refresh_page(app);
        break;
    case WorkspaceRoute::GithubHome:
        GithubPageHandle::refresh(app);
        break;
    case WorkspaceRoute::GithubRepo:
        GithubRepoPageHandle::refresh(app);
        break;
    case WorkspaceRoute::GithubPr:
        GithubPrDetailsPageHandle::refresh(app);
        break;
    case WorkspaceRoute::GitConfig:
    case WorkspaceRoute::Settings:
    case WorkspaceRoute::About:
        break;
    }
}

// ---- render ----

gui::AnyElement WorkspaceView::render_loading_screen(gui::Context<WorkspaceView>& cx)
{
    const auto& colors = kit::Theme::of(cx).colors;
    return gui::v_flex()
        .id("workspace-loading")
        .size_full()
        .items_center()
        .justify_center()
        .gap(gui::rems(0.75f))
        .bg(colors.background)
        .child(gui::div()
                   .id("workspace-loading-version")
                   .text_size(gui::rems(0.875f))
                   .child("Norla v" + app_update::resolved_build_version(app_update::kPackageVersion)))
        .child(kit::spinner());
}

gui::AnyElement WorkspaceView::render_route(const ParsedRoute& route)
{
    // A path that matches no route leaves the content area empty, while render still draws the
    // global bar above it.
    if (!route.route)
        return gui::empty();
    // Route ids are finer than pages: a repository or pull request path with a tab is drawn by the
    // same entity as one without, so switching tabs keeps the page's state.
    switch (*route.route) {
    case RouteId::Git:
        return gui::view(git_page_);
    case RouteId::Github:
        return gui::view(github_page_);
    case RouteId::GithubRepo:
    case RouteId::GithubRepoTab:
        return gui::view(github_repo_page_);
    case RouteId::GithubPr:
    case RouteId::GithubPrTab:
        return gui::view(github_pr_page_);
    case RouteId::GitConfig:
        return gui::view(git_config_page_);
    case RouteId::Settings:
        return gui::view(settings_page_);
    case RouteId::About:
        return gui::view(about_page_);
    }
    return gui::empty();
}

gui::AnyElement WorkspaceView::render(gui::Window& window, gui::Context<WorkspaceView>& cx)
{
    // Taken before the path is read, so that a path changed by opening the notification already
    // counts for this frame. It is also taken while the loading screen is shown.
    if (auto chosen = status_bar::take_pending_notification())
        open_notification(*chosen, cx);
    // Returning here leaves the current route, last_route_ and the focus untouched; a route change
    // is handled by the first frame that gets past this line.
    if (std::holds_alternative<AuthUnknown>(AuthStateStore::get(cx)))
        return render_loading_screen(cx);

    std::string path = Router::pathname(cx);
    ParsedRoute parsed = parse_route(path);
    WorkspaceRoute route = parsed.page;
    // Has to come before focus_handle() below, which finds the page through this global; otherwise
    // the focus would go to the page being left.
    set_workspace_route(cx, route);
    sentry_context::sync_workspace_route(path, route);
    // Pages are compared, not paths, so a new path on the same page leaves the focus where it is.
    // The exchange stores the new page and yields the old one, whose context is cleared; later
    // frames on the same page skip the block.
    if (route != last_route_) {
        std::optional<WorkspaceRoute> previous = std::exchange(last_route_, route);
        sentry_context::sync_workspace_page(previous, route);
        if (previous == WorkspaceRoute::GithubPr)
            sentry_context::clear_github_pr_context();
        else if (previous == WorkspaceRoute::Git)
            sentry_context::clear_git_context();
        window.focus(focus_handle(cx));
    }

    auto root = gui::v_flex()
                    .id("workspace-root")
                    .size_full()
                    .key_context(shortcuts::current_key_context_for_route(parsed, cx));
    root.on_action<OpenGitPage>(
        [](const OpenGitPage&, gui::Window&, gui::App& app) { NavigationHistory::navigate(app, "/git"); });
    // Signed in, opening the GitHub page also refreshes it; signed out, the action only navigates.
    root.on_action<OpenGithubPage>([](const OpenGithubPage&, gui::Window&, gui::App& app) {
        if (signed_in(app))
            GithubPageHandle::refresh(app);
        NavigationHistory::navigate(app, "/github");
    });
    root.on_action<NavigateBack>(
        [](const NavigateBack&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); });
    root.on_action<RefreshCurrentPage>(
        [](const RefreshCurrentPage&, gui::Window&, gui::App& app) { refresh_current_workspace_page(app); });
    root.on_action<OpenGitConfigPage>(
        [](const OpenGitConfigPage&, gui::Window&, gui::App& app) { NavigationHistory::navigate(app, "/git-config"); });
    root.on_action<OpenSettingsPage>(
        [](const OpenSettingsPage&, gui::Window&, gui::App& app) { NavigationHistory::navigate(app, "/settings"); });
    root.on_action<OpenAboutPage>(
        [](const OpenAboutPage&, gui::Window&, gui::App& app) { NavigationHistory::navigate(app, "/about"); });
    root.child(render_global_bar(window, parsed, cx));
    // The minimum height of 0 lets this flex item shrink below the natural height of its content.
    // Together with the hidden overflow, it keeps a tall page from pushing the global bar out of
    // place.
    root.child(gui::div()
                   .id("workspace-content")
                   .flex_1()
                   .w_full()
                   .min_h(gui::px(0))
                   .overflow_hidden()
                   .child(render_route(parsed)));
    return root;
}

} // namespace workspace
