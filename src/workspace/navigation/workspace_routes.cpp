/*
 * Reads a path into the page, declared route and decoded segments it stands for, and builds paths
 * from the same table. Reading splits the path at slashes, tries the table's patterns in order on
 * the raw segments, and decodes values only for the route that matched. The page of a path below
 * "/github/" is worked out apart from that match, so a path can have a page and no route. Building
 * walks the route's pattern and encodes its parameters. The patterns are split once, on first use,
 * and serve both directions.
 */
#include "workspace/navigation/workspace_routes.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <vector>

#include "platform/http/path_segment.h"

namespace workspace {
namespace {

// Every "/" separates two segments, so "a//b" has an empty middle segment.
std::vector<std::string_view> split_segments(std::string_view text)
{
    std::vector<std::string_view> segments;
    while (true) {
        auto slash = text.find('/');
        // The last segment has no slash after it: `find` gives npos and `substr` takes all that is
        // left. So "" yields one empty segment, and "settings/" yields "settings" and "".
        segments.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos)
            return segments;
        text.remove_prefix(slash + 1);
    }
}

struct PatternSegment {
    // The name between the braces for a parameter.
    std::string_view text;
    bool parameter = false;
};

struct CompiledRoute {
    RouteId id;
    // The views point into the string literals of `kRouteTable`, which live as long as the
    // program.
    std::vector<PatternSegment> segments;
};

const std::vector<CompiledRoute>& compiled_routes()
{
    // Built on the first call and read-only afterwards, so callers may keep pointers and
    // references to its entries.
    static const std::vector<CompiledRoute> routes = [] {
        std::vector<CompiledRoute> compiled;
        for (const auto& declaration : kRouteTable) {
            CompiledRoute route { declaration.id, {} };
            for (auto segment : split_segments(declaration.pattern))
                if (segment.starts_with('{') && segment.ends_with('}'))
                    route.segments.push_back({ segment.substr(1, segment.size() - 2), true });
                else
                    route.segments.push_back({ segment, false });
            compiled.push_back(std::move(route));
        }
        return compiled;
    }();
    return routes;
}

bool matches(const CompiledRoute& route, const std::vector<std::string_view>& segments)
{
    // The counts must be equal before the loop indexes both lists; `named_segments` relies on this
    // check too.
    if (route.segments.size() != segments.size())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& wanted = route.segments[i];
        if (wanted.parameter ? segments[i].empty() : wanted.text != segments[i])
            return false;
    }
    return true;
}

const CompiledRoute* match_declared_route(const std::vector<std::string_view>& segments)
{
    for (const auto& route : compiled_routes())
        if (matches(route, segments))
            return &route;
    return nullptr;
}

const CompiledRoute& compiled_route(RouteId id)
{
    const auto& routes = compiled_routes();
    auto found = std::ranges::find(routes, id, &CompiledRoute::id);
    // Cannot miss: every id is declared.
    assert(found != routes.end());
    return *found;
}

std::optional<std::uint64_t> decimal_number(std::string_view text)
{
    std::uint64_t value = 0;
    // The digit check turns down signs and spaces, and `from_chars` then fails on overflow:
    // 18446744073709551615 passes, 18446744073709551616 gives none. Leading zeros are accepted, so
    // "007" reads as 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

RouteSegments named_segments(const CompiledRoute& route, const std::vector<std::string_view>& segments)
{
    RouteSegments named;
    for (std::size_t i = 0; i < route.segments.size(); ++i) {
        const auto& pattern = route.segments[i];
        if (!pattern.parameter)
            continue;
        // Decoding comes after splitting, so an escaped slash stays inside its segment: "a%2Fb"
        // gives the one value "a/b".
        std::string value = platform::http::decode_percent_escapes(segments[i]);
        if (pattern.text == "owner")
            named.owner = std::move(value);
        else if (pattern.text == "repo")
            named.repo = std::move(value);
        else if (pattern.text == "number")
            named.number = decimal_number(value);
        else if (pattern.text == "tab")
            named.tab = std::move(value);
    }
    return named;
}

std::string segment_value(std::string_view name, const RouteSegments& segments)
{
    std::string value;
    if (name == "owner")
        value = segments.owner;
    else if (name == "repo")
        value = segments.repo;
    else if (name == "number" && segments.number)
        value = std::to_string(*segments.number);
    else if (name == "tab")
        value = segments.tab;
    // A number that was not given also arrives here as an empty value.
    assert(!value.empty());
    return platform::http::encode_path_segment(value);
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
    if (const CompiledRoute* route = match_declared_route(segments)) {
        parsed.route = route->id;
        parsed.segments = named_segments(*route, segments);
    }

    // The page goes by the raw segments and their count: "/github/octo" has only two, so it
    // matches neither branch below and stays on the Git page.
    bool below_github = segments.size() >= 3 && segments[0] == "github";
    if (below_github && segments.size() >= 5 && segments[3] == "pull") {
        parsed.page = WorkspaceRoute::GithubPr;
        parsed.pull_request_changes = segments.size() >= 6 && segments[5] == "changes";
    } else if (below_github) {
        parsed.page = WorkspaceRoute::GithubRepo;
        // The search covers the owner and repository segments too, so "/github/octo/pull/code"
        // does not count as code.
        parsed.repository_code = segments.size() >= 4 && segments[3] == "code"
            && std::ranges::find(segments, std::string_view("pull")) == segments.end();
    } else if (parsed.route) {
        // Only single literal segments match here, so the page is exactly the path's.
        parsed.page = page_of(*parsed.route);
    }
    return parsed;
}

std::string route_path(RouteId id, const RouteSegments& segments)
{
    std::string path;
    // Literals go in as they stand and parameters go in encoded: owner "octo" and repo "app" turn
    // "github/{owner}/{repo}" into "/github/octo/app".
    for (const auto& segment : compiled_route(id).segments) {
        path += '/';
        path += segment.parameter ? segment_value(segment.text, segments) : std::string(segment.text);
    }
    return path;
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
    // The closing slash leaves out "/github" itself, as well as "/githubx".
    return path.starts_with("/github/");
}

} // namespace workspace
