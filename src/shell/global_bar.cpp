// The global bar: the strip at the top of the workspace that switches between the Git and
// GitHub sides, refreshes the page, offers an available update, opens the file search and
// the command palette, starts the sign-in and carries the user menu.

#include "shell/workspace_view.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/tabs.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "ui/user_menu.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/core/app_profile.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"

namespace workspace {
namespace {

#ifdef __APPLE__
// Room for the window buttons drawn over the content.
constexpr float kLeadingPadding = 85;
#else
// Offsets the bar's first child from the window edge; render_global_bar uses the same constant on
// each platform, so only this value differs.
constexpr float kLeadingPadding = 12;
#endif

// Turns a route into a position in the tab bar, so the numbers must follow the order in which
// primary_navigation adds its tabs: Git first as 0, GitHub second as 1. Pages that belong to
// neither side, such as Settings or About, give no value, and neither tab is marked.
std::optional<std::size_t> selected_tab(WorkspaceRoute route)
{
    switch (workspace_page_entry(route).tab) {
    case GlobalBarTab::Git:
        return 0;
    case GlobalBarTab::Github:
        return 1;
    case GlobalBarTab::None:
        break;
    }
    return std::nullopt;
}

// Runs on a click on the GitHub tab. The OpenGithubPage listener on the workspace root takes the
// same two steps, so a change to one belongs in the other as well.
void open_github_home(gui::App& app)
{
    // The page table marks the GitHub home page as made at start, so it exists before the first
    // click and can be refreshed ahead of the navigation. Without a signed-in user the click only
    // navigates.
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app)))
        GithubPageHandle::refresh(app);
    NavigationHistory::navigate(app, route_path(RouteId::Github));
}

// Below this window width the bar's buttons leave out their key badges (their tooltips
// name the keys) and the sign-in button its last words, so every entry stays in view
// down to the smallest window, the update pill included.
constexpr float kCompactBarWidth = 1040;

// Keystrokes of shortcuts as the shown page's key context resolves them.
struct KeyBadges {
    // These references are borrowed for one render pass: render_global_bar builds the struct on
    // its stack. Click handlers must not capture it and instead use the window and app they are
    // called with.
    gui::App& app;
    gui::Window& window;
    std::string_view page_context;
    bool compact = false;

    gui::Keystroke of(shortcuts::ShortcutId id) const
    {
        return shortcuts::resolved_shortcut_keystroke_in(app, window, id, page_context);
    }
    // The key badge of `id` on `button`, or in a compact bar a tooltip naming the button
    // (`name`) and its keys.
    kit::Button badge(kit::Button button, shortcuts::ShortcutId id, std::string_view name) const
    {
        gui::Keystroke keystroke = of(id);
        // A wide bar draws the keys on the button itself and leaves its tooltip as the caller set
        // it.
        if (!compact)
            return std::move(button).key_binding(std::move(keystroke));
        // The text is the name with the keys in brackets: for "File search" it is "File search (",
        // the keystroke's display label and ")".
        return std::move(button).tooltip(std::string(name) + " (" + keystroke.display_label() + ")");
    }
};

gui::AnyElement github_tab_label(gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    auto label = gui::h_flex().gap(gui::rems(0.5f)).child("GitHub");
    std::size_t unread = NotificationCountStore::get(app);
    // Both conditions count: a number still in the store is not shown to a signed-out user, and a
    // signed-in user with nothing unread sees no "0".
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app)) && unread > 0) {
        // The dark theme gets a fixed red, so changing that theme's danger colour does not affect
        // this number; the light theme does use its danger colour.
        gui::Hsla red = theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
        label.child(gui::div().id("workspace-github-unread").text_color(red).child(std::to_string(unread)));
    }
    return label;
}

// The selected tab follows from the route alone. A click only navigates, and the next render marks
// the tab of the route that was reached.
gui::AnyElement primary_navigation(WorkspaceRoute route, gui::App& app)
{
    return kit::tab_bar("workspace-primary-navigation")
        .tab("Git")
        .tab_element(github_tab_label(app))
        .selected(selected_tab(route))
        .on_click([](std::size_t index, gui::Window&, gui::App& app) {
            // Every index but 0 goes to GitHub, so a third tab would need a branch of its own here
            // and a number in selected_tab.
            if (index == 0)
                NavigationHistory::navigate(app, route_path(RouteId::Git));
            else
                open_github_home(app);
        });
}

