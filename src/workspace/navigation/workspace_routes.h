#pragma once

// Which page a router path shows. `WorkspaceRoute` itself is also a process-wide global:
// the page of the last completed workspace render.

#include <string_view>

#include "gui/app.h"
#include "workspace/core/workspace_route.h"

namespace workspace {

// "/github/{owner}/{repo}…" with five or more segments whose fourth is "pull" is a pull
// request, three or more segments a repository; otherwise "/github", "/git-config",
// "/settings" and "/about" name their pages exactly (case-sensitive) and every other
// path, "/" included, is the Git page.
[[nodiscard]] WorkspaceRoute route_for_path(std::string_view path);

// The global's value; the Git page when it was never set.
[[nodiscard]] WorkspaceRoute current_workspace_route(gui::App& app);
void set_workspace_route(gui::App& app, WorkspaceRoute route);

// Whether the path begins with "/github/": such pages need a signed-in user.
[[nodiscard]] bool is_github_protected_path(std::string_view path);

} // namespace workspace
