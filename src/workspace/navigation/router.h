#pragma once

// The in-app router: the current location path, a process-wide global, and a matcher
// for route patterns declared under the base path "/" ("github/{owner}/{repo}").
// Only `NavigationHistory` changes the path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"

namespace workspace {

class Router {
public:
    // Installs the router with the path "/".
    static void init(gui::App& app);
    // The current path; "/" when the router was never initialised.
    [[nodiscard]] static std::string pathname(gui::App& app);
    // Replaces the path; callers refresh the windows.
    static void replace_pathname(gui::App& app, std::string path);

private:
    std::string pathname_ = "/";
};

// Whether `path` matches `pattern`, a route below "/": literal segments compare exactly,
// "{name}" segments take any one non-empty segment, and the segment counts must agree.
[[nodiscard]] bool route_matches(std::string_view pattern, std::string_view path);

// The index of the first pattern that `path` matches, none when no route does.
[[nodiscard]] std::optional<std::size_t> match_route(
    const std::vector<std::string_view>& patterns, std::string_view path);

} // namespace workspace
