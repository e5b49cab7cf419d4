/*
 * Checks the reading of a full pull request record, of the answer to a description edit and of the
 * lookup by branch. The first two tests share one example body: one compares its fields, the other
 * reads edited copies to pin down which keys may be missing or null and which numbers fit. A third
 * test reads the record as an array, where position replaces the key. The last one contrasts an
 * envelope that must hold a pull request with one that may be empty.
 */
#include "workspace/api/github_pull_request_details.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

// Filled during static initialisation, before the tests run. It is const, so the edits below work
// on copies and one test cannot change what the next one reads.
const std::string kDetails(world_body("GET", "/github/pr/42?org=acme&repo=widgets"));

TEST(GithubPullRequestDetailsRecord, ReadsTheExampleWithNestedRecords)
{
    auto details = platform::json::read<GithubPullRequestDetailsResponse>(kDetails);
    ASSERT_TRUE(details.has_value()) << details.error().to_string();
    const GithubPullRequestDetails& pr = details->pull_request;
    EXPECT_EQ(pr.number, 42u);
    EXPECT_EQ(pr.node_id, "PR_kwDOH7c2ks5qTz0A");
    EXPECT_EQ(pr.state, GithubPullRequestState::Open);
    EXPECT_FALSE(pr.merged_at.has_value());
    EXPECT_EQ(pr.head_ref_name, "feature/retry-budget");
    // The record is compared as a whole, so a wrong avatar address or bot flag fails as well as a
    // wrong login.
    EXPECT_EQ(pr.author,
        (GithubPullRequestAuthor { "mira-dev", "https://avatars.githubusercontent.com/u/1000002?v=4", false }));
    // The reviewer comes with a login only; the inner {} is the absent avatar_url.
    EXPECT_EQ(pr.requested_reviewers, (std::vector<GithubPullRequestFilterOptionUser> { { "tess-w", {} } }));
    EXPECT_EQ(pr.labels.size(), 2u);
    // head_repository is optional, so this also fails when it is absent. Here the head branch
    // lives in acme/widgets itself and not in a fork.
    EXPECT_EQ(pr.head_repository, (GithubRepository { "acme", "widgets" }));
    EXPECT_EQ(pr.changed_files, 4u);
}

TEST(GithubPullRequestDetailsRecord, FollowsTheReadingRules)
{
    // Edits that drop a key also drop one comma, so the text stays valid JSON and the missing key
    // is the only thing tested. The null body row turns the start of the old text into the value
    // of a new key "x", which is skipped as unknown, so the long body need not be repeated. Counts
    // fill the whole unsigned 64-bit range: 18446744073709551615 reads and one more is refused, as
    // are -1 and 2.0. A repeated key is refused even when both values agree, and white space may
    // follow the value but a second value may not.
    expect_read_cases<GithubPullRequestDetailsResponse>({
        { "missing assignee lists read as empty",
            replaced(replaced(kDetails, R"("requested_reviewers":[{"login":"tess-w"}],)", ""),
                R"("assignees":[{"login":"mira-dev","avatar_url":"https://avatars.githubusercontent.com/u/1000002?v=4"}],)",
                ""),
            "" },
        { "null optionals read as absent",
            replaced(replaced(kDetails, R"("head_repository":{"owner":"acme","repo":"widgets"})",
                         R"("head_repository": null)"),
                R"("body":"Caps)", R"("body": null, "x": "Caps)"),
            "" },
        { "empty author",
            replaced(kDetails,
                R"("author":{"login":"mira-dev","avatar_url":"https://avatars.githubusercontent.com/u/1000002?v=4","is_bot":false})",
                R"("author": {})"),
            "" },
        { "unknown nested key skipped",
            replaced(kDetails, R"("draft":false,)", R"("draft": false, "extra": {"a": [1, {"b": null}]},)"), "" },
        { "largest u64", replaced(kDetails, R"("comments":2)", R"("comments": 18446744073709551615)"), "" },
        { "trailing white space", kDetails + " \n\t", "" },
        { "labels missing",
            replaced(kDetails,
                R"("labels":[{"name":"enhancement","color":"a2eeef"},{"name":"network","color":"0e8a16"}],)", ""),
            R"(missing key "labels")" },
        { "assignees null",
            replaced(kDetails, R"("requested_reviewers":[{"login":"tess-w"}])", R"("requested_reviewers": null)"),
            "requested_reviewers" },
        { "repeated key with equal value",
            replaced(kDetails, R"("draft":false,)", R"("draft": false, "title": "Add retry budget to HTTP fetcher",)"),
            R"(duplicate key "title")" },
        { "state in capitals", replaced(kDetails, R"("state":"open")", R"("state": "Open")"),
            R"(expected one of "open", "closed")" },
        { "negative count", replaced(kDetails, R"("comments":2)", R"("comments": -1)"), "comments" },
        { "fractional count", replaced(kDetails, R"("comments":2)", R"("comments": 2.0)"), "comments" },
        { "count past u64", replaced(kDetails, R"("comments":2)", R"("comments": 18446744073709551616)"), "comments" },
        { "null author",
            replaced(kDetails,
                R"("author":{"login":"mira-dev","avatar_url":"https://avatars.githubusercontent.com/u/1000002?v=4","is_bot":false})",
                R"("author": null)"),
            "author" },
        { "null envelope member", R"({"pullRequest": null})", "struct GithubPullRequestDetails" },
        { "empty envelope", "{}", R"(missing key "pullRequest")" },
        { "wrong type", R"({"pullRequest": "42"})", "struct GithubPullRequestDetails" },
        { "second value", kDetails + " {}", "trailing characters" },
        { "array form too short", R"({"pullRequest": ["PR_1", 1]})",
            "struct GithubPullRequestDetails with 26 elements" },
    });
}

