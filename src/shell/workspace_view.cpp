/*
 * Runs the content of the main window: it owns the pages, draws the global bar above the page of
 * the current route and handles the actions that reach the workspace root. Each render reads the
 * path from the router, records the route and only then draws. The pages sit in a shared object
 * that a global page maker also reaches, so one can be made before it is shown. Update checks and
 * notification polling run as timers that are armed again from their own callbacks, and their
 * answers feed the stores the bar reads.
 */
#include "shell/workspace_view.h"

#include <algorithm>
#include <charconv>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/root.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "pages/settings_page/settings_page.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/app_update/update_install.h"
#include "workspace/core/build_version.h"
#include "workspace/globals/workspace_globals.h"
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"
#include "workspace/telemetry/sentry_context.h"

namespace workspace {
namespace {

// Ends in a slash because a repository's full name is appended to it directly.
constexpr std::string_view kGithubWebBase = "https://github.com/";

// An unknown sign-in state counts as not signed in.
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
    // Text without a slash is taken whole. A path ending in "/issues/42" leaves "42", and one
    // ending in a slash leaves an empty segment, which is refused below.
    text = text.substr(text.rfind('/') == std::string_view::npos ? 0 : text.rfind('/') + 1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // Checking the digits first refuses "42abc", "-5" and "++5", of which only one plus has been
    // removed.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With only digits left, the range is what can still fail: 18446744073709551616, one more than
    // 64 bits hold, gives no number.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Closes the update notification of either page once the current frame is done, so that
// the click that asked for it finishes first.
void close_update_notification_on_next_frame(gui::WindowId window_id, gui::App& app)
{
    // The window is looked up by its id, and nothing happens if it has closed in the meantime.
    if (gui::Window* window = app.window(window_id))
        window->on_next_frame([](gui::Window& window, gui::App& app) {
            kit::close_notification(window, app, std::string(app_update::kUpdateNotificationId));
        });
}

} // namespace

// Has to run before WorkspaceView::create, which already makes some of the pages.
void install_workspace_view_globals(gui::App& app)
{
    install_workspace_globals(app, settings_page::apply_app_settings);
}

WorkspaceView::Pages::Pages(gui::Window& window, gui::App& app)
    : window_id_(window.id())
    , pages_(workspace_page_table().size())
{
    // Slot i of `pages_` belongs to row i of the table, an order that `get` relies on. The slots
    // of pages not made at start stay empty until they are asked for.
    auto table = workspace_page_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].made_at_start)
            pages_[i].emplace(table[i].create(window, app));
}

// Returns the page of the route and makes it on first need; later calls return the same one. No
// slots are added after the constructor, so the reference holds for as long as this object lives.
const WorkspacePage& WorkspaceView::Pages::get(WorkspaceRoute route, gui::App& app)
{
    auto table = workspace_page_table();
    auto index = static_cast<std::size_t>(std::ranges::find(table, route, &WorkspacePageEntry::route) - table.begin());
    if (!pages_[index]) {
        gui::Window* window = app.window(window_id_);
        // A page cannot be made without its window, so a route whose page does not exist yet must
        // not be asked for after the window has closed.
        assert(window);
        pages_[index].emplace(table[index].create(*window, app));
    }
    return *pages_[index];
}

WorkspaceView::WorkspaceView(std::shared_ptr<Pages> pages, gui::WindowId window_id)
    : pages_(std::move(pages))
    , window_id_(window_id)
{
}

