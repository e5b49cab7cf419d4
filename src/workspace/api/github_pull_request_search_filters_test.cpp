/*
 * Tests the search filters' JSON form and normalising, along with two neighbours: the home page's
 * pull-request tabs, which hold such filters, and the filter options. JSON tests go through read
 * and write and match errors by a piece of their text, so the rest of a message may change freely.
 * Normalising tests compare whole values, which also catches a field that was changed by accident.
 * Tables of cases print their input on failure to show which row broke.
 */
#include "workspace/api/github_home_pull_request_tab.h"
#include "workspace/api/github_pull_request_filter_options.h"
#include "workspace/api/github_pull_request_search_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using platform::json::read;
using platform::json::write;
using ::testing::HasSubstr;

// The adjacent raw literals join into one text without spaces or line breaks, which is the compact
// form the writer must give. Key order counts too, because the comparison is by exact text.
constexpr std::string_view kDefaultJson = R"({"repos":[],"labels":[],"authors":[],"assignees":[],)"
                                          R"("requested_reviewers":[],"review_status":"any","include_drafts":true,)"
                                          R"("base":null,"sort":"updated_desc"})";

TEST(GithubPullRequestSearchFilters, WritesAllNineKeysInOrderAndReadsItsOwnText)
{
    EXPECT_EQ(write(GithubPullRequestSearchFilters {}), kDefaultJson);

    // Each of the nine fields differs from its default here. A field lost on the way out or back
    // would return as its default and fail the final comparison.
    GithubPullRequestSearchFilters full {
        .repos = { "acme/widgets" },
        .labels = { "bug", "say \"hi\"\n" },
        .authors = { "@me" },
        .assignees = { "tess-w" },
        .requested_reviewers = { "jonas-k", "ärger" },
        .review_status = GithubPullRequestReviewStatus::ChangesRequested,
        .include_drafts = false,
        .base = "main",
        .sort = GithubPullRequestSearchSort::CommentsDesc,
    };
    std::string text = write(full);
    // Inside the raw literal, the backslashes are real characters: the quote and the line feed in
    // the label must be written as two-character escapes.
    EXPECT_THAT(text, HasSubstr(R"("labels":["bug","say \"hi\"\n"])"));
    EXPECT_THAT(text,
        HasSubstr(R"("review_status":"changes_requested","include_drafts":false,"base":"main",)"
                  R"("sort":"comments_desc"})"));
    auto back = read<GithubPullRequestSearchFilters>(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, full);
}

TEST(GithubPullRequestSearchFilters, ReadsMissingKeysAsDefaultsAndRejectsBadValues)
{
    GithubPullRequestSearchFilters defaults;
    GithubPullRequestSearchFilters no_drafts;
    no_drafts.include_drafts = false;
    // Reading does not trim. A base of two spaces comes back as it was sent, and turning it into
    // an absent one is left to normalising.
    GithubPullRequestSearchFilters blank_base;
    blank_base.base = "  ";

    struct Case {
        std::string_view text;
        std::optional<GithubPullRequestSearchFilters> expected; // absent: rejected
        std::string_view error = {};
    };
    // A key with a default may be left out but may not be null: "{}" reads, while null for labels,
    // include_drafts or review_status is rejected. Only base takes null, as its field is optional.
    // Enum texts match by exact case, so "Any" fails, and unknown keys are skipped whatever they
    // hold.
    const Case cases[] = {
        { "{}", defaults },
        { R"( {"labels":[]} )", defaults },
        { R"({"include_drafts":false})", no_drafts },
        { R"({"base":null})", defaults },
        { R"({"base":"  "})", blank_base },
        { R"({"future":{"x":[1,{}]},"other":[null]})", defaults },
        { R"({"labels":null})", std::nullopt, "labels" },
        { R"({"labels":["a",1]})", std::nullopt, "labels[1]" },
        { R"({"include_drafts":null})", std::nullopt, "include_drafts" },
        { R"({"review_status":null})", std::nullopt, "review_status" },
        { R"({"review_status":"Any"})", std::nullopt, R"("any", "none", "required", "approved", "changes_requested")" },
        { R"({"sort":"newest"})", std::nullopt, "sort" },
        { R"({"repos":[],"repos":[]})", std::nullopt, R"(duplicate key "repos")" },
        { R"("filters")", std::nullopt, "struct GithubPullRequestSearchFilters" },
        { "null", std::nullopt, "struct GithubPullRequestSearchFilters" },
        { "{} {}", std::nullopt },
        { "{", std::nullopt },
    };
    for (const Case& c : cases) {
        auto result = read<GithubPullRequestSearchFilters>(c.text);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().to_string();
            EXPECT_EQ(*result, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(result.has_value()) << c.text;
            // The last two cases give no error text. An empty substring is found in any message,
            // so for them only the rejection itself is checked.
            EXPECT_THAT(result.error().to_string(), HasSubstr(c.error)) << c.text;
        }
    }
}