gui::AnyElement refresh_button(WorkspaceRoute route, const PageRefresh& refresh, const KeyBadges& keys)
{
    // Read anew at each render, it drives both the loading look and the disabled state. The
    // refresh itself checks again when it is asked for, so an action sent while one is running
    // starts no second one.
    bool busy = refresh_in_progress_for_workspace_page(route, keys.app);
    return keys
        .badge(kit::button("workspace-global-refresh")
                   .icon("icons/refresh-ccw.svg")
                   .ghost()
                   .small()
                   .tooltip(std::string(refresh.tooltip)),
            shortcuts::ShortcutId::RefreshCurrentPage, refresh.tooltip)
        .loading(busy)
        .disabled(busy)
        .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App&) {
            // The button does not call the page's refresh function itself. It sends the action
            // that the workspace root listens for, which picks the page by the route current at
            // that moment.
            window.dispatch_action(RefreshCurrentPage {});
        });
}

// The "DEV" badge, the Git/GitHub tabs and the refresh button.
gui::AnyElement navigation_group(WorkspaceRoute route, const KeyBadges& keys)
{
    auto group = gui::h_flex().gap(gui::rems(0.75f));
    if (app_profile::current() == app_profile::AppProfile::Dev)
        group.child(kit::text_badge("DEV"));
    group.child(primary_navigation(route, keys.app));
    // Pages whose table entry has no refresh, such as Settings, get no button at all rather than a
    // disabled one.
    if (const auto& refresh = workspace_page_entry(route).refresh)
        group.child(refresh_button(route, *refresh, keys));
    return group;
}

std::optional<gui::AnyElement> update_button(gui::WeakEntity<WorkspaceView> view, gui::App& app)
{
    // The pill depends on an available update being in the store; the state read below only
    // chooses its wording and whether it can be clicked.
    if (!app_update::AppUpdateStore::try_available_update(app))
        return std::nullopt;
    auto state = app_update::AppUpdateStore::try_state(app);
    // A missing state counts as neither downloading nor ready, so the label falls back to "New
    // version available".
    const bool downloading = state && state->as<app_update::AppUpdateState::Downloading>();
    const bool ready = state && state->as<app_update::AppUpdateState::ReadyToInstall>();
    std::string label = ready ? "Restart to update" : downloading ? "Downloading..." : "New version available";
    // One handler serves both clickable labels, because the view decides between downloading and
    // restarting when the click arrives. The weak reference makes a click do nothing once the view
    // is gone, and disabling the button during a download keeps a second click from reaching the
    // handler.
    return kit::button("workspace-global-update-download")
        .icon("icons/download.svg")
        .label(std::move(label))
        .ghost()
        .small()
        .disabled(downloading)
        .on_click([view](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            (void)view.update(app, [](WorkspaceView& v, auto& cx) { v.global_update_download_action(cx); });
        });
}

// A ghost button that dispatches `Action` to the window, with the key badge of `id`.
template<typename Action>
gui::AnyElement action_button(std::string id, std::string label, shortcuts::ShortcutId shortcut, const KeyBadges& keys)
{
    // The label is copied into the button, not moved like the id, because it is needed again as
    // the name in the compact bar's tooltip.
    return keys.badge(kit::button(std::move(id)).label(label).ghost().small(), shortcut, label)
        .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App&) { window.dispatch_action(Action {}); });
}

gui::AnyElement sign_in_button(bool compact)
{
    // The tooltip keeps the full wording at either width, so the shortened label loses nothing.
    return kit::button("workspace-global-sign-in")
        .icon("icons/github.svg")
        .label(compact ? "Sign in" : "Sign in with GitHub")
        .tooltip("Sign in with GitHub")
        .small()
        .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            auth_callback::AuthCallbackTarget::start_sign_in(app);
        });
}

