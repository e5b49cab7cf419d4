#pragma once

// The process-wide state the workspace starts with, set up once before the main window's
// view is created: the router at "/git" with an empty navigation history, the current
// page, the backend client, the sign-in, active repository, update and notification
// count stores, the stored application settings (applied: theme, font size, indent
// rainbow) and shortcut overrides, and the key bindings installed again with those
// overrides. UI thread.

#include "gui/app.h"

namespace workspace {

void install_workspace_globals(gui::App& app);

} // namespace workspace
