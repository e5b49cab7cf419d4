#pragma once

// The content of the main window. Creating it (after `install_workspace_view_globals`) creates
// the entities of the pages made at start (the others when first needed) and starts the periodic work (notification
// polling every 60 s while signed in, the update check every 12 hours; the first check
// waits until the first frame past the loading screen is on screen). Each render shows the
// loading screen while the sign-in state is unknown; afterwards it maps
// the router path to a page, reports page changes to error telemetry, moves the focus to a
// newly shown page, and draws the global bar above the page with the workspace actions'
// listeners on the root.

#include <cassert>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "gui/window.h"
#include "shell/workspace_pages.h"
#include "workspace/api/github_notification.h"
#include "workspace/app_update/app_update_records.h"
#include "workspace/core/workspace_route.h"
#include "workspace/navigation/workspace_routes.h"

namespace workspace {

// The smallest main window: the global bar keeps every entry in view, and the Git page
// fits its sidebar and terminal at their narrowest beside a diff area of its least width.
inline constexpr gui::Size kMinimumWindowSize { 820, 560 };

// The workspace globals (`install_workspace_globals`) with the stored settings applied by
// the settings page; once, before the first `WorkspaceView::create`. UI thread.
void install_workspace_view_globals(gui::App& app);

class WorkspaceView {
public:
    static constexpr std::chrono::seconds kNotificationPollInterval { 60 };
    static constexpr std::chrono::seconds kUpdateCheckInterval { 43'200 };

    // Called once per window, inside the window's build step.
    static gui::Entity<WorkspaceView> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<WorkspaceView>& cx);

    // The focus handle of the page that the current route shows.
    [[nodiscard]] gui::FocusHandle focus_handle(gui::App& app) const;

    // Opens a notification chosen outside the window: marks it read (count and badge go
    // down at once; the request's answer is ignored) and opens its issue, pull request or
    // repository web page.
    void open_notification(const api::GithubNotification& notification, gui::App& app);

    // The window's appearance changed: with the settings page's auto-switch on, the theme
    // follows it and the new mode is stored.
    void appearance_changed(gui::Window& window, gui::Context<WorkspaceView>& cx);

    // Shows "New Norla version <version> available" with "Changelog" and "Download" in the
    // view's window, replacing an earlier update notification of either page.
    void show_update_notification(const app_update::AvailableAppUpdate& update, gui::App& app) const;

    // Asks the backend for a newer version. A failed check changes nothing; an answer
    // updates the store and shows or closes the update notification.
    void check_for_updates(gui::Context<WorkspaceView>& cx);
    // Downloads and installs the update on offer, or restarts into an installed one.
    void trigger_update_download(gui::Context<WorkspaceView>& cx);
    // The global bar's update pill: the trigger, then the notification closes.
    void global_update_download_action(gui::Context<WorkspaceView>& cx);

    // The entity of the page of `route`, which must be a `P`; made now if it was not yet.
    template<typename P> [[nodiscard]] const gui::Entity<P>& page(WorkspaceRoute route, gui::App& app) const
    {
        const gui::Entity<P>* entity = page_of(route, app).entity<P>();
        assert(entity);
        return *entity;
    }

    // The pages of one window, each made once: those marked in the page table with the
    // window, the others by their first `get`.
    class Pages {
    public:
        Pages(gui::Window& window, gui::App& app);
        [[nodiscard]] const WorkspacePage& get(WorkspaceRoute route, gui::App& app);

    private:
        gui::WindowId window_id_;
        // In the order of `workspace_page_table`.
        std::vector<std::optional<WorkspacePage>> pages_;
    };

private:
    WorkspaceView(std::shared_ptr<Pages> pages, gui::WindowId window_id);

    [[nodiscard]] const WorkspacePage& page_of(WorkspaceRoute route, gui::App& app) const;

    void start_periodic_update_checks(gui::Context<WorkspaceView>& cx);
    void start_notification_polling(gui::Context<WorkspaceView>& cx);
    void poll_notifications(gui::Context<WorkspaceView>& cx);
    void apply_notifications(
        const std::vector<api::GithubNotification>& notifications, gui::Context<WorkspaceView>& cx);

    void note_route(
        gui::Window& window, const std::string& path, WorkspaceRoute route, gui::Context<WorkspaceView>& cx);
    gui::AnyElement render_loading_screen(gui::Context<WorkspaceView>& cx);
    void add_workspace_listeners(gui::Div& root);
    gui::AnyElement render_route(const ParsedRoute& route, gui::App& app);
    gui::AnyElement render_global_bar(gui::Window& window, const ParsedRoute& route, gui::Context<WorkspaceView>& cx);
    gui::AnyElement render_user_menu(WorkspaceRoute route, gui::App& app);

    std::vector<gui::Subscription> observers_;
    gui::Task<void> update_check_task_;
    gui::Task<void> startup_update_check_;
    bool startup_update_check_started_ = false;
    gui::Task<void> periodic_update_task_;
    gui::Task<void> update_download_task_;
    gui::Task<void> notification_poll_task_;
    // Shared with the page maker that handles call, which may run while this view renders.
    std::shared_ptr<Pages> pages_;
    gui::WindowId window_id_;
    std::optional<WorkspaceRoute> last_route_;
    gui::WeakEntity<WorkspaceView> self_;
};

// Whether the page of `route` reports a refresh in progress (always false for the git
// configuration, settings and About pages).
[[nodiscard]] bool refresh_in_progress_for_workspace_page(WorkspaceRoute route, gui::App& app);

// Refreshes the page of the current route unless it is already refreshing.
void refresh_current_workspace_page(gui::App& app);

// Whether the global bar offers the file search: on "/git", a repository's code or a pull
// request's changes.
[[nodiscard]] bool is_file_search_path(const ParsedRoute& route);

} // namespace workspace
