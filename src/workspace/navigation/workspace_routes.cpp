#include "workspace/navigation/workspace_routes.h"

#include <vector>

namespace workspace {

WorkspaceRoute route_for_path(std::string_view path)
{
    if (path.starts_with("/github/")) {
        std::string_view rest = path;
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        std::vector<std::string_view> segments;
        while (true) {
            auto slash = rest.find('/');
            segments.push_back(rest.substr(0, slash));
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        if (segments.size() >= 5 && segments[3] == "pull")
            return WorkspaceRoute::GithubPr;
        if (segments.size() >= 3)
            return WorkspaceRoute::GithubRepo;
    }
    if (path == "/github")
        return WorkspaceRoute::GithubHome;
    if (path == "/git-config")
        return WorkspaceRoute::GitConfig;
    if (path == "/settings")
        return WorkspaceRoute::Settings;
    if (path == "/about")
        return WorkspaceRoute::About;
    return WorkspaceRoute::Git;
}

WorkspaceRoute current_workspace_route(gui::App& app)
{
    auto* route = app.try_global<WorkspaceRoute>();
    return route ? *route : WorkspaceRoute::Git;
}

void set_workspace_route(gui::App& app, WorkspaceRoute route)
{
    // Written on every workspace render: change it in place rather than notify observers.
    if (auto* current = app.try_global<WorkspaceRoute>())
        *current = route;
    else
        app.set_global(route);
}

bool is_github_protected_path(std::string_view path)
{
    return path.starts_with("/github/");
}

} // namespace workspace
