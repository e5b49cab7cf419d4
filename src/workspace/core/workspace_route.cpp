#include "workspace/core/workspace_route.h"

namespace workspace {

std::string_view telemetry_name(WorkspaceRoute route)
{
    switch (route) {
    case WorkspaceRoute::Git:
        return "git";
    case WorkspaceRoute::GithubHome:
        return "github";
    case WorkspaceRoute::GithubRepo:
        return "github_repo";
    case WorkspaceRoute::GithubPr:
        return "github_pr_details";
    case WorkspaceRoute::GitConfig:
        return "git_config";
    case WorkspaceRoute::Settings:
        return "settings";
    case WorkspaceRoute::About:
        return "about";
    }
    return "git";
}

} // namespace workspace