// Values are matched to the key list of GithubPullRequestDetails in the .cpp file, so adding,
// removing or moving a key there means changing this text too. Keys that may be missing from an
// object still take a place here, as the two empty lists show.
TEST(GithubPullRequestDetailsRecord, ReadsTheArrayFormInFieldOrder)
{
    // There are 26 values: the eighth, "m", is merged_at and the twenty-third, 6, is
    // changed_files. Object and array forms may be mixed, as the author and the repository show.
    auto array = R"({"pullRequest": ["N", 7, "t", "closed", true, "c", "u", "m", "mb", "b", "h", "main", "topic", null,
        {"login": "x"}, [], [], 1, 2, 3, 4, 5, 6, [], ["acme", "widgets"], null]})";
    auto details = platform::json::read<GithubPullRequestDetailsResponse>(array);
    ASSERT_TRUE(details.has_value()) << details.error().to_string();
    EXPECT_EQ(details->pull_request.number, 7u);
    // Times are not parsed, so a text as short as "m" is kept as it is.
    EXPECT_EQ(details->pull_request.merged_at, "m");
    EXPECT_EQ(details->pull_request.changed_files, 6u);
    EXPECT_EQ(details->pull_request.repository, (GithubRepository { "acme", "widgets" }));
}

TEST(GithubPullRequestEnvelopes, DescriptionUpdateAndBranchLookup)
{
    const std::string update(world_body("PATCH", "/github/pr/42?org=acme&repo=widgets", R"({"body":"Caps retries."})"));
    // The body may be null, but number and updated_at must be sent. The updated_at pattern takes
    // the comma before the key, whereas the number pattern takes the one after it.
    expect_read_cases<GithubPullRequestDescriptionUpdateResponse>({
        { "example", update, "" },
        { "body null", replaced(update, R"("body":"Caps retries.")", R"("body": null)"), "" },
        { "number missing", replaced(update, R"("number":42,)", ""), R"(missing key "number")" },
        { "updated_at missing", replaced(update, R"(,"updated_at":"2025-03-05T17:00:00Z")", ""),
            R"(missing key "updated_at")" },
        { "envelope null", R"({"pullRequest": null})", "struct GithubPullRequestDescriptionUpdate" },
    });

    // The slash of the branch name is written as %2F because it is part of a query value.
    const std::string branch(world_body("GET", "/github/repos/acme/widgets/pr/branch?branch=feature%2Fretry-budget"));
    auto found = platform::json::read<GithubPullRequestResponse>(branch);
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    EXPECT_EQ(found->pull_request->number, 42u);
    // A missing key and a null both mean that no pull request was found. The details envelope
    // refuses both.
    EXPECT_EQ(platform::json::read<GithubPullRequestResponse>("{}").value().pull_request, std::nullopt);
    EXPECT_EQ(
        platform::json::read<GithubPullRequestResponse>(R"({"pullRequest": null})").value().pull_request, std::nullopt);
    // created_at, comments_count and author may be missing from this shorter record, yet a null
    // comments_count is refused: a default covers absence only. updated_at has no default.
    // "merged" is not a state.
    expect_read_cases<GithubPullRequestResponse>({
        { "list defaults",
            replaced(
                replaced(replaced(branch, R"("created_at":"2025-03-03T09:15:00Z",)", ""), R"("comments_count":2,)", ""),
                R"("author":{"login":"mira-dev","avatar_url":"https://avatars.githubusercontent.com/u/1000002?v=4","is_bot":false},)",
                ""),
            "" },
        { "merged state", replaced(branch, R"("state":"open")", R"("state": "merged")"), "unknown value \"merged\"" },
        { "null defaulted field", replaced(branch, R"("comments_count":2)", R"("comments_count": null)"),
            "comments_count" },
        { "item without updated_at", replaced(branch, R"("updated_at":"2025-03-05T16:40:12Z",)", ""),
            R"(missing key "updated_at")" },
    });
}

} // namespace
} // namespace workspace::api
