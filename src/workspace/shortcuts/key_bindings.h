#pragma once

// Installing the application's key bindings and finding the keystroke of a shortcut.
//
// The framework's keymap can only grow. Each installation therefore adds the 23
// customizable bindings again, tagged with a new generation number, and the workspace
// root's key context names the newest generation, so bindings of earlier installations
// stay in the keymap but never match. UI thread only.

#include "workspace/core/shortcut_id.h"
#include "workspace/shortcuts/shortcut_definitions.h"

#include "workspace/navigation/workspace_routes.h"

#include "gui/app.h"
#include "gui/keystroke.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gui {
class Window;
}

namespace workspace::shortcuts {

// The user's overrides, a framework global; replaced whole whenever one changes.
struct ShortcutOverrides {
    ShortcutOverrideMap overrides;

    // A copy of the global map; empty when the global was never set.
    static ShortcutOverrideMap get(gui::App& app);
    // Replaces the global map.
    static void set(gui::App& app, ShortcutOverrideMap overrides);
    static void remove(ShortcutOverrideMap& overrides, ShortcutId id) { overrides.erase(id); }
};

// The generation of the newest installation, a framework global; absent counts as
// generation 0 with the reserved bindings not yet installed.
struct ShortcutGeneration {
    std::uint32_t value = 0;
    bool reserved_installed = false;
};

// The current generation (0 before the first installation).
std::uint32_t current_shortcut_generation(gui::App& app);

// Adds the reserved bindings (first call only) and the 23 customizable bindings with the
// current overrides at the next generation, which stays at the largest 32-bit value once
// there.
void install_app_key_bindings(gui::App& app);

// The override of `id` when `overrides` holds one, else its default as bound on this
// desktop.
std::string effective_shortcut_keystroke_text(ShortcutId id, const ShortcutOverrideMap& overrides);

// The page key-context text of a route path ("/github/o/r/pull/1/changes" gives
// "Workspace WorkspaceGithubPr WorkspaceGithubPrChanges").
std::string_view key_context_for_route(const ParsedRoute& route);
std::string_view key_context_for_pathname(std::string_view path);
// The page context plus the current generation, as the workspace root carries it:
// "Workspace WorkspaceGithubPr workspace_shortcuts_generation=2".
std::string current_key_context_for_route(const ParsedRoute& route, gui::App& app);
std::string current_key_context_for_pathname(std::string_view path, gui::App& app);

// The keystroke that currently triggers `id` in `page_context` (one of the page
// key-context texts): the binding in that context, else the binding for the window's
// current focus, else the default.
gui::Keystroke resolved_shortcut_keystroke_in(
    gui::App& app, gui::Window& window, ShortcutId id, std::string_view page_context);

} // namespace workspace::shortcuts
