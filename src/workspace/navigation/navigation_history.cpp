/*
 * Moves the router between paths and keeps a stack of the paths left behind. Forward and backward
 * moves both end in set_pathname, after the same account check against the current sign-in state.
 */
#include "workspace/navigation/navigation_history.h"

#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace {
namespace {

// A missing store and any state other than AuthAuthenticated both count as signed out.
bool signed_in(gui::App& app)
{
    return app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

} // namespace

void NavigationHistory::install(gui::App& app)
{
    app.set_global(NavigationHistory {});
}

NavigationHistory& NavigationHistory::ensure(gui::App& app)
{
    if (!app.has_global<NavigationHistory>())
        install(app);
    return app.global<NavigationHistory>();
}

void NavigationHistory::set_pathname(gui::App& app, std::string_view path)
{
    Router::replace_pathname(app, std::string(path));
    app.refresh_windows();
}

void NavigationHistory::navigate(gui::App& app, std::string_view path)
{
    std::string current = Router::pathname(app);
    if (current == path)
        return;
    if (is_github_protected_path(path) && !signed_in(app)) {
        std::string github = route_path(RouteId::Github);
        // From "/git", a signed-out move to "/github/octo/app" pushes "/git" and shows "/github";
        // a second such move pushes nothing, as "/github" is already shown.
        if (current != github)
            ensure(app).entries_.push_back(std::move(current));
        set_pathname(app, github);
        return;
    }
    ensure(app).entries_.push_back(std::move(current));
    set_pathname(app, path);
}

void NavigationHistory::navigate_back(gui::App& app)
{
    auto& entries = ensure(app).entries_;
    std::string destination = route_path(RouteId::Git);
    if (!entries.empty()) {
        // The entry is consumed even when the check below redirects, so repeated back moves cannot
        // get stuck on a protected path.
        destination = std::move(entries.back());
        entries.pop_back();
    }
    if (is_github_protected_path(destination) && !signed_in(app))
        destination = route_path(RouteId::Github);
    set_pathname(app, destination);
}

std::vector<std::string> NavigationHistory::entries(gui::App& app)
{
    // Reads without ensure, so asking for the entries does not install a history.
    auto* history = app.try_global<NavigationHistory>();
    return history ? history->entries_ : std::vector<std::string> {};
}

} // namespace workspace
