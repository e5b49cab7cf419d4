/*
 * Checks that review answers read into their records and that texts breaking the records' rules
 * are rejected. A canned body from world_body goes through platform::json::read and is compared
 * with expected values; the same text, altered in one spot by replaced, then feeds
 * expect_read_cases. In those case tables the last text is a piece of the expected error, and an
 * empty one goes with input that must read.
 */
#include "workspace/api/github_pull_request_reviews.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

TEST(GithubPullRequestReviewRecords, ReadReviewsByTheExactStateTexts)
{
    // Kept as a string of its own because the rejection cases further down are edits of this same
    // text.
    const std::string reviews(world_body("GET", "/github/pr/42/reviews?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestReviewsResponse>(reviews);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    // The size must hold before the entries are indexed, since indexing a vector past its end is
    // undefined.
    ASSERT_EQ(read->reviews.size(), 3u);
    EXPECT_EQ(read->reviews[0].user,
        (GithubPullRequestReviewUser { "jonas-k", "https://avatars.githubusercontent.com/u/1000003?v=4" }));
    // Comparing the whole record also pins what is absent: the two empty braces are body and
    // commit_id, and the inner one is the user's avatar_url.
    EXPECT_EQ(read->reviews[1],
        (GithubPullRequestReview { 7002, {}, GithubPullRequestReviewState::Commented, "2025-03-04T17:45:10Z", {},
            "https://github.com/acme/widgets/pull/42#pullrequestreview-7002",
            GithubPullRequestReviewUser { "mira-dev", {} } }));
    EXPECT_EQ(read->reviews[2].state, GithubPullRequestReviewState::Approved);

    // The reviews here carry just id, state and html_url, so these cases also show that the other
    // keys may be left out. An id of -1 fails because the field is unsigned.
    expect_read_cases<GithubPullRequestReviewsResponse>({
        { "no reviews", R"({"reviews": []})", "" },
        { "each state text",
            R"({"reviews": [)"
            R"({"id": 1, "state": "COMMENTED", "html_url": "u"}, {"id": 2, "state": "CHANGES_REQUESTED", "html_url": "u"},)"
            R"({"id": 3, "state": "DISMISSED", "html_url": "u"}, {"id": 4, "state": "PENDING", "html_url": "u"}]})",
            "" },
        { "empty object", "{}", R"(missing key "reviews")" },
        { "state lower case", replaced(reviews, R"("state":"APPROVED")", R"("state": "approved")"),
            R"(expected one of "COMMENTED", "APPROVED", "CHANGES_REQUESTED", "DISMISSED", "PENDING")" },
        { "no html_url",
            replaced(reviews, R"(,"html_url":"https://github.com/acme/widgets/pull/42#pullrequestreview-7002")", ""),
            R"(missing key "html_url")" },
        { "negative id", replaced(reviews, R"("id":7002)", R"("id": -1)"), "id" },
        { "user without login", replaced(reviews, R"("user":{"login":"jonas-k",)", R"("user": {)"),
            R"(missing key "login")" },
    });

    auto single = platform::json::read<GithubPullRequestReviewResponse>(
        world_body("POST", "/github/pr/42/reviews?org=acme&repo=widgets", R"({"event":"APPROVE"})"));
    ASSERT_TRUE(single.has_value()) << single.error().to_string();
    EXPECT_EQ(single->review.id, 7004u);
    // The list answer is no substitute for the single one: "reviews" does not count as "review",
    // so the required key is reported as missing.
    expect_read_cases<GithubPullRequestReviewResponse>(
        { { "review missing", R"({"reviews": []})", R"(missing key "review")" } });
}

} // namespace
} // namespace workspace::api