gui::Entity<WorkspaceView> WorkspaceView::create(gui::Window& window, gui::App& app)
{
    auto pages = std::make_shared<Pages>(window, app);
    // Lets a page be made through this global before its route is shown. The pointer is weak so
    // that the global does not keep the pages alive after the view has gone; from then on a call
    // does nothing.
    app.set_global(WorkspacePageMaker { [weak = std::weak_ptr<Pages>(pages)](WorkspaceRoute route, gui::App& app) {
        if (auto pages = weak.lock())
            (void)pages->get(route, app);
    } });

    return app.new_entity<WorkspaceView>([&](gui::Context<WorkspaceView>& cx) {
        WorkspaceView view(std::move(pages), window.id());
        // Kept for the update notification, whose buttons are built later and outside any call
        // into the view.
        view.self_ = cx.weak_entity();
        view.observers_.push_back(cx.observe_window_appearance(
            window, [](WorkspaceView& view, gui::Window& window, auto& cx) { view.appearance_changed(window, cx); }));
        // The loading screen, the sign-in button and the user menu depend on the sign-in state, so
        // a change to it must redraw the view.
        view.observers_.push_back(
            cx.template observe_global<AuthStateStore>([](WorkspaceView&, auto& cx) { cx.notify(); }));
        // The bar's key badges and tooltips are resolved during render, so changed shortcuts show
        // only after a redraw.
        view.observers_.push_back(
            cx.template observe_global<shortcuts::ShortcutOverrides>([](WorkspaceView&, auto& cx) { cx.notify(); }));
        // These two calls only arm timers. The first update check is started by the first render
        // past the loading screen, not here.
        view.start_periodic_update_checks(cx);
        view.start_notification_polling(cx);
        status_bar::init_status_bar(status_bar::status_bar_icon());
        return view;
    });
}

const WorkspacePage& WorkspaceView::page_of(WorkspaceRoute route, gui::App& app) const
{
    return pages_->get(route, app);
}

// ---- periodic work ----

void WorkspaceView::check_for_updates(gui::Context<WorkspaceView>& cx)
{
    update_check_task_ = app_update::spawn_update_check(cx).then(
        cx.weak_entity(), [](WorkspaceView& view, auto result, gui::Context<WorkspaceView>& cx) {
            // A failed check is dropped: the next one comes with the periodic loop.
            if (!result)
                return;
            auto applied = app_update::apply_update_check_answer(cx, *result);
            // An offered update brings up the notification, and an answer that the app is up to
            // date takes an earlier one down. Any other outcome leaves what is on screen alone.
            if (applied.outcome == app_update::CheckOutcome::Offered)
                view.show_update_notification(*applied.update, cx);
            else if (applied.outcome == app_update::CheckOutcome::UpToDate)
                if (gui::Window* window = cx.app().window(view.window_id_))
                    kit::close_notification(*window, cx, std::string(app_update::kUpdateNotificationId));
        });
}

void WorkspaceView::start_periodic_update_checks(gui::Context<WorkspaceView>& cx)
{
    // Each call waits once. The callback checks if a check is due and then arms the next wait in
    // either case, so a skipped check does not end the loop.
    periodic_update_task_ = gui::timer(kUpdateCheckInterval).then(cx.weak_entity(), [](WorkspaceView& view, auto& cx) {
        if (app_update::periodic_update_check_due(cx))
            view.check_for_updates(cx);
        view.start_periodic_update_checks(cx);
    });
}

void WorkspaceView::trigger_update_download(gui::Context<WorkspaceView>& cx)
{
    // The answer decides what the click means: restart into an installed update, start a download,
    // or do nothing. Both the pill in the bar and the notification's button come through here.
    auto trigger = app_update::begin_update_trigger(cx);
    if (trigger.step == app_update::TriggerStep::Restart) {
        app_update::restart_into_installed_update();
        return;
    }
    if (trigger.step != app_update::TriggerStep::Download)
        return;
    // The update is copied into the callback, because `trigger` is gone by the time the download
    // has ended.
    update_download_task_
        = app_update::spawn_download_and_install(*trigger.update)
              .then(cx.weak_entity(), [update = *trigger.update](WorkspaceView&, auto outcome, auto& cx) {
                  app_update::finish_update_download(cx, update, outcome);
              });
}

// Runs on a click on the pill in the bar. The notification offers the same update, so it is closed
// as well.
void WorkspaceView::global_update_download_action(gui::Context<WorkspaceView>& cx)
{
    trigger_update_download(cx);
    close_update_notification_on_next_frame(window_id_, cx);
}

void WorkspaceView::start_notification_polling(gui::Context<WorkspaceView>& cx)
{
    // The wait and the fetch that follows it share this one task member, so the loop has a single
    // step pending at a time.
    notification_poll_task_
        = gui::timer(kNotificationPollInterval).then(cx.weak_entity(), [](WorkspaceView& view, auto& cx) {
              view.poll_notifications(cx);
          });
}

