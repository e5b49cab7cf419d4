#pragma once

// The process-wide state the workspace starts with, set up once before the main window's
// view is created: the router at "/git" with an empty navigation history, the current
// page, the backend client, the sign-in, active repository, update and notification
// count stores, the stored application settings (handed to `apply_settings`: theme, font
// size, indent rainbow) and shortcut overrides, and the key bindings installed again with
// those overrides, and last the sign-in service, which reads the keychain. UI thread.

#include "gui/app.h"
#include "workspace/config/app_settings.h"

namespace workspace {

// What the settings page applies of the stored settings at start; the caller passes it
// because the page sits above the services installed here.
using ApplyAppSettings = void (*)(gui::App& app, const config::AppSettings& settings);

void install_workspace_globals(gui::App& app, ApplyAppSettings apply_settings);

} // namespace workspace
