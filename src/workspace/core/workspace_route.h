#pragma once

// The name of the page on screen.

#include <cstdint>
#include <string_view>

namespace workspace {

enum class WorkspaceRoute : uint8_t { Git, GithubHome, GithubRepo, GithubPr, GitConfig, Settings, About };

// The page's name in error reports: "git", "github", "github_repo", "github_pr_details",
// "git_config", "settings" or "about".
[[nodiscard]] std::string_view telemetry_name(WorkspaceRoute route);

} // namespace workspace
