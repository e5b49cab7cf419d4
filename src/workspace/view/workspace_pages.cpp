/*
 * Maps each workspace route to a function that creates its page and, where the page can refresh,
 * to the handle functions that report and start a refresh. Small factories wrap the differently
 * typed page entities in the common WorkspacePage, so that plain function pointers fit in one
 * constant table. A compile-time check keeps table and routes in step, and the lookup by route
 * relies on it.
 */
#include "workspace/view/workspace_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pages/about_page/about_page.h"
#include "pages/git_config_page/git_config_page.h"
#include "pages/git_page/git_page.h"
#include "pages/settings_page/settings_page.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/view/placeholder_pages.h"

namespace workspace {
namespace {

// A page whose type is created as `P::create(window, app)`.
template<typename P> WorkspacePage page(gui::Window& window, gui::App& app)
{
    return WorkspacePage(P::create(window, app));
}

// The kind is a template argument because the table stores a bare function pointer, which cannot
// carry a captured value.
template<PlaceholderKind kind> WorkspacePage placeholder(gui::Window& window, gui::App& app)
{
    return WorkspacePage(PlaceholderPage::create(kind, window, app));
}

// Reads the AppSettings global, which therefore has to be set before the page is created.
WorkspacePage create_settings_page(gui::Window&, gui::App& app)
{
    return WorkspacePage(settings_page::SettingsPage::create(app.global<config::AppSettings>(), app));
}

// The registration point of every page.
constexpr std::array kPages = {
    WorkspacePageEntry {
        WorkspaceRoute::Git, page<git_page::GitPage>, &GitPageHandle::is_refreshing, &GitPageHandle::refresh_page },
    WorkspacePageEntry { WorkspaceRoute::GitConfig, page<git_config_page::GitConfigPage> },
    WorkspacePageEntry { WorkspaceRoute::GithubHome, placeholder<PlaceholderKind::GithubHome>,
        &GithubPageHandle::is_loading, &GithubPageHandle::refresh },
    WorkspacePageEntry { WorkspaceRoute::GithubRepo, placeholder<PlaceholderKind::GithubRepo>,
        &GithubRepoPageHandle::is_refreshing, &GithubRepoPageHandle::refresh },
    WorkspacePageEntry { WorkspaceRoute::GithubPr, placeholder<PlaceholderKind::GithubPr>,
        &GithubPrDetailsPageHandle::is_refreshing, &GithubPrDetailsPageHandle::refresh },
    WorkspacePageEntry { WorkspaceRoute::Settings, create_settings_page },
    WorkspacePageEntry { WorkspaceRoute::About, page<about_page::AboutPage> },
};

// Counts the entries of each route value from Git to About, so a route numbered outside those two
// would escape the check. A missing entry counts 0 and a duplicate 2; both fail the build.
constexpr bool one_entry_per_route(const auto& pages)
{
    for (auto route = std::uint8_t(WorkspaceRoute::Git); route <= std::uint8_t(WorkspaceRoute::About); ++route)
        if (std::ranges::count(pages, WorkspaceRoute(route), &WorkspacePageEntry::route) != 1)
            return false;
    return true;
}
static_assert(one_entry_per_route(kPages));

} // namespace

std::span<const WorkspacePageEntry> workspace_page_table()
{
    return kPages;
}

const WorkspacePageEntry& workspace_page_entry(WorkspaceRoute route)
{
    // Cannot miss: every route has its entry.
    return *std::ranges::find(kPages, route, &WorkspacePageEntry::route);
}

} // namespace workspace
