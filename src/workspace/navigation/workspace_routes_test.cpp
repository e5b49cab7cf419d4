#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"

#include <gtest/gtest.h>

namespace workspace {
namespace {

TEST(WorkspaceRoutes, PathsMapToTheirPages)
{
    struct Case {
        std::string_view path;
        WorkspaceRoute route;
    };
    const Case cases[] = {
        { "/github/octo", WorkspaceRoute::Git },
        { "/github/", WorkspaceRoute::Git },
        { "/github/octo/app", WorkspaceRoute::GithubRepo },
        { "/github/octo/app/issues", WorkspaceRoute::GithubRepo },
        { "/github/octo/app/pull", WorkspaceRoute::GithubRepo },
        { "/github/octo/app/pull/7", WorkspaceRoute::GithubPr },
        { "/github/octo/app/pull/7/changes", WorkspaceRoute::GithubPr },
        { "/github/octo/pull/code/x", WorkspaceRoute::GithubRepo },
        { "//github/octo/app", WorkspaceRoute::Git },
        { "/github//octo/app", WorkspaceRoute::GithubRepo },
        { "/github", WorkspaceRoute::GithubHome },
        { "/git-config", WorkspaceRoute::GitConfig },
        { "/settings", WorkspaceRoute::Settings },
        { "/about", WorkspaceRoute::About },
        { "/", WorkspaceRoute::Git },
        { "/git", WorkspaceRoute::Git },
        { "/githubx", WorkspaceRoute::Git },
        { "/Settings", WorkspaceRoute::Git },
        { "/settings/", WorkspaceRoute::Git },
        { "", WorkspaceRoute::Git },
    };
    for (const auto& c : cases)
        EXPECT_EQ(route_for_path(c.path), c.route) << c.path;
}

TEST(Router, PatternsMatchWholeSegmentsAndParametersTakeOneNonEmptySegment)
{
    const std::vector<std::string_view> routes = {
        "git",
        "github",
        "github/{owner}/{repo}",
        "github/{owner}/{repo}/{tab}",
        "github/{owner}/{repo}/pull/{number}",
        "github/{owner}/{repo}/pull/{number}/{tab}",
        "git-config",
        "settings",
        "about",
    };
    struct Case {
        std::string_view path;
        std::optional<std::size_t> route;
    };
    const Case cases[] = {
        { "/git", 0 },
        { "/github", 1 },
        { "/github/octo/app", 2 },
        { "/github/octo/app/issues", 3 },
        { "/github/octo/app/pull", 3 },
        { "/github/octo/app/pull/7", 4 },
        { "/github/octo/app/pull/7/changes", 5 },
        { "/settings", 7 },
        { "/about", 8 },
        { "/", std::nullopt },
        { "/github/octo", std::nullopt },
        { "/github//app", std::nullopt },
        { "/github/octo/app/code/src/lib", std::nullopt },
        { "settings", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_route(routes, c.path), c.route) << c.path;
}

} // namespace
} // namespace workspace
