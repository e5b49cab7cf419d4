// The global bar: the strip at the top of the workspace that switches between the Git and
// GitHub sides, refreshes the page, offers an available update, opens the file search and
// the command palette, starts the sign-in and carries the user menu.

#include "workspace/view/workspace_view.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/tabs.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "ui/user_menu.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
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
constexpr float kLeadingPadding = 12;
#endif

// The default serves the Git page and also the pages without a refresh button, for which
// render_global_bar does not ask for a tooltip.
std::string_view refresh_tooltip(WorkspaceRoute route)
{
    switch (route) {
    case WorkspaceRoute::GithubHome:
        return "Refresh GitHub";
    case WorkspaceRoute::GithubRepo:
        return "Refresh Repo";
    case WorkspaceRoute::GithubPr:
        return "Refresh PR";
    default:
        return "Refresh Git";
    }
}

// Keep this in step with refresh_tooltip: a route added here without a case there would get a
// button labelled "Refresh Git".
bool has_refresh_button(WorkspaceRoute route)
{
    return route == WorkspaceRoute::Git || route == WorkspaceRoute::GithubHome || route == WorkspaceRoute::GithubRepo
        || route == WorkspaceRoute::GithubPr;
}

// The numbers are the positions in which render_global_bar adds its tabs, Git first and GitHub
// second, so reordering the tabs means changing them here and in the click handler. The remaining
// pages belong to neither side and leave both tabs unselected.
std::optional<std::size_t> selected_tab(WorkspaceRoute route)
{
    switch (route) {
    case WorkspaceRoute::Git:
        return 0;
    case WorkspaceRoute::GithubHome:
    case WorkspaceRoute::GithubRepo:
    case WorkspaceRoute::GithubPr:
        return 1;
    default:
        return std::nullopt;
    }
}

// Asks the GitHub page to refresh before moving to it, but only when signed in; the navigation
// happens either way.
void open_github_home(gui::App& app)
{
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app)))
        GithubPageHandle::refresh(app);
    NavigationHistory::navigate(app, "/github");
}

} // namespace

// Takes the parsed route rather than its page, because outside the Git route the answer hangs on
// two flags that WorkspaceRoute does not carry.
bool is_file_search_path(const ParsedRoute& route)
{
    return route.route == RouteId::Git || route.repository_code || route.pull_request_changes;
}

// Builds the bar from the current route and stores as two groups, left and right, which the outer
// row pushes apart. The click handlers capture nothing: they use the window or app handed to them
// when the click comes, so none of them depends on locals of this call.
gui::AnyElement WorkspaceView::render_global_bar(
    gui::Window& window, const ParsedRoute& parsed, gui::Context<WorkspaceView>& cx)
{
    WorkspaceRoute route = parsed.page;
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const auto& colors = theme.colors;
    AuthState auth = AuthStateStore::get(app);
    // Shortcuts are looked up in the key context of the current page, so the keystroke shown on a
    // button is the one resolved for that page.
    std::string_view page_context = shortcuts::key_context_for_route(parsed);
    // Captures by reference, which holds because it is only called while the bar is being built;
    // it must not be stored in a handler.
    auto key_of = [&](shortcuts::ShortcutId id) {
        return shortcuts::resolved_shortcut_keystroke_in(app, window, id, page_context);
    };
    bool authenticated = std::holds_alternative<AuthAuthenticated>(auth);
    std::size_t unread = NotificationCountStore::get(app);

    auto left = gui::h_flex().gap(gui::rems(0.75f));
    if (app_profile::current() == app_profile::AppProfile::Dev)
        left.child(kit::text_badge("DEV"));

    auto github_label = gui::h_flex().gap(gui::rems(0.5f)).child("GitHub");
    // A count of zero draws nothing, and a count left in the store is not shown without a
    // signed-in user.
    if (authenticated && unread > 0) {
        // Dark themes get a fixed lighter red, while the others use the theme's own danger colour.
        gui::Hsla red = theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : colors.danger;
        github_label.child(gui::div().id("workspace-github-unread").text_color(red).child(std::to_string(unread)));
    }
    left.child(kit::tab_bar("workspace-primary-navigation")
                   .tab("Git")
                   .tab_element(std::move(github_label))
                   .selected(selected_tab(route))
                   .on_click([](std::size_t index, gui::Window&, gui::App& app) {
                       // Index 0 is the Git tab. The GitHub tab leads to the GitHub home even from
                       // a repository or pull request, as those pages share its selection.
                       if (index == 0)
                           NavigationHistory::navigate(app, "/git");
                       else
                           open_github_home(app);
                   }));

    if (has_refresh_button(route)) {
        // Read once, so the loading mark and the disabled state agree: while the page refreshes,
        // the button shows it and takes no further click.
        bool busy = refresh_in_progress_for_workspace_page(route, app);
        left.child(kit::button("workspace-global-refresh")
                       .icon("icons/refresh-ccw.svg")
                       .ghost()
                       .small()
                       .tooltip(std::string(refresh_tooltip(route)))
                       .key_binding(key_of(shortcuts::ShortcutId::RefreshCurrentPage))
                       .loading(busy)
                       .disabled(busy)
                       .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App&) {
                           // Raises an action on the window instead of calling a page handle, so
                           // the bar need not know which page will answer.
                           window.dispatch_action(RefreshCurrentPage {});
                       }));
    }

    auto right = gui::h_flex().gap(gui::rems(0.5f));
    if (app_update::AppUpdateStore::try_available_update(app)) {
        auto state = app_update::AppUpdateStore::try_state(app);
        using Phase = app_update::AppUpdateState::Phase;
        // An update may be offered while no state is present. The phase then counts as Idle, which
        // gives the label "New version available".
        Phase phase = state ? state->phase : Phase::Idle;
        std::string label = phase == Phase::ReadyToInstall ? "Restart to update"
            : phase == Phase::Downloading                  ? "Downloading..."
                                                           : "New version available";
        right.child(kit::button("workspace-global-update-download")
                        .icon("icons/download.svg")
                        .label(std::move(label))
                        .small()
                        .loading(phase == Phase::Downloading));
    }
    if (is_file_search_path(parsed))
        right.child(kit::button("workspace-global-file-search")
                        .label("File search")
                        .key_binding(key_of(shortcuts::ShortcutId::ShowFileSearch))
                        .ghost()
                        .small()
                        .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App&) {
                            window.dispatch_action(ShowFileSearch {});
                        }));
    right.child(kit::button("workspace-global-command-palette")
                    .label("Command palette")
                    .key_binding(key_of(shortcuts::ShortcutId::ShowCommandPalette))
                    .ghost()
                    .small()
                    .on_click([](const gui::ClickEvent&, gui::Window& window, gui::App&) {
                        window.dispatch_action(ShowCommandPalette {});
                    }));
    // Tests for the signed-out state itself rather than for "not authenticated", so a state that
    // is neither signed in nor signed out would show no button.
    if (std::holds_alternative<AuthUnauthenticated>(auth))
        right.child(kit::button("workspace-global-sign-in")
                        .icon("icons/github.svg")
                        .label("Sign in with GitHub")
                        .small()
                        .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                            AuthCallbackTarget::start_sign_in(app);
                        }));
    // Added last, so the user menu stands at the right end whichever of the optional buttons are
    // present.
    right.child(render_user_menu(route, app));

    // The fixed height goes with flex_none, which keeps the bar from shrinking when the content
    // below needs room. The left padding is the platform's own value, so that the first tab clears
    // any window buttons.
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
        .child(std::move(left))
        .child(std::move(right));
}

