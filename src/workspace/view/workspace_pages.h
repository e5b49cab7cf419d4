#pragma once

// The workspace's pages: one entry per page names its route, how the page is created and,
// for pages with a refresh, the page handle that reports and starts one. The view creates
// every page from this table once and draws the page of the current route; the refresh
// action and the global bar reach the page through the entry's handle. Adding a page, or
// replacing a stand-in by the real page, is one entry (workspace_pages.cpp).

#include <any>
#include <functional>
#include <span>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/window.h"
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

struct WorkspacePageEntry {
    WorkspaceRoute route;
    // Called once, while the main window is built; the workspace globals are set up by then.
    WorkspacePage (*create)(gui::Window& window, gui::App& app);
    // Through the page's handle; both absent for pages without a refresh.
    bool (*is_refreshing)(gui::App& app) = nullptr;
    void (*refresh)(gui::App& app) = nullptr;
};

// In creation order; one entry per `WorkspaceRoute`.
[[nodiscard]] std::span<const WorkspacePageEntry> workspace_page_table();

// The entry of `route`.
[[nodiscard]] const WorkspacePageEntry& workspace_page_entry(WorkspaceRoute route);

} // namespace workspace
