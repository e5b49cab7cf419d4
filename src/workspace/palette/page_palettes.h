#pragma once

// The command palette and the file search as the workspace opens them on the current
// page. Every page gets the global commands of its kind (navigation, GitHub URLs) and the
// shell carries those out. A page adds its own part through the registration point
// below, once, when it is created:
//
//   - `PagePalettes::register_commands(app, kind, build)`: `build` runs each time the
//     palette opens on the page and gives the page's own commands (listed before the
//     global ones), the lists they need and the page's handler, which answers the
//     page's actions and leaves the rest (none) to the shell;
//   - `PagePalettes::register_file_search(app, kind, build)`: `build` gives the files the
//     page offers and what to do with the one chosen; no files opens nothing.
//
// A page that handles `workspace::ShowCommandPalette` or `ShowFileSearch` on its own
// element keeps the key and button for itself. UI thread only.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "gui/app.h"
#include "gui/window.h"
#include "ui/command_palette.h"
#include "ui/search_file_palette.h"

namespace workspace::palette {

using ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPaletteConfig;
using ui::command_palette::CommandPalettePageKind;
using ui::command_palette::CommandPaletteResult;

// A page's part of the command palette. `config.on_action` is not used: the page answers
// through `on_action` here, which returns none for an action it leaves to the shell.
struct PageCommands {
    CommandPaletteConfig config;
    std::function<std::optional<CommandPaletteResult>(const CommandPaletteAction&, gui::Window&, gui::App&)> on_action;
};

// What a page offers to the file search: entries, whether to sort them by path, and the
// handler of the chosen path.
struct PageFileSearch {
    std::vector<ui::search_file_palette::SearchFileEntry> entries;
    bool sort = false;
    ui::search_file_palette::SearchFileOpenHandler on_open;
};

using PageCommandsBuilder = std::function<PageCommands(gui::Window&, gui::App&)>;
using PageFileSearchBuilder = std::function<PageFileSearch(gui::Window&, gui::App&)>;

// The registration point: a process-wide global, one entry per page kind at most.
class PagePalettes {
public:
    // Replaces the kind's earlier registration.
    static void register_commands(gui::App& app, CommandPalettePageKind kind, PageCommandsBuilder build);
    static void register_file_search(gui::App& app, CommandPalettePageKind kind, PageFileSearchBuilder build);

    [[nodiscard]] static const PageCommandsBuilder* commands(gui::App& app, CommandPalettePageKind kind);
    [[nodiscard]] static const PageFileSearchBuilder* file_search(gui::App& app, CommandPalettePageKind kind);

private:
    std::map<CommandPalettePageKind, PageCommandsBuilder> commands_;
    std::map<CommandPalettePageKind, PageFileSearchBuilder> file_search_;
};

// What the shell does with the global commands: navigation, the GitHub pages of a URL,
// and Send Feedback, which opens the feedback dialog once the palette has closed; none
// for any other action.
[[nodiscard]] std::optional<CommandPaletteResult> handle_global_action(
    const CommandPaletteAction& action, gui::Window& window, gui::App& app);

// The palette's configuration on a page of `kind`: the page's part when one is
// registered, then the global commands; actions go to the page first, then the shell,
// and anything neither carries out answers "Command not available.".
[[nodiscard]] CommandPaletteConfig page_command_palette_config(
    CommandPalettePageKind kind, bool signed_in, gui::Window& window, gui::App& app);

// Opens the command palette of a page of `kind` in a dialog over `window`.
void open_page_command_palette(CommandPalettePageKind kind, bool signed_in, gui::Window& window, gui::App& app);

// Opens the file search with what a page of `kind` offers; returns whether a palette
// opened (not without a registration).
bool open_page_file_search(CommandPalettePageKind kind, gui::Window& window, gui::App& app);

} // namespace workspace::palette
