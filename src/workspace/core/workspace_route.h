#pragma once

// The workspace's pages as the services below the shell know them: one row per page with
// the facts those services read (error reports, key contexts). The shell's own row of a
// page (creation, handle, global bar) points back here by its `WorkspaceRoute`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace workspace {

// The name of the page on screen.
enum class WorkspaceRoute : uint8_t { Git, GithubHome, GithubRepo, GithubPr, GitConfig, Settings, About };

struct WorkspacePageFacts {
    WorkspaceRoute route;
    // The page's name in error reports.
    std::string_view telemetry_name;
    // The key context of the workspace root while the page is shown.
    std::string_view key_context;
    // The key context while the page shows files (a repository's code, a pull request's
    // changes); empty for pages without such a view.
    std::string_view files_key_context = {};
};

// In the order of `WorkspaceRoute`.
inline constexpr std::array<WorkspacePageFacts, 7> kWorkspacePageFacts { {
    { WorkspaceRoute::Git, "git", "Workspace WorkspaceGit" },
    { WorkspaceRoute::GithubHome, "github", "Workspace WorkspaceGithubHome" },
    { WorkspaceRoute::GithubRepo, "github_repo", "Workspace WorkspaceGithubRepo",
        "Workspace WorkspaceGithubRepo WorkspaceGithubRepoCode" },
    { WorkspaceRoute::GithubPr, "github_pr_details", "Workspace WorkspaceGithubPr",
        "Workspace WorkspaceGithubPr WorkspaceGithubPrChanges" },
    { WorkspaceRoute::GitConfig, "git_config", "Workspace WorkspaceGitConfig" },
    { WorkspaceRoute::Settings, "settings", "Workspace WorkspaceSettings" },
    { WorkspaceRoute::About, "about", "Workspace WorkspaceAbout" },
} };

constexpr bool rows_follow_route_order(const auto& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].route) != i)
            return false;
    return true;
}
static_assert(rows_follow_route_order(kWorkspacePageFacts));

[[nodiscard]] constexpr const WorkspacePageFacts& page_facts(WorkspaceRoute route)
{
    return kWorkspacePageFacts[static_cast<std::size_t>(route)];
}

// The page's name in error reports: "git", "github", "github_repo", "github_pr_details",
// "git_config", "settings" or "about".
[[nodiscard]] constexpr std::string_view telemetry_name(WorkspaceRoute route)
{
    return page_facts(route).telemetry_name;
}

} // namespace workspace
