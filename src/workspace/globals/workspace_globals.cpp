/*
 * Puts the router, stores, settings, key bindings and sign-in service into the app as globals, in
 * an order where later steps can rely on earlier ones. The stored settings and shortcut overrides
 * are loaded here and published before anything that applies them.
 */
#include "workspace/globals/workspace_globals.h"

#include "terminal/terminal_view.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/sign_in/sign_in.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace {

void install_workspace_globals(gui::App& app, ApplyAppSettings apply_settings)
{
    Router::init(app);
    NavigationHistory::install(app);
    // Sets the path directly instead of navigating, so the start page leaves no entry in the
    // history. The router has to be initialised before this.
    NavigationHistory::set_pathname(app, route_path(RouteId::Git));
    set_workspace_route(app, WorkspaceRoute::Git);
    app.set_global(WorkspaceApi { api::ApiClient::create() });
    AuthStateStore::install(app);
    ActiveLocalRepoStore::install(app, std::nullopt);
    app_update::AppUpdateStore::install(app);
    NotificationCountStore::install(app, 0);

    config::AppSettings settings = config::ConfigStore::load_app_settings();
    app.set_global(settings);
    // The overrides must be in place before install_app_key_bindings below, which builds the
    // bindings with them.
    shortcuts::ShortcutOverrides::set(app, config::ConfigStore::load_shortcut_overrides());
    // The callback may be null; the settings are then only published as a global.
    if (apply_settings)
        apply_settings(app, settings);
    shortcuts::install_app_key_bindings(app);
    // In the terminal, Ctrl+letter keys are the shell's; only the terminal's toggle is not.
    app.set_global(terminal::terminal_view::ActionsKeptFromShell { { std::string(ToggleTerminalSidebar::kName) } });
    // Last: it signs in with the backend client and the stores above.
    sign_in::SignIn::install(app);
}

} // namespace workspace
