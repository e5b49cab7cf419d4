/*
 * Checks route_gfm_link against a table of links, where a row gives a URL, the situation it is
 * followed in and the route it must produce. The loop turns a row into a LinkSource: the same four
 * commits each time, the row's Ctrl state, and pull request 5 of owner/repo unless the row says
 * that nothing is shown. The answer is compared with the expected route by ==, and the row's name
 * is printed when they differ.
 */
#include "pages/github_pr_details_page/link_routing.h"

#include <gtest/gtest.h>

#include <vector>

namespace workspace::github_pr_details_page {
namespace {

std::vector<api::GithubPullRequestCommit> commits()
{
    auto commit = [](std::string sha) {
        api::GithubPullRequestCommit c;
        c.sha = std::move(sha);
        return c;
    };
    // The shas are picked for their prefixes, case ignored: "abc123" fits the first alone and
    // "1111" the last alone, while "ab" fits the first three. A new sha that starts with one of
    // the prefixes used below, or with "ffff", would change what those rows test.
    return { commit("ABC1234def"), commit("abd999"), commit("abe000"), commit("1111aaaa") };
}

// The two flags have defaults, so a row gives them just when it departs from a plain click with a
// pull request shown. They are positional: a row that clears `shown` must spell out `secondary`
// before it.
struct Case {
    const char* name;
    std::string url;
    GfmLinkRoute expected;
    bool secondary = false;
    bool shown = true;
};

TEST(LinkRouting, RoutesEachKindOfLink)
{
    // A matched commit is expected in the spelling of the loaded list, not of the link:
    // ".../commit/abc1234DEF" must give "ABC1234def". The last row checks that holding Ctrl does
    // not turn a refused scheme into a browser link.
    const Case cases[] = {
        { "commit exact, case ignored", "https://github.com/Owner/Repo/commit/abc1234DEF",
            LinkToCommit { "ABC1234def" } },
        { "commit abbreviated", " https://github.com/owner/repo/commit/abc123 ", LinkToCommit { "ABC1234def" } },
        { "commit under another pull request's number", "https://github.com/owner/repo/pull/7/commits/1111",
            LinkToCommit { "1111aaaa" } },
        { "commit without a scheme", "github.com/owner/repo/commit/abe000#diff", LinkToCommit { "abe000" } },
        // "ab" abbreviates three commits: not a commit of the page; the parser sees a
        // repository link.
        { "commit ambiguous", "https://github.com/owner/repo/commit/ab",
            LinkToRepository { .owner = "owner", .repo = "repo" } },
        { "commit of another repository", "https://github.com/other/repo/commit/abc1234def",
            LinkToRepository { .owner = "other", .repo = "repo" } },
        { "commit not loaded", "https://github.com/owner/repo/commit/ffff",
            LinkToRepository { .owner = "owner", .repo = "repo" } },
        { "shown pull request", "https://github.com/OWNER/repo/pull/5", LinkToShownPullRequest {} },
        { "shown pull request, files view", "https://github.com/owner/repo/pull/5/files", LinkToShownPullRequest {} },
        { "shown pull request, review comment", "https://github.com/owner/repo/pull/5#discussion_r99",
            LinkToShownPullRequest { 99 } },
        { "another pull request", "https://github.com/owner/repo/pull/6",
            LinkToOtherPullRequest { .owner = "owner", .repo = "repo", .number = 6 } },
        { "another pull request with a comment", "https://github.com/owner/repo/pull/6#discussion_r12",
            LinkToOtherPullRequest { .owner = "owner", .repo = "repo", .number = 6, .review_comment_id = 12 } },
        { "pull request with nothing shown", "https://github.com/owner/repo/pull/5",
            LinkToOtherPullRequest { .owner = "owner", .repo = "repo", .number = 5 }, false, false },
        { "repository", "https://github.com/acme/widgets", LinkToRepository { .owner = "acme", .repo = "widgets" } },
        { "issue with a comment", "https://github.com/acme/widgets/issues/17#issuecomment-5",
            LinkToRepository { .owner = "acme",
                .repo = "widgets",
                .kind = GithubRepoTargetKind::IssueList,
                .issue_number = 17,
                .comment_id = 5 } },
        { "pull request list", "https://github.com/acme/widgets/pulls",
            LinkToRepository { .owner = "acme", .repo = "widgets", .kind = GithubRepoTargetKind::PullRequestList } },
        { "bad owner name never reaches a page", "https://github.com/ac%2Fme/widgets", LinkToBrowser {} },
        { "non-GitHub link", "https://example.com/owner/repo/pull/5", LinkToBrowser {} },
        { "mailto", "mailto:someone@example.com", LinkToBrowser {} },
        { "our own scheme", "norla://github/owner/repo/pull/5", LinkRefused {} },
        { "javascript", "javascript:alert(1)", LinkRefused {} },
        { "file", "FILE:///etc/passwd", LinkRefused {} },
        { "Ctrl held: the browser", "https://github.com/owner/repo/pull/5", LinkToBrowser {}, true },
        { "Ctrl held on a refused scheme", "norla://x", LinkRefused {}, true },
    };
    const auto loaded = commits();
    for (const Case& c : cases) {
        LinkSource source { .commits = loaded, .secondary_held = c.secondary };
        // Without this context the link to pull request 5 must route as any other pull request.
        // The source is built anew for each row, so the context of one row cannot leak into the
        // next.
        if (c.shown)
            source.current_pr = CurrentPrContext { .owner = "owner", .repo = "repo", .number = 5 };
        // EXPECT rather than ASSERT, so that one failing row does not hide the results of the rows
        // after it.
        EXPECT_EQ(route_gfm_link(c.url, source), c.expected) << c.name;
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
