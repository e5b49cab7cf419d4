#pragma once

// The workspace's routes, declared once under the base path "/". A router path is read
// once into what its readers need (the page it names, the declared route it matches with
// its named segments, whether it points at a repository's code or a pull request's
// changes) and every path is built from the same declarations: nobody else splits or
// joins a path. `WorkspaceRoute` itself is also a process-wide global: the page of the
// last completed workspace render.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "workspace/core/workspace_route.h"

namespace workspace {

// The declared routes.
enum class RouteId : std::uint8_t {
    Git,
    Github,
    GithubRepo,
    GithubRepoTab,
    GithubPr,
    GithubPrTab,
    GitConfig,
    Settings,
    About
};

struct RouteDeclaration {
    RouteId id;
    // Below "/": literal segments, and "{name}" segments that take any one non-empty segment.
    std::string_view pattern;
    // The page whose entity the route shows.
    WorkspaceRoute page;
};

// In the order they are tried: the first match wins.
inline constexpr std::array<RouteDeclaration, 9> kRouteTable { {
    { RouteId::Git, "git", WorkspaceRoute::Git },
    { RouteId::Github, "github", WorkspaceRoute::GithubHome },
    { RouteId::GithubRepo, "github/{owner}/{repo}", WorkspaceRoute::GithubRepo },
    { RouteId::GithubRepoTab, "github/{owner}/{repo}/{tab}", WorkspaceRoute::GithubRepo },
    { RouteId::GithubPr, "github/{owner}/{repo}/pull/{number}", WorkspaceRoute::GithubPr },
    { RouteId::GithubPrTab, "github/{owner}/{repo}/pull/{number}/{tab}", WorkspaceRoute::GithubPr },
    { RouteId::GitConfig, "git-config", WorkspaceRoute::GitConfig },
    { RouteId::Settings, "settings", WorkspaceRoute::Settings },
    { RouteId::About, "about", WorkspaceRoute::About },
} };

// The values of a declared route's "{owner}", "{repo}", "{number}" and "{tab}" segments,
// as they were before encoding.
struct RouteSegments {
    std::string owner;
    std::string repo;
    // None when the segment is not a decimal number that fits.
    std::optional<std::uint64_t> number;
    std::string tab;

    bool operator==(const RouteSegments&) const = default;
};

// A router path, read once.
struct ParsedRoute {
    // Paths below "/github/" with three or more segments name the pull-request page when
    // the fourth segment is "pull" and there are five or more, else the repository page;
    // "/github", "/git-config", "/settings" and "/about" name their pages exactly
    // (case-sensitive); every other path, "/" included, names the Git page. Empty segments
    // count, so a path can name a page that no declared route shows.
    WorkspaceRoute page = WorkspaceRoute::Git;
    // The first declared route that matches the whole path; none leaves the content empty.
    std::optional<RouteId> route;
    // The named segments of `route`, percent-decoded; empty without a route.
    RouteSegments segments;
    // A repository page whose fourth segment is "code", with no segment "pull".
    bool repository_code = false;
    // A pull-request page whose sixth segment is "changes".
    bool pull_request_changes = false;

    bool operator==(const ParsedRoute&) const = default;
};

[[nodiscard]] ParsedRoute parse_route(std::string_view path);

// The path of the declared route `id` with `segments` filled in, each value
// percent-encoded as one path segment, so that any name reads back unchanged through
// `parse_route`. The route's named segments must be given (not empty).
[[nodiscard]] std::string route_path(RouteId id, const RouteSegments& segments = {});

[[nodiscard]] inline WorkspaceRoute route_for_path(std::string_view path)
{
    return parse_route(path).page;
}

// The global's value; the Git page when it was never set.
[[nodiscard]] WorkspaceRoute current_workspace_route(gui::App& app);
void set_workspace_route(gui::App& app, WorkspaceRoute route);

// Whether the path begins with "/github/": such pages need a signed-in user.
[[nodiscard]] bool is_github_protected_path(std::string_view path);

} // namespace workspace