void WorkspaceView::poll_notifications(gui::Context<WorkspaceView>& cx)
{
    // Without a signed-in user the loop keeps turning but sends no request. Polling thus resumes
    // by itself, at the next interval after a sign-in.
    if (!signed_in(cx)) {
        start_notification_polling(cx);
        return;
    }
    // The client is taken here and copied into the job, which is given no app to read it from.
    api::ApiClient client = WorkspaceApi::get(cx);
    notification_poll_task_ = gui::spawn_blocking([client] {
        return client.fetch_github_notifications();
    }).then(cx.weak_entity(), [](WorkspaceView& view, auto result, auto& cx) {
        // A failed fetch changes nothing; the next try comes a minute later.
        if (result)
            view.apply_notifications(*result, cx);
        // Armed again whether the fetch worked or not, and only after its answer. The interval
        // therefore counts from the end of one fetch, and two fetches of this loop do not overlap.
        view.start_notification_polling(cx);
    });
}

void WorkspaceView::apply_notifications(
    const std::vector<api::GithubNotification>& notifications, gui::Context<WorkspaceView>& cx)
{
    // Counted afresh from this answer: three notifications of which two are unread give 2. The
    // result replaces the stored count, including what open_notification has subtracted since the
    // last poll.
    std::size_t unread = 0;
    for (const auto& notification : notifications)
        unread += notification.unread ? 1 : 0;
    NotificationCountStore::set(cx, unread);
    dock_badge::set_dock_badge(unread);
    status_bar::update_status_bar(unread, notifications);
    // The view does not observe the count store, so the redraw that brings the new number into the
    // bar is asked for here.
    cx.app().refresh_windows();
}

void WorkspaceView::open_notification(const api::GithubNotification& notification, gui::App& app)
{
    if (notification.unread) {
        // The notification counts as read at once, without waiting for the server. The request
        // runs detached and its result is ignored; the count is set anew by the next successful
        // poll.
        api::ApiClient client = WorkspaceApi::get(app);
        std::size_t count = NotificationCountStore::get(app);
        // The count is unsigned, so taking one from zero would wrap round to a huge number.
        NotificationCountStore::set(app, count > 0 ? count - 1 : 0);
        dock_badge::set_dock_badge(NotificationCountStore::get(app));
        gui::spawn_blocking([client, id = notification.id] { (void)client.mark_notification_read(id); }).detach();
    }
    const std::string& full_name = notification.repository.full_name;
    // Splits at the first slash: "owner/repo" gives "owner" and "repo". A name without a slash
    // becomes the owner as a whole, with an empty repository name.
    auto slash = full_name.find('/');
    std::string owner = full_name.substr(0, slash);
    std::string repo = slash == std::string::npos ? std::string() : full_name.substr(slash + 1);
    const auto& subject = notification.subject;
    if (subject.type == "Issue") {
        // The number is optional here: an issue whose address does not end in one still opens the
        // repository's issue list.
        open_repo_target(app, owner, repo, GithubRepoTargetKind::IssueList, trailing_number(subject.url));
        return;
    }
    if (subject.type == "PullRequest") {
        // Unlike an issue, a pull request needs its number; without one the click opens nothing.
        if (auto number = trailing_number(subject.url))
            open_pr_target(app, owner, repo, *number, GithubPrOpenTarget {});
        return;
    }
    // Every other type of subject opens in the browser. A release goes to the repository's
    // "/releases", a discussion to "/discussions", and anything else, or a subject without an
    // address, to the repository's own page.
    std::string address = std::string(kGithubWebBase) + full_name;
    if (subject.url && subject.type == "Release")
        address += "/releases";
    else if (subject.url && subject.type == "Discussion")
        address += "/discussions";
    app.open_url(address);
}

