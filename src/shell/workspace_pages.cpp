/*
 * Keeps the constant table that ties each route to the function creating its page and to its place
 * in the bar, the palette and the user menu. The view creates pages by calling an entry's
 * function, while the bar and the refresh functions look entries up by route. A check at compile
 * time ensures one entry per route, and the lookup relies on it when it uses its result untested.
 * The table lives as long as the program, so references into it stay valid.
 */
#include "shell/workspace_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pages/about_page/about_page.h"
#include "pages/git_config_page/git_config_page.h"
#include "pages/git_page/git_page.h"
#include "pages/github_page/github_page.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/settings_page/settings_page.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/page_handles.h"

namespace workspace {
namespace {

// A page whose type is created as `P::create(window, app)`.
template<typename P> WorkspacePage page(gui::Window& window, gui::App& app)
{
    // The entity's type is erased here; code that needs the concrete page gets it back through
    // WorkspacePage::entity.
    return WorkspacePage(P::create(window, app));
}

// The settings page is created from the stored settings instead of the window, so the common
// template does not fit. The AppSettings global must be set before this runs.
WorkspacePage create_settings_page(gui::Window&, gui::App& app)
{
    return WorkspacePage(settings_page::SettingsPage::create(app.global<config::AppSettings>(), app));
}

using PaletteKind = ui::command_palette::CommandPalettePageKind;
using ui::user_menu::UserMenuPage;

// The registration point of every page.
constexpr std::array kPages = {
    WorkspacePageEntry {
        .route = WorkspaceRoute::Git,
        .create = page<git_page::GitPage>,
        .tab = GlobalBarTab::Git,
        .palette_kind = PaletteKind::Git,
        .user_menu_page = UserMenuPage::Git,
        .refresh = PageRefresh { &GitPageHandle::is_refreshing, &GitPageHandle::refresh_page, "Refresh Git" },
        .made_at_start = true,
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::GitConfig,
        .create = page<git_config_page::GitConfigPage>,
        .palette_kind = PaletteKind::GitConfig,
        .user_menu_page = UserMenuPage::GitConfig,
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::GithubHome,
        .create = page<github_page::GithubPage>,
        .tab = GlobalBarTab::Github,
        .palette_kind = PaletteKind::GithubHome,
        .user_menu_page = UserMenuPage::Github,
        .refresh = PageRefresh { &GithubPageHandle::is_loading, &GithubPageHandle::refresh, "Refresh GitHub" },
        .made_at_start = true,
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::GithubRepo,
        .create = page<github_repo_page::GithubRepoPage>,
        .tab = GlobalBarTab::Github,
        .palette_kind = PaletteKind::GithubRepo,
        .user_menu_page = UserMenuPage::Github,
        .refresh = PageRefresh { &GithubRepoPageHandle::is_refreshing, &GithubRepoPageHandle::refresh, "Refresh Repo" },
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::GithubPr,
        .create = page<github_pr_details_page::GithubPrDetailsPage>,
        .tab = GlobalBarTab::Github,
        .palette_kind = PaletteKind::PullRequest,
        .user_menu_page = UserMenuPage::PullRequest,
        .refresh
        = PageRefresh { &GithubPrDetailsPageHandle::is_refreshing, &GithubPrDetailsPageHandle::refresh, "Refresh PR" },
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::Settings,
        .create = create_settings_page,
        .palette_kind = PaletteKind::Settings,
        .user_menu_page = UserMenuPage::Settings,
    },
    WorkspacePageEntry {
        .route = WorkspaceRoute::About,
        .create = page<about_page::AboutPage>,
        .palette_kind = PaletteKind::About,
        .user_menu_page = UserMenuPage::About,
    },
};

// Walks the routes by number from Git to About, so a new route has to lie between these two to be
// covered. A route without a row counts 0 and one listed twice counts 2; either makes the result
// false.
constexpr bool one_entry_per_route(const auto& pages)
{
    for (auto route = std::uint8_t(WorkspaceRoute::Git); route <= std::uint8_t(WorkspaceRoute::About); ++route)
        if (std::ranges::count(pages, WorkspaceRoute(route), &WorkspacePageEntry::route) != 1)
            return false;
    return true;
}
// A forgotten row stops the build here instead of leaving workspace_page_entry with an end
// iterator.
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
