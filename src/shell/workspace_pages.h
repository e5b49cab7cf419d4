#pragma once

// The workspace's pages: one row per page holds everything the shell knows of it: its
// route, how it is created, the page handle that reports and starts a refresh, and how
// the global bar, the command palette and the user menu present it (the facts the
// services below the shell read are the page's row of `kWorkspacePageFacts`). The view
// creates each page from this table once, with the window or when it is first needed,
// and draws the page of the current route.
// Adding a page, or replacing a stand-in by the real page, is its folder, one row
// (workspace_pages.cpp) and the page's module among the shell's dependencies.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/window.h"
#include "ui/command_palette_command.h"
#include "ui/user_menu.h"
#include "workspace/core/workspace_route.h"

namespace workspace {

// One page entity as the view holds it, whatever its type. The page type has
// `render(Window&, Context<P>&)` and `focus_handle()`.
class WorkspacePage {
public:
    template<typename P>
    explicit WorkspacePage(gui::Entity<P> entity)
        : entity_(entity)
        , render_([entity] { return gui::view(entity); })
        , focus_handle_([entity](gui::App& app) { return gui::FocusHandle(entity.read(app).focus_handle()); })
    {
    }

    [[nodiscard]] gui::AnyElement render() const { return render_(); }
    [[nodiscard]] gui::FocusHandle focus_handle(gui::App& app) const { return focus_handle_(app); }
    // The entity when the page is a `P`, else null.
    template<typename P> [[nodiscard]] const gui::Entity<P>* entity() const
    {
        return std::any_cast<gui::Entity<P>>(&entity_);
    }

private:
    std::any entity_;
    std::function<gui::AnyElement()> render_;
    std::function<gui::FocusHandle(gui::App&)> focus_handle_;
};

// A page's refresh, through its handle.
struct PageRefresh {
    bool (*is_refreshing)(gui::App& app);
    void (*refresh)(gui::App& app);
    // The global bar's refresh button shows this tooltip.
    std::string_view tooltip;
};

// The global bar's Git and GitHub tabs: the one a page belongs to is shown selected.
enum class GlobalBarTab : std::uint8_t { None, Git, Github };

struct WorkspacePageEntry {
    WorkspaceRoute route;
    // Called once: while the main window is built for a page made at start, else when the
    // page is first shown or first reached through its handle. The workspace globals are
    // set up by then.
    WorkspacePage (*create)(gui::Window& window, gui::App& app);
    GlobalBarTab tab = GlobalBarTab::None;
    // The page kind the command palette and the file search open with.
    ui::command_palette::CommandPalettePageKind palette_kind;
    // The page the user menu marks as the current one.
    ui::user_menu::UserMenuPage user_menu_page;
    // None for pages without a refresh (and without the refresh button).
    std::optional<PageRefresh> refresh = std::nullopt;
    // Made with the window, so that its work at start (the recent repository's status, the
    // signed-in lists) is ready when it first shows. The other pages are made when needed.
    bool made_at_start = false;
};

// In creation order; one entry per `WorkspaceRoute`.
[[nodiscard]] std::span<const WorkspacePageEntry> workspace_page_table();

// The entry of `route`.
[[nodiscard]] const WorkspacePageEntry& workspace_page_entry(WorkspaceRoute route);

} // namespace workspace