// The name shown is the account's name unless it is blank, then its e-mail address.
ui::user_menu::UserMenuUser menu_user(const User& user)
{
    // Trimming only decides which text is used; the name is passed on as it was stored. A name of
    // two spaces gives the e-mail address, while " dev " stays " dev " with its spaces.
    std::string name = trim_unicode_whitespace(user.name).empty() ? user.email : user.name;
    return { name, user.email, user.image };
}

} // namespace

// Decides both whether the file search button is drawn and whether the ShowFileSearch listener
// acts, so the button and the shortcut agree on where a search is possible.
bool is_file_search_path(const ParsedRoute& route)
{
    return route.route == RouteId::Git || route.repository_code || route.pull_request_changes;
}

gui::AnyElement WorkspaceView::render_global_bar(
    gui::Window& window, const ParsedRoute& parsed, gui::Context<WorkspaceView>& cx)
{
    gui::App& app = cx;
    // The width is compared at each render: at 1039 the bar is compact, at 1040 it shows the full
    // labels and key badges.
    KeyBadges keys { app, window, shortcuts::key_context_for_route(parsed),
        window.viewport_size().width < kCompactBarWidth };

    auto actions = gui::h_flex().gap(gui::rems(0.5f));
    if (auto update = update_button(cx.weak_entity(), cx))
        actions.child(std::move(*update));
    if (is_file_search_path(parsed))
        actions.child(action_button<ShowFileSearch>(
            "workspace-global-file-search", "File search", shortcuts::ShortcutId::ShowFileSearch, keys));
    actions.child(action_button<ShowCommandPalette>(
        "workspace-global-command-palette", "Command palette", shortcuts::ShortcutId::ShowCommandPalette, keys));
    // Tests for the signed-out state, not for "not signed in": while the state is still unknown
    // the user is not offered a sign-in.
    if (std::holds_alternative<AuthUnauthenticated>(AuthStateStore::get(app)))
        actions.child(sign_in_button(keys.compact));
    actions.child(render_user_menu(parsed.page, app));

    const auto& colors = kit::Theme::of(app).colors;
    return gui::h_flex()
        .id("workspace-global-bar")
        .w_full()
        .h(gui::px(36))
        .flex_none()
        .justify_between()
        .bg(colors.sidebar)
        .border_b()
        .border_color(colors.border)
        .pl(gui::px(kLeadingPadding))
        .pr(gui::rems(0.75f))
        .child(navigation_group(parsed.page, keys))
        .child(std::move(actions));
}

gui::AnyElement WorkspaceView::render_user_menu(WorkspaceRoute route, gui::App& app)
{
    using namespace ui::user_menu;
    // Captures the route id by value, because the menu calls the action after this function has
    // returned. The parameter hides the outer `route`, which is the page being shown.
    auto go_to = [](RouteId route) {
        return make_action(
            [route](gui::Window&, gui::App& app) { NavigationHistory::navigate(app, route_path(route)); });
    };
    UserMenuConfig config;
    config.id = "workspace-auth-menu";
    config.on_git_config = go_to(RouteId::GitConfig);
    config.on_settings = go_to(RouteId::Settings);
    config.on_about = go_to(RouteId::About);
    config.current_page = workspace_page_entry(route).user_menu_page;
    // Held as a local copy, so the pointer taken from it below stays valid until the function
    // ends.
    AuthState auth = AuthStateStore::get(app);
    if (const auto* signed_in = std::get_if<AuthAuthenticated>(&auth)) {
        config.state = UserMenuSignedIn { menu_user(signed_in->user) };
        config.unread_notifications = NotificationCountStore::get(app);
        config.on_sign_out = make_action([](gui::Window&, gui::App& app) {
            auth_callback::AuthCallbackTarget::sign_out(app);
            // Polling skips its fetch while signed out and so would not reset the count. The store
            // and the dock badge are therefore cleared here, and the windows are redrawn because
            // the workspace view does not observe the count store.
            NotificationCountStore::set(app, 0);
            dock_badge::set_dock_badge(0);
            app.refresh_windows();
        });
    }
    return user_menu(std::move(config));
}

} // namespace workspace
