#include "workspace/navigation/workspace_routes.h"

#include <algorithm>
#include <vector>

namespace workspace {
namespace {

// Every "/" separates two segments, so "a//b" has an empty middle segment.
std::vector<std::string_view> split_segments(std::string_view text)
{
    std::vector<std::string_view> segments;
    while (true) {
        auto slash = text.find('/');
        segments.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos)
            return segments;
        text.remove_prefix(slash + 1);
    }
}

struct PatternSegment {
    std::string_view text;
    bool parameter = false;
};

struct CompiledRoute {
    RouteId id;
    std::vector<PatternSegment> segments;
};

const std::vector<CompiledRoute>& compiled_routes()
{
    static const std::vector<CompiledRoute> routes = [] {
        std::vector<CompiledRoute> compiled;
        for (const auto& declaration : kRouteTable) {
            CompiledRoute route { declaration.id, {} };
            for (auto segment : split_segments(declaration.pattern))
                route.segments.push_back({ segment, segment.starts_with('{') && segment.ends_with('}') });
            compiled.push_back(std::move(route));
        }
        return compiled;
    }();
    return routes;
}

bool matches(const CompiledRoute& route, const std::vector<std::string_view>& segments)
{
    if (route.segments.size() != segments.size())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& wanted = route.segments[i];
        if (wanted.parameter ? segments[i].empty() : wanted.text != segments[i])
            return false;
    }
    return true;
}

std::optional<RouteId> match_declared_route(const std::vector<std::string_view>& segments)
{
    for (const auto& route : compiled_routes())
        if (matches(route, segments))
            return route.id;
    return std::nullopt;
}

WorkspaceRoute page_of(RouteId id)
{
    auto found = std::ranges::find(kRouteTable, id, &RouteDeclaration::id);
    return found == kRouteTable.end() ? WorkspaceRoute::Git : found->page;
}

} // namespace

ParsedRoute parse_route(std::string_view path)
{
    ParsedRoute parsed;
    if (!path.starts_with('/'))
        return parsed;
    auto segments = split_segments(path.substr(1));
    parsed.route = match_declared_route(segments);

    bool below_github = segments.size() >= 3 && segments[0] == "github";
    if (below_github && segments.size() >= 5 && segments[3] == "pull") {
        parsed.page = WorkspaceRoute::GithubPr;
        parsed.pull_request_changes = segments.size() >= 6 && segments[5] == "changes";
    } else if (below_github) {
        parsed.page = WorkspaceRoute::GithubRepo;
        parsed.repository_code = segments.size() >= 4 && segments[3] == "code"
            && std::ranges::find(segments, std::string_view("pull")) == segments.end();
    } else if (parsed.route) {
        // Only single literal segments match here, so the page is exactly the path's.
        parsed.page = page_of(*parsed.route);
    }
    return parsed;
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