TEST(NormalizeNonEmptyList, TrimsDropsEmptiesAndKeepsTheFirstOfAsciiCaseVariants)
{
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    // Trimming comes before comparing: "  Bug " becomes "Bug" and then shuts out "bug" and "BUG".
    // In the second case "B" is dropped as a repeat of "b", and "c" moves up behind "a" without
    // any sorting.
    const Case cases[] = {
        { { "  Bug ", "bug", "BUG", "" }, { "Bug" } },
        { { "b", "a", "B", "c" }, { "b", "a", "c" } },
        // Only ASCII letters fold: Ä and ä stay apart.
        { { "\xC3\x84rger", "\xC3\xA4rger" }, { "\xC3\x84rger", "\xC3\xA4rger" } },
        // No-break, ideographic and Ogham spaces, tab and line separator are white space.
        { { "\xC2\xA0\xC2\xA0", "\xE3\x80\x80", "\xE1\x9A\x80x\t", "\xE2\x80\xA8" }, { "x" } },
        // A zero-width space is not white space.
        { { "\xE2\x80\x8B" }, { "\xE2\x80\x8B" } },
        { {}, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_non_empty_list(c.input), c.expected) << ::testing::PrintToString(c.input);
}

TEST(NormalizeGithubPullRequestFilters, NormalisesEachListAndTheBaseOnItsOwn)
{
    // "bug" stands in both labels and authors on purpose: repeats are dropped within one list,
    // never across lists, so both must survive.
    GithubPullRequestSearchFilters filters {
        .repos = { " acme/widgets", "ACME/widgets" },
        .labels = { "bug" },
        .authors = { "bug", " @me " },
        .assignees = { "" },
        .requested_reviewers = { "tess-w" },
        .review_status = GithubPullRequestReviewStatus::Approved,
        .include_drafts = false,
        .base = "\tmain ",
        .sort = GithubPullRequestSearchSort::CreatedAsc,
    };
    // Starting from a copy of the input means that labels, reviewers, review status, drafts and
    // sort are expected to come through unchanged.
    GithubPullRequestSearchFilters expected = filters;
    expected.repos = { "acme/widgets" };
    expected.authors = { "bug", "@me" };
    expected.assignees = {};
    expected.base = "main";

    GithubPullRequestSearchFilters once = normalize_github_pull_request_filters(filters);
    EXPECT_EQ(once, expected);
    // A second pass must be a no-op, so filters that are already normal can be normalised again
    // without harm.
    EXPECT_EQ(normalize_github_pull_request_filters(once), once);

    // A no-break space followed by a plain one trims to nothing, so the base must become absent
    // and not an empty text.
    filters.base = "\xC2\xA0 ";
    EXPECT_EQ(normalize_github_pull_request_filters(filters).base, std::nullopt);
}

TEST(GithubHomePullRequestTab, NormalisingTrimsIdentifierAndNameAndFilters)
{
    // The tab's filters go through the same list rule: " x " is trimmed to "x", and "X" is then
    // dropped as its repeat.
    GithubHomePullRequestTab tab { .id = " mine ", .name = "\tMine\n" };
    tab.filters.labels = { " x ", "X" };
    GithubHomePullRequestTab normal = normalize_github_home_pull_request_tab(tab);
    EXPECT_EQ(normal.id, "mine");
    EXPECT_EQ(normal.name, "Mine");
    EXPECT_EQ(normal.filters.labels, std::vector<std::string> { "x" });
    // A blank identifier is not refused here; it comes back as an empty text.
    EXPECT_EQ(normalize_github_home_pull_request_tab({ .id = " ", .name = "" }).id, "");
}

TEST(GithubHomePullRequestTab, SeedsMyOpenPullRequestsThenNeedReview)
{
    // Position matters as well as content, since the checks below address the tabs by index.
    auto tabs = seed_github_home_pull_request_tabs();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].id, "github-home-my-open-prs");
    EXPECT_EQ(tabs[0].name, "My Open PRs");
    // Compared as written text, so this covers both the seeded "@me" author and the defaults of
    // the other eight keys.
    EXPECT_EQ(write(tabs[0].filters),
        R"({"repos":[],"labels":[],"authors":["@me"],"assignees":[],"requested_reviewers":[],"review_status":"any",)"
        R"("include_drafts":true,"base":null,"sort":"updated_desc"})");
    EXPECT_EQ(tabs[1].id, "github-home-need-review");
    EXPECT_EQ(tabs[1].name, "Need Review");
    // Built from the defaults, so the second tab may differ from them in the requested reviewer
    // alone.
    GithubPullRequestSearchFilters need_review;
    need_review.requested_reviewers = { "@me" };
    EXPECT_EQ(tabs[1].filters, need_review);
}

TEST(GithubPullRequestFilterOptions, ReadsMissingListsAsEmptyAndRejectsIncompleteEntries)
{
    auto empty = read<GithubPullRequestFilterOptions>("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, GithubPullRequestFilterOptions {});

    // The label's "color" is not part of the record and is skipped, leaving a label that holds
    // just its name. A null avatar_url reads as absent.
    auto options = read<GithubPullRequestFilterOptions>(
        R"({"labels":[{"name":"bug","color":"d73a4a"}],"assignees":[{"login":"tess-w","avatar_url":null}]})");
    ASSERT_TRUE(options.has_value()) << options.error().to_string();
    EXPECT_EQ(options->labels, (std::vector<GithubPullRequestFilterOptionLabel> { { "bug" } }));
    EXPECT_EQ(options->assignees, (std::vector<GithubPullRequestFilterOptionUser> { { "tess-w", std::nullopt } }));
    EXPECT_TRUE(options->authors.empty());

    // Lists may be left out but not null, and each entry needs its identifying key. A bare login
    // in place of a user object is refused. The last case shows that "[]" is not another way to
    // write "{}": a record given as an array needs all its elements, here 3.
    const std::pair<std::string_view, std::string_view> rejected[] = {
        { R"({"labels":null})", "labels" },
        { R"({"authors":[{"avatar_url":"a"}]})", R"(missing key "login")" },
        { R"({"labels":[{}]})", R"(missing key "name")" },
        { R"({"authors":["mira-dev"]})", "struct GithubPullRequestFilterOptionUser" },
        { "[]", "struct GithubPullRequestFilterOptions with 3 elements" },
    };
    for (auto [text, error] : rejected) {
        auto result = read<GithubPullRequestFilterOptions>(text);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_THAT(result.error().to_string(), HasSubstr(error)) << text;
    }
}

} // namespace
} // namespace workspace::api
