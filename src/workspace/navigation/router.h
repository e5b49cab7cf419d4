#pragma once

// The in-app router: the current location path, a process-wide global. Only
// `NavigationHistory` changes it; `parse_route` (workspace_routes.h) reads it.

#include <string>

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

} // namespace workspace