void WorkspaceView::show_update_notification(const app_update::AvailableAppUpdate& update, gui::App& app) const
{
    // The view keeps the window's id and not a pointer, so an update offered after the window has
    // closed is simply not shown.
    gui::Window* window = app.window(window_id_);
    if (!window)
        return;
    kit::Notification notification;
    notification.title = "New Norla version " + update.latest_version + " available";
    notification.message = "Download the latest version.";
    // The fixed identity is what the calls that close the notification name it by.
    notification.identity = std::string(app_update::kUpdateNotificationId);
    notification.autohide = false;
    // Called when the notification is drawn, after this function has returned. It therefore holds
    // the weak reference by value and not `this`.
    notification.content = [view = self_](gui::Window& window, gui::App&) -> gui::AnyElement {
        auto changelog = kit::button("workspace-update-changelog")
                             .label("Changelog")
                             .ghost()
                             .small()
                             .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                 app.open_url(std::string(app_update::kChangelogUrl));
                             });
        auto download
            = kit::button("workspace-update-download")
                  .icon("icons/download.svg")
                  .label("Download")
                  .primary()
                  .small()
                  .on_click([view, window_id = window.id()](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                      (void)view.update(app, [](WorkspaceView& v, auto& cx) { v.trigger_update_download(cx); });
                      close_update_notification_on_next_frame(window_id, app);
                  });
        return gui::h_flex()
            .gap(gui::rems(0.5f))
            .pt(gui::rems(0.75f))
            .child(std::move(changelog))
            .child(std::move(download));
    };
    kit::push_notification(*window, app, std::move(notification));
}

// ---- appearance and focus ----

void WorkspaceView::appearance_changed(gui::Window& window, gui::Context<WorkspaceView>& cx)
{
    // The system's light or dark setting is passed to the settings page whichever route is shown,
    // as that page is the one that follows it.
    page<settings_page::SettingsPage>(WorkspaceRoute::Settings, cx)
        .update(cx, [&](settings_page::SettingsPage& page, auto& page_cx) {
            page.follow_appearance(window.appearance(), page_cx);
        });
}

gui::FocusHandle WorkspaceView::focus_handle(gui::App& app) const
{
    // Asking for the focus of a route whose page does not exist yet makes that page.
    return page_of(current_workspace_route(app), app).focus_handle(app);
}

// ---- refresh ----

bool refresh_in_progress_for_workspace_page(WorkspaceRoute route, gui::App& app)
{
    const auto& refresh = workspace_page_entry(route).refresh;
    return refresh && refresh->is_refreshing(app);
}