// Fills the menu's configuration from the route and the sign-in state. The navigation entries are
// set in every case; the user, the unread count and the sign-out action are set only when someone
// is signed in, and otherwise keep their defaults.
gui::AnyElement WorkspaceView::render_user_menu(WorkspaceRoute route, gui::App& app)
{
    using namespace ui::user_menu;
    // The path is copied into the action, since the action runs after this function has returned.
    auto go_to = [](std::string path) {
        return make_action([path](gui::Window&, gui::App& app) { NavigationHistory::navigate(app, path); });
    };
    UserMenuConfig config;
    config.id = "workspace-auth-menu";
    config.on_git_config = go_to("/git-config");
    config.on_settings = go_to("/settings");
    config.on_about = go_to("/about");
    // The GitHub home and repository pages share one menu entry, while a pull request has its own.
    // There is no default, so a route without a case would leave current_page as the configuration
    // initialises it.
    switch (route) {
    case WorkspaceRoute::Git:
        config.current_page = UserMenuPage::Git;
        break;
    case WorkspaceRoute::GithubHome:
    case WorkspaceRoute::GithubRepo:
        config.current_page = UserMenuPage::Github;
        break;
    case WorkspaceRoute::GithubPr:
        config.current_page = UserMenuPage::PullRequest;
        break;
    case WorkspaceRoute::GitConfig:
        config.current_page = UserMenuPage::GitConfig;
        break;
    case WorkspaceRoute::Settings:
        config.current_page = UserMenuPage::Settings;
        break;
    case WorkspaceRoute::About:
        config.current_page = UserMenuPage::About;
        break;
    }
    // A local copy, so the pointer and the user reference taken from it below stay valid until the
    // menu is built.
    AuthState auth = AuthStateStore::get(app);
    if (const auto* signed_in = std::get_if<AuthAuthenticated>(&auth)) {
        const User& user = signed_in->user;
        // A name that is empty or only whitespace is replaced by the email address; any other name
        // is used untrimmed.
        std::string name = trim_unicode_whitespace(user.name).empty() ? user.email : user.name;
        config.state = UserMenuSignedIn { UserMenuUser { name, user.email, user.image } };
        config.unread_notifications = NotificationCountStore::get(app);
        // The count and the dock badge are kept apart from the sign-in state, so both are set to
        // zero here; otherwise the former user's number would linger. The windows are refreshed
        // last, so they redraw from the new state.
        config.on_sign_out = make_action([](gui::Window&, gui::App& app) {
            AuthCallbackTarget::sign_out(app);
            NotificationCountStore::set(app, 0);
            dock_badge::set_dock_badge(0);
            app.refresh_windows();
        });
    }
    return user_menu(std::move(config));
}

} // namespace workspace
