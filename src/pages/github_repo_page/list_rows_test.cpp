// The list tabs' pure rules: which list a record goes to, row matching, the active filter
// chips and the base-branch select's items.

#include <gtest/gtest.h>

#include "pages/github_repo_page/list_rows.h"

namespace workspace::github_repo_page {
namespace {

using Reason = api::GithubIssueStateReason;

// Sets the two fields that issue_list_of reads, plus a number that the matching test later
// overwrites.
api::GithubIssue issue(std::string state, std::optional<Reason> reason)
{
    api::GithubIssue i;
    i.number = 5;
    i.state = std::move(state);
    i.state_reason = reason;
    return i;
}

TEST(RepoListRows, RecordsGoToTheListTheirOwnDataNames)
{
    // One row per combination of state and reason, with the list expected for it. The rows with
    // "OPEN" show that a state in other letter case is treated as not open, after which the reason
    // decides.
    struct IssueCase {
        const char* state;
        std::optional<Reason> reason;
        RepoIssueStateTab list;
    };
    const IssueCase issues[] = {
        { "open", std::nullopt, RepoIssueStateTab::Open },
        { "open", Reason::Reopened, RepoIssueStateTab::Open },
        { "closed", Reason::Completed, RepoIssueStateTab::Closed },
        { "closed", Reason::Reopened, RepoIssueStateTab::Closed },
        { "closed", std::nullopt, RepoIssueStateTab::Closed },
        { "closed", Reason::NotPlanned, RepoIssueStateTab::NotPlanned },
        { "closed", Reason::Duplicate, RepoIssueStateTab::NotPlanned },
        { "OPEN", std::nullopt, RepoIssueStateTab::Closed }, // the split compares exactly
        { "OPEN", Reason::Duplicate, RepoIssueStateTab::NotPlanned },
    };
    for (const auto& c : issues)
        EXPECT_EQ(issue_list_of(issue(c.state, c.reason)), c.list) << c.state;

    // A default record has no merge time and is not Closed, so it starts out in Open. Setting
    // merged_at alone then moves it, with the state left untouched.
    api::GithubPullRequest pr;
    EXPECT_EQ(pull_request_list_of(pr), RepoPullRequestStateTab::Open);
    pr.merged_at = "2025-01-01T00:00:00Z";
    EXPECT_EQ(pull_request_list_of(pr), RepoPullRequestStateTab::Merged) << "merged even from the open request";
    // Has to be cleared before Closed is tried, because a merge time outranks the state and the
    // result would still be Merged.
    pr.merged_at.reset();
    pr.state = api::GithubPullRequestState::Closed;
    EXPECT_EQ(pull_request_list_of(pr), RepoPullRequestStateTab::Closed);

    EXPECT_EQ(pull_request_state_tab_from_index(1), RepoPullRequestStateTab::Merged);
    EXPECT_EQ(pull_request_state_tab_from_index(2), RepoPullRequestStateTab::Closed);
    // Index 7 lies beyond the three tabs and checks the fallback to Open.
    EXPECT_EQ(pull_request_state_tab_from_index(7), RepoPullRequestStateTab::Open);
}

TEST(RepoListRows, RowsMatchTitleNumberLabelsAndPeople)
{
    api::GithubPullRequest pr;
    pr.number = 123;
    pr.title = "Ünicode Title";
    pr.author.login = "mira-dev[bot]";
    // The mixed case and the hyphen let "work" test a lower-cased match in the middle of a label.
    pr.labels = { { .name = "Net-Work", .color = std::nullopt } };
    const GithubRepoPullRequestRow pr_row { std::make_shared<const api::GithubPullRequest>(pr) };

    api::GithubIssue with_user = issue("open", std::nullopt);
    // Chosen to contain "12" at its end, while 123 has it at the start, so one query finds all
    // three rows by number.
    with_user.number = 4012;
    with_user.title = "Crash";
    with_user.user = api::GithubIssueUser { .login = "tess-w", .name = "Tess W.", .avatar_url = std::nullopt };
    // Copied before the user is removed, so the two issues differ in nothing else and any
    // difference in matching comes from the user.
    api::GithubIssue without_user = with_user;
    without_user.user.reset();
    const GithubRepoIssueRow user_row { std::make_shared<const api::GithubIssue>(with_user) };
    const GithubRepoIssueRow no_user_row { std::make_shared<const api::GithubIssue>(without_user) };

    struct Case {
        const char* query;
        bool pr, issue_with_user, issue_without_user;
    };
    // The query "w." can match only the display name, as the login has no dot, whereas "TESS" is
    // found in the login already.
    const Case cases[] = {
        { "", true, true, true }, { "ünicode", true, false, false }, // Unicode lower-casing
        { "12", true, true, true }, // digits inside the number
        { "#123", false, false, false }, // a plain substring
        { "work", true, false, false }, // a label
        { "mira-dev", true, false, false }, // the author's display name
        { "TESS", false, true, false }, // login; an issue without a user only by its own data
        { "w.", false, true, false }, // name
        { " crash", false, false, false }, // not trimmed
    };
    // Runs each query against all three rows and prints it on failure to identify the case.
    for (const Case& c : cases) {
        EXPECT_EQ(pr_row.matches(c.query), c.pr) << c.query;
        EXPECT_EQ(user_row.matches(c.query), c.issue_with_user) << c.query;
        EXPECT_EQ(no_user_row.matches(c.query), c.issue_without_user) << c.query;
    }
}

TEST(RepoListRows, ChipsListTheActiveFiltersInOrder)
{
    using Chip = RepoPullRequestFilterChip;
    api::GithubPullRequestSearchFilters filters;
    // Pins the defaults that count as inactive: any review state, drafts included, no base and the
    // recently updated sort.
    EXPECT_TRUE(repo_pull_request_filter_chips(filters).empty());
    // The fields are filled in a different order from the expected chips, so the order checked
    // comes from the function and not from the assignments.
    filters.requested_reviewers = { "rev" };
    filters.labels = { "bug" };
    filters.sort = api::GithubPullRequestSearchSort::CreatedAsc;
    filters.base = " main ";
    filters.include_drafts = false;
    filters.review_status = api::GithubPullRequestReviewStatus::Approved;
    // Chips are compared by kind, token kind and text, so this also checks that only tokens carry
    // a token kind and that the base was trimmed.
    EXPECT_EQ(repo_pull_request_filter_chips(filters),
        (std::vector<Chip> { { Chip::Kind::Token, RepoFilterTokenKind::Labels, "bug" },
            { Chip::Kind::Token, RepoFilterTokenKind::RequestedReviewers, "rev" },
            { Chip::Kind::ReviewStatus, std::nullopt, "Approved" },
            { Chip::Kind::ExcludeDrafts, std::nullopt, "No drafts" }, { Chip::Kind::Base, std::nullopt, "main" },
            { Chip::Kind::Sort, std::nullopt, "Oldest" } }));
    api::GithubPullRequestSearchFilters blank_base;
    blank_base.base = "  ";
    EXPECT_TRUE(repo_pull_request_filter_chips(blank_base).empty()) << "a blank base is no filter";

    api::GithubIssueSearchFilters issue_filters;
    EXPECT_FALSE(issue_filters_active(issue_filters));
    issue_filters.sort = api::GithubPullRequestSearchSort::CommentsDesc;
    EXPECT_TRUE(issue_filters_active(issue_filters)) << "the sort alone enables Clear";
}

TEST(RepoListRows, TheBaseSelectSortsIgnoringCaseAndKeepsTheCurrentBase)
{
    // Reduces the items to their values, which keeps the expected lists short; titles are checked
    // separately at the end.
    auto values = [](const std::vector<kit::SelectItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.value);
        return out;
    };
    using Texts = std::vector<std::string>;
    // The blank name is dropped and the rest sort to alpha, Dev, dev, main, main. Removing
    // case-equal neighbours leaves alpha, Dev and main after the leading any-base item.
    EXPECT_EQ(values(pull_request_base_select_items({ "main", "Dev", "alpha", " ", "dev", "main" }, std::nullopt)),
        (Texts { "", "alpha", "Dev", "main" }));
    EXPECT_EQ(
        values(pull_request_base_select_items({ "main" }, " release/1.0 ")), (Texts { "", "main", "release/1.0" }))
        << "a base no branch has stays selectable";
    // With no branches and no base the any-base item is still present, so front() has something to
    // return.
    EXPECT_EQ(pull_request_base_select_items({}, std::nullopt).front().title, "Any base branch");
}

} // namespace
} // namespace workspace::github_repo_page