void refresh_current_workspace_page(gui::App& app)
{
    const auto& refresh = workspace_page_entry(current_workspace_route(app)).refresh;
    // A request made during a running refresh is dropped and not queued, and pages without a
    // refresh ignore it.
    if (refresh && !refresh->is_refreshing(app))
        refresh->refresh(app);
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

// A path that matches no declared route leaves the area below the bar empty.
gui::AnyElement WorkspaceView::render_route(const ParsedRoute& route, gui::App& app)
{
    // A declared route always shows the page the path names.
    return route.route ? page_of(route.page, app).render() : gui::empty();
}

void WorkspaceView::note_route(
    gui::Window& window, const std::string& path, WorkspaceRoute route, gui::Context<WorkspaceView>& cx)
{
    // Must come before the focus call at the end, because focus_handle looks up the page of the
    // current route and would otherwise pick the one being left.
    set_workspace_route(cx, route);
    sentry_context::sync_workspace_route(path, route);
    // Render calls this each time, so the steps below are kept for a real change of route. Without
    // this return every redraw would pull the focus back to the page.
    if (route == last_route_)
        return;
    // Takes the old route and stores the new one in a single step. Going from Git to About gives
    // Git as the previous route, so the Git context is cleared below.
    std::optional<WorkspaceRoute> previous = std::exchange(last_route_, route);
    sentry_context::sync_workspace_page(previous, route);
    if (previous == WorkspaceRoute::GithubPr)
        sentry_context::clear_github_pr_context();
    else if (previous == WorkspaceRoute::Git)
        sentry_context::clear_git_context();
    window.focus(focus_handle(cx));
}

// Render builds a new root element each time, so the listeners are added each time too. They
// capture nothing and read the route and the sign-in state when an action arrives.
void WorkspaceView::add_workspace_listeners(gui::Div& root)
{
    root.on_action<OpenGitPage>([](const OpenGitPage&, gui::Window&, gui::App& app) {
        NavigationHistory::navigate(app, route_path(RouteId::Git));
    });
    root.on_action<OpenGithubPage>([](const OpenGithubPage&, gui::Window&, gui::App& app) {
        if (signed_in(app))
            GithubPageHandle::refresh(app);
        NavigationHistory::navigate(app, route_path(RouteId::Github));
    });
    root.on_action<NavigateBack>(
        [](const NavigateBack&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); });
    root.on_action<RefreshCurrentPage>(
        [](const RefreshCurrentPage&, gui::Window&, gui::App& app) { refresh_current_workspace_page(app); });
    root.on_action<OpenGitConfigPage>([](const OpenGitConfigPage&, gui::Window&, gui::App& app) {
        NavigationHistory::navigate(app, route_path(RouteId::GitConfig));
    });
    root.on_action<OpenSettingsPage>([](const OpenSettingsPage&, gui::Window&, gui::App& app) {
        NavigationHistory::navigate(app, route_path(RouteId::Settings));
    });
    root.on_action<OpenAboutPage>([](const OpenAboutPage&, gui::Window&, gui::App& app) {
        NavigationHistory::navigate(app, route_path(RouteId::About));
    });
    // Pages that handle these themselves never let them reach the root; the others get the
    // palettes with the global commands and whatever they registered.
    root.on_action<ShowCommandPalette>([](const ShowCommandPalette&, gui::Window& window, gui::App& app) {
        // The path is parsed when the action arrives, so the palette opens for the page that is
        // current then.
        WorkspaceRoute route = parse_route(Router::pathname(app)).page;
        palette::open_page_command_palette(workspace_page_entry(route).palette_kind, signed_in(app), window, app);
    });
    root.on_action<ShowFileSearch>([](const ShowFileSearch&, gui::Window& window, gui::App& app) {
        ParsedRoute route = parse_route(Router::pathname(app));
        // The shortcut can be pressed on any page, also where the bar shows no file search button,
        // so the same condition is tested again.
        if (is_file_search_path(route))
            palette::open_page_file_search(workspace_page_entry(route.page).palette_kind, window, app);
    });
}

gui::AnyElement WorkspaceView::render(gui::Window& window, gui::Context<WorkspaceView>& cx)
{
    // Handled before the path is read, so that a change of route it makes can be drawn in this
    // same pass.
    if (auto chosen = status_bar::take_pending_notification())
        open_notification(*chosen, cx);
    // Until the sign-in state is known, no route is recorded, no page gets the focus and the first
    // update check is not started.
    if (std::holds_alternative<AuthUnknown>(AuthStateStore::get(cx)))
        return render_loading_screen(cx);

    std::string path = Router::pathname(cx);
    ParsedRoute parsed = parse_route(path);
    // Comes before the content is built, because the focus target given to it below is looked up
    // from the recorded route.
    note_route(window, path, parsed.page, cx);
    if (!startup_update_check_started_) {
        // On a later turn, once this first frame of the workspace is on screen: the check
        // loads the HTTP library and its TLS stack, which the frame does not need.
        startup_update_check_started_ = true;
        // The empty job has no work of its own; it only moves the check to a later turn. The flag
        // set before it keeps later renders from starting the check again.
        startup_update_check_ = gui::spawn_foreground([] {}).then(
            cx.weak_entity(), [](WorkspaceView& view, gui::Context<WorkspaceView>& cx) { view.check_for_updates(cx); });
    }

    auto root = gui::v_flex()
                    .id("workspace-root")
                    .size_full()
                    .key_context(shortcuts::current_key_context_for_route(parsed, cx));
    add_workspace_listeners(root);
    // The bar goes in first and keeps a fixed height; the content below it takes the rest of the
    // column.
    root.child(render_global_bar(window, parsed, cx));
    // A press anywhere on the page gives it the keyboard, unless what was pressed takes it
    // (an input, the terminal, a list): the keys meant for the page went to the terminal.
    root.child(gui::div()
                   .id("workspace-content")
                   .flex_1()
                   .w_full()
                   .min_h(gui::px(0))
                   .overflow_hidden()
                   .focus_on_press(focus_handle(cx))
                   .child(render_route(parsed, cx)));
    return root;
}

} // namespace workspace
