#include "workspace/navigation/router.h"

namespace workspace {
namespace {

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

} // namespace

void Router::init(gui::App& app)
{
    app.set_global(Router {});
}

std::string Router::pathname(gui::App& app)
{
    auto* router = app.try_global<Router>();
    return router ? router->pathname_ : std::string("/");
}

void Router::replace_pathname(gui::App& app, std::string path)
{
    if (!app.has_global<Router>())
        init(app);
    app.global<Router>().pathname_ = std::move(path);
}

bool route_matches(std::string_view pattern, std::string_view path)
{
    if (!path.starts_with('/'))
        return false;
    path.remove_prefix(1);
    auto wanted = split_segments(pattern);
    auto given = split_segments(path);
    if (wanted.size() != given.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        bool parameter = wanted[i].starts_with('{') && wanted[i].ends_with('}');
        if (parameter ? given[i].empty() : wanted[i] != given[i])
            return false;
    }
    return true;
}

std::optional<std::size_t> match_route(const std::vector<std::string_view>& patterns, std::string_view path)
{
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (route_matches(patterns[i], path))
            return i;
    return std::nullopt;
}

} // namespace workspace
