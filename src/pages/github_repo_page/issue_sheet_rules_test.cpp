// The issue sheet's rules without a window: where a link leads, who wrote and may edit
// which comment, and the width a drag of the handle gives.

#include <gtest/gtest.h>

#include "pages/github_repo_page/issue_sheet_rules.h"
#include "pages/github_repo_page/list_rows.h"

namespace workspace::github_repo_page {
namespace {

using Comment = api::GithubIssueDetailsComment;
using User = api::GithubIssueUser;

// Runs each address through the router as if the sheet showed acme/widgets #17, and compares the
// index of the alternative that comes back.
TEST(IssueSheetLinks, RouteByWhatTheyName)
{
    using R = IssueLinkRoute;
    struct Case {
        const char* url;
        bool ctrl;
        std::size_t route; // index into IssueLinkRoute
    };
    // The numbers follow the order of the variant: 0 asset, 1 browser, 2 shown issue, 3 other
    // issue, 4 repository, 5 pull request. Reordering the alternatives means renumbering this
    // table. The attachment appears with and without Ctrl because its route must not change, while
    // issue 23 moves from 3 to 1.
    const Case cases[] = {
        { "https://github.com/acme/widgets/issues/17", false, 2 },
        { "https://github.com/ACME/Widgets/issues/17#issuecomment-8102", false, 2 },
        { "https://github.com/acme/widgets/issues/23", false, 3 },
        { "https://github.com/acme/gadgets/issues/1", false, 4 },
        { "https://github.com/acme/widgets", false, 4 },
        { "https://github.com/acme/widgets/pulls", false, 4 },
        { "https://github.com/acme/widgets/pull/42", false, 5 },
        { "https://github.com/user-attachments/assets/abc", false, 0 },
        { "https://github.com/user-attachments/assets/abc", true, 0 },
        { "https://github.com/acme/widgets/issues/23", true, 1 },
        { "https://example.com/x", false, 1 },
        { "https://github.com/acme/..%2F..%2Fx/issues/2", false, 1 },
    };
    for (const Case& c : cases) {
        const R route = route_issue_sheet_link(c.url, "acme", "widgets", 17, c.ctrl);
        EXPECT_EQ(route.index(), c.route) << c.url << (c.ctrl ? " with Ctrl" : "");
    }
    // The table compares indexes alone, so the comment id carried by a route is checked apart from
    // it.
    auto other = route_issue_sheet_link(
        "https://github.com/acme/widgets/issues/23#issuecomment-5", "acme", "widgets", 17, false);
    ASSERT_TRUE(std::holds_alternative<IssueLinkToOtherIssue>(other));
    EXPECT_EQ(std::get<IssueLinkToOtherIssue>(other).comment_id, 5u);
}

TEST(IssueSheetPeople, AuthorNames)
{
    struct Case {
        std::optional<User> user;
        std::string shown;
    };
    // A name of white space counts as no name and falls back to the login; a blank login in turn
    // falls back to "unknown".
    const Case cases[] = {
        { std::nullopt, "unknown" },
        { User { .login = "jonas-k", .name = std::nullopt }, "jonas-k" },
        { User { .login = "jonas-k", .name = "  " }, "jonas-k" },
        { User { .login = "jonas-k", .name = "Jonas K." }, "Jonas K." },
        { User { .login = " ", .name = "" }, "unknown" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(issue_user_display_name(c.user), c.shown) << c.shown;
}

TEST(IssueSheetPeople, OnlyTheAccountsOwnCommentsAreEditable)
{
    // Ids 1 and 2 differ in letter case alone, 4 has no author, and 5 has a login that merely
    // begins with the viewer's, which catches a prefix match.
    api::GithubIssueDetails issue;
    issue.comments = {
        Comment { .id = 1, .user = User { .login = "mira-dev" } },
        Comment { .id = 2, .user = User { .login = "Mira-Dev" } },
        Comment { .id = 3, .user = User { .login = "jonas-k" } },
        Comment { .id = 4, .user = std::nullopt },
        Comment { .id = 5, .user = User { .login = "mira-dev2" } },
    };
    struct Case {
        const char* name;
        std::optional<std::string> login;
        std::set<std::uint64_t> editable;
    };
    // The empty login is a case of its own beside the absent one: both must give an empty set.
    const Case cases[] = {
        { "the login, letter case aside", "mira-dev", { 1, 2 } },
        { "another login", "jonas-k", { 3 } },
        { "no login", std::nullopt, {} },
        { "an empty login", "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(editable_issue_comment_ids(c.login, issue), c.editable) << c.name;
    EXPECT_TRUE(editable_issue_comment_ids("mira-dev", std::nullopt).empty()) << "no issue";
}

TEST(IssueSheetFrame, ADragKeepsTheWidthWithinBounds)
{
    struct Case {
        float viewport, pointer, width;
    };
    // The raw widths are 900, -100, 1300, 1450 and 400. The first is kept, the negative one and
    // 400 rise to 600, and the two above 1200 drop to it. The last row shows that the minimum
    // holds even where half of the sheet's viewport would be less.
    const Case cases[] = {
        { 1400, 500, 900 },
        { 1400, 1500, 600 },
        { 1400, 100, 1200 },
        { 1400, -50, 1200 },
        { 700, 300, 600 },
    };
    // The pointer position labels a failure, as it differs in each row.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(issue_sheet_width_for_drag(c.viewport, c.pointer), c.width) << c.pointer;
}

} // namespace
} // namespace workspace::github_repo_page
