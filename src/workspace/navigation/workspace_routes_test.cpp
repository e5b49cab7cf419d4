/*
 * Checks path reading and path building against tables of examples, with no app or window needed.
 * The reading tests cover the page, the matched route, the two flags and the decoded segments,
 * including paths that have a page but no route. One test feeds the route table's own patterns
 * back through the parser, and another builds paths and parses them again, so the two directions
 * are held to each other. Failed parsing checks print the path or pattern concerned.
 */
#include "workspace/navigation/workspace_routes.h"

#include <gtest/gtest.h>

namespace workspace {
namespace {

using enum WorkspaceRoute;

TEST(ParseRoute, PathsNameTheirPageAndTheDeclaredRouteThatShowsIt)
{
    struct Case {
        std::string_view path;
        WorkspaceRoute page;
        std::optional<RouteId> route;
    };
    // The page and the route are listed separately because they can disagree.
    // "/github/octo/app/pull/" splits into five segments, enough for the pull-request page, but
    // its last one is empty and "{number}" refuses it, so there is no route. "/github//octo/app"
    // fails in the same way on an empty owner.
    const Case cases[] = {
        { "/git", Git, RouteId::Git },
        { "/github", GithubHome, RouteId::Github },
        { "/github/octo/app", GithubRepo, RouteId::GithubRepo },
        { "/github/octo/app/issues", GithubRepo, RouteId::GithubRepoTab },
        // Four segments are a repository tab even when the tab is "pull".
        { "/github/octo/app/pull", GithubRepo, RouteId::GithubRepoTab },
        { "/github/octo/app/pull/7", GithubPr, RouteId::GithubPr },
        { "/github/octo/app/pull/7/changes", GithubPr, RouteId::GithubPrTab },
        { "/git-config", GitConfig, RouteId::GitConfig },
        { "/settings", Settings, RouteId::Settings },
        { "/about", About, RouteId::About },
        // A page without a declared route: the content stays empty.
        { "/github/octo/pull/code/x", GithubRepo, std::nullopt },
        { "/github/octo/app/code/src/lib", GithubRepo, std::nullopt },
        { "/github//octo/app", GithubRepo, std::nullopt },
        { "/github/octo/app/pull/", GithubPr, std::nullopt },
        // Everything else is the Git page, with no route.
        { "/github/octo", Git, std::nullopt },
        { "/github/", Git, std::nullopt },
        { "//github/octo/app", Git, std::nullopt },
        { "/", Git, std::nullopt },
        { "", Git, std::nullopt },
        { "settings", Git, std::nullopt },
        { "/githubx", Git, std::nullopt },
        { "/Settings", Git, std::nullopt },
        { "/settings/", Git, std::nullopt },
    };
    for (const auto& c : cases) {
        ParsedRoute parsed = parse_route(c.path);
        EXPECT_EQ(parsed.page, c.page) << c.path;
        EXPECT_EQ(parsed.route, c.route) << c.path;
        // The shortcut has to give the same page as the full parse.
        EXPECT_EQ(route_for_path(c.path), c.page) << c.path;
    }
}

TEST(ParseRoute, RepositoryCodeAndPullRequestChanges)
{
    struct Case {
        std::string_view path;
        bool repository_code;
        bool pull_request_changes;
    };
    // The flags go by segment position and do not need a declared route:
    // "/github/octo/app/pull/7/changes/x" has seven segments and matches nothing, yet its sixth is
    // "changes". In "/github/octo/app/x/7/changes" the sixth is the same, but the fourth is not
    // "pull", so the path names a repository page and the flag stays off.
    const Case cases[] = {
        { "/github/octo/app/code", true, false },
        { "/github/octo/app/code/src/lib", true, false },
        { "/github/octo/app/code/pull", false, false },
        { "/github/octo/pull/code", false, false },
        { "/github/octo/app/issues", false, false },
        { "/github/octo/app/pull/7/changes", false, true },
        { "/github/octo/app/pull/7/changes/x", false, true },
        { "/github/octo/app/pull/7/overview", false, false },
        { "/github/octo/app/x/7/changes", false, false },
        { "/code", false, false },
    };
    for (const auto& c : cases) {
        ParsedRoute parsed = parse_route(c.path);
        EXPECT_EQ(parsed.repository_code, c.repository_code) << c.path;
        EXPECT_EQ(parsed.pull_request_changes, c.pull_request_changes) << c.path;
    }
}

TEST(RouteTable, EveryPatternMatchesItselfAndNamesItsPage)
{
    // A declared pattern read as a path ("{owner}" standing for a name) reaches its own
    // route, so no earlier entry shadows a later one.
    for (const auto& declaration : kRouteTable) {
        // "{number}" is a non-empty segment, so the pattern matches even though the number itself
        // reads as none.
        ParsedRoute parsed = parse_route("/" + std::string(declaration.pattern));
        EXPECT_EQ(parsed.route, declaration.id) << declaration.pattern;
        EXPECT_EQ(parsed.page, declaration.page) << declaration.pattern;
    }
}

TEST(RoutePath, BuildsEveryDeclaredRouteSoThatItReadsBackTheSame)
{
    struct Case {
        RouteId id;
        RouteSegments segments;
        std::string_view path;
    };
    // 18446744073709551615 is the largest value the number can hold. A repository called "pull"
    // must not be taken for the literal: in "/github/o%20w/pull/pull/1" only the fourth segment
    // decides. The owner "%41" has its percent sign encoded as "%25", so it reads back as "%41"
    // and not as "A".
    const Case cases[] = {
        { RouteId::Git, {}, "/git" },
        { RouteId::Github, {}, "/github" },
        { RouteId::GithubRepo, { .owner = "octo", .repo = "app" }, "/github/octo/app" },
        { RouteId::GithubRepoTab, { .owner = "octo", .repo = "app", .tab = "issues" }, "/github/octo/app/issues" },
        { RouteId::GithubPr, { .owner = "octo", .repo = "app.js", .number = 7 }, "/github/octo/app.js/pull/7" },
        { RouteId::GithubPrTab, { .owner = "octo", .repo = "app", .number = 18446744073709551615u, .tab = "changes" },
            "/github/octo/app/pull/18446744073709551615/changes" },
        { RouteId::GitConfig, {}, "/git-config" },
        { RouteId::Settings, {}, "/settings" },
        { RouteId::About, {}, "/about" },
        // Names from outside stay one segment each and cannot climb the path.
        { RouteId::GithubRepo, { .owner = "a/b", .repo = ".." }, "/github/a%2Fb/%2E%2E" },
        { RouteId::GithubPr, { .owner = "o w", .repo = "pull", .number = 1 }, "/github/o%20w/pull/pull/1" },
        { RouteId::GithubRepoTab, { .owner = "%41", .repo = "r", .tab = "?x#y" }, "/github/%2541/r/%3Fx%23y" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route_path(c.id, c.segments), c.path);
        // Parsing the expected path is enough for the round trip, since the check above requires
        // the built path to equal it.
        ParsedRoute parsed = parse_route(c.path);
        EXPECT_EQ(parsed.route, c.id) << c.path;
        EXPECT_EQ(parsed.segments, c.segments) << c.path;
    }
}

TEST(ParseRoute, NamedSegmentsAreDecodedAndNumbersChecked)
{
    struct Case {
        std::string_view path;
        RouteSegments segments;
    };
    // Fields left out of a case are empty or none, and the comparison covers them too, so a value
    // landing in the wrong field fails. "%2d" shows that lower-case hex digits decode, and "%zz"
    // that an invalid escape is kept as written. 18446744073709551616 is one more than the number
    // can hold.
    const Case cases[] = {
        { "/github/octo/app/pull/42/changes", { .owner = "octo", .repo = "app", .number = 42, .tab = "changes" } },
        { "/github/Octo%2dCat/app%zz", { .owner = "Octo-Cat", .repo = "app%zz" } },
        // The route still matches a number segment that is not a number; the number is none.
        { "/github/octo/app/pull/x7", { .owner = "octo", .repo = "app" } },
        { "/github/octo/app/pull/+7", { .owner = "octo", .repo = "app" } },
        { "/github/octo/app/pull/18446744073709551616", { .owner = "octo", .repo = "app" } },
        // Without a declared route there are no segments.
        { "/github/octo/app/code/src/lib", {} },
        { "/git", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_route(c.path).segments, c.segments) << c.path;
}

} // namespace
} // namespace workspace
