/*
 * Runs the client's calls for pull request files, reviews, comments, checks and merge readiness
 * against a stub server and checks both directions: the request that went out and the value read
 * back. A test registers an answer for a method and path, makes the call through `api_`, then
 * takes the recorded request with only_request() and compares its query and body as exact strings.
 * Answer bodies mostly come from world_body(), looked up by method, path with query and, for
 * writes, a sample request body. Stubs are registered without the query, so one answer can serve
 * several cases, and registering the same route again puts a new answer in place for the calls
 * that follow.
 */
#include "workspace/api/api_client.h"

#include "workspace/api/endpoint_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace workspace::api {
namespace {

using testing::world_body;

class PullRequestContentEndpoints : public testing::EndpointTest { };

// Covers the reads that take no extra parameter. The files read has its own test below because of
// its optional sha.
TEST_F(PullRequestContentEndpoints, ReadsGoToTheirPathsWithOrgAndRepoInOrder)
{
    struct Case {
        std::string path;
        std::string body;
        // Wrapping the call hides the differing result types, so one loop can run them all. The
        // lambdas capture by reference and must not outlive the test body.
        std::function<bool()> call; // true when the answer read
    };
    // Each expected count or flag belongs to the body world_body() returns for that row, so a
    // change to that data has to be matched here.
    const Case cases[] = {
        { "/github/pr/42/commits", world_body("GET", "/github/pr/42/commits?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_commits("acme", "widgets", 42).value().size() == 2; } },
        { "/github/pr/42/reviews", world_body("GET", "/github/pr/42/reviews?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_reviews("acme", "widgets", 42).value().size() == 3; } },
        { "/github/pr/42/comments", world_body("GET", "/github/pr/42/comments?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_review_comments("acme", "widgets", 42).value().size() == 3; } },
        { "/github/pr/42/issue-comments", world_body("GET", "/github/pr/42/issue-comments?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_issue_comments("acme", "widgets", 42).value().size() == 2; } },
        { "/github/pr/42/checks", world_body("GET", "/github/pr/42/checks?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_checks("acme", "widgets", 42).value().total_checks == 4; } },
        { "/github/pr/42/merge-readiness", world_body("GET", "/github/pr/42/merge-readiness?org=acme&repo=widgets"),
            [&] { return api_.fetch_pull_request_merge_readiness("acme", "widgets", 42).value().can_merge_now; } },
    };
    for (const Case& c : cases) {
        server_.respond_json("GET", c.path, c.body);
        EXPECT_TRUE(c.call()) << c.path;
        // Taken after the call and before the next case, so the checks below look at this row's
        // request.
        auto request = only_request();
        EXPECT_EQ(request.method, "GET") << c.path;
        EXPECT_EQ(request.path, c.path);
        // A string comparison, so org before repo is part of what is fixed here; swapping them
        // would fail.
        EXPECT_EQ(request.query, "org=acme&repo=widgets") << c.path;
        EXPECT_EQ(request.header("Authorization"), "Bearer nrl_test_token") << c.path;
    }
}

TEST_F(PullRequestContentEndpoints, FilesOfOneCommitAddTheShaAsGiven)
{
    // Registered once and without a query, so the same four files answer all three cases below.
    // What differs between the cases is the query that was sent.
    server_.respond_json("GET", "/github/pr/42/files", world_body("GET", "/github/pr/42/files?org=acme&repo=widgets"));
    // The last row separates an empty sha from an absent one: "" still adds "commitSha=" while
    // nullopt adds nothing.
    const std::pair<std::optional<std::string_view>, std::string> cases[] = {
        { std::nullopt, "org=acme&repo=widgets" },
        { "2f22765d04931a078909145ca628d2264c852d7d",
            "org=acme&repo=widgets&commitSha=2f22765d04931a078909145ca628d2264c852d7d" },
        { "", "org=acme&repo=widgets&commitSha=" },
    };
    for (const auto& [sha, query] : cases) {
        auto files = api_.fetch_pull_request_files("acme", "widgets", 42, sha);
        // ASSERT rather than EXPECT, because the next line dereferences the result and must not
        // run on a failure.
        ASSERT_TRUE(files.has_value()) << files.error().to_string();
        EXPECT_EQ(files->size(), 4u);
        EXPECT_EQ(only_request().query, query);
    }
}

TEST_F(PullRequestContentEndpoints, ChecksAndReadinessFailWithTheServicesError)
{
    // These two endpoints use the mapping that keeps the service's status and message, so the
    // error compares equal to an ApiError with both.
    server_.respond_json("GET", "/github/pr/42/checks", R"({"error": "Pull request not found"})", 404);
    EXPECT_EQ(api_.fetch_pull_request_checks("acme", "widgets", 42).error().api_error(),
        (ApiError { 404, "Pull request not found" }));
    // A 401 takes its own path even under that mapping: the text is fixed and api_error() is
    // empty, so callers cannot count on an ApiError for every refused status.
    server_.respond_status("GET", "/github/pr/42/merge-readiness", 401);
    auto readiness = api_.fetch_pull_request_merge_readiness("acme", "widgets", 42);
    EXPECT_EQ(readiness.error().to_string(), "unauthorized");
    EXPECT_FALSE(readiness.error().api_error().has_value());
    // The contrast case: the reviews read uses the plain mapping, so the error is named by the
    // status line.
    server_.respond_status("GET", "/github/pr/42/reviews", 404);
    EXPECT_EQ(
        api_.fetch_pull_request_reviews("acme", "widgets", 42).error().to_string(), "unexpected status: 404 Not Found");
}

TEST_F(PullRequestContentEndpoints, ReviewBodyIsTrimmedAndLeftOutOnlyForAnEmptyApproval)
{
    // The stub holds one approval answer for every case, which is why the state checked in the
    // loop is Approved even for Comment and RequestChanges.
    server_.respond_json("POST", "/github/pr/7/reviews",
        world_body("POST", "/github/pr/42/reviews?org=acme&repo=widgets", R"({"event":"APPROVE"})"));
    using enum GithubPullRequestReviewEvent;
    // Rows one and three are the pair to keep apart: blank text drops "body" for Approve but is
    // sent as "" for Comment. The last row shows that inner double spaces and line breaks survive
    // the trim.
    const std::tuple<GithubPullRequestReviewEvent, std::string, std::string> cases[] = {
        { Approve, " \n\t ", R"({"event":"APPROVE"})" },
        { Approve, "  Looks good.\n", R"({"event":"APPROVE","body":"Looks good."})" },
        { Comment, "", R"({"event":"COMMENT","body":""})" },
        { RequestChanges, "\n Please  split\n\nthis. ",
            R"({"event":"REQUEST_CHANGES","body":"Please  split\n\nthis."})" },
    };
    for (const auto& [event, text, body] : cases) {
        auto review = api_.submit_pull_request_review("acme", "widgets", 7, event, text);
        ASSERT_TRUE(review.has_value()) << review.error().to_string();
        EXPECT_EQ(review->state, GithubPullRequestReviewState::Approved);
        auto request = only_request();
        EXPECT_EQ(request.query, "org=acme&repo=widgets");
        EXPECT_EQ(request.body, body);
    }
    // A successful status with the wrong envelope, "reviews" in place of "review", must come back
    // as an error and not as an empty review.
    server_.respond_json("POST", "/github/pr/7/reviews", R"({"reviews": []})");
    EXPECT_FALSE(api_.submit_pull_request_review("acme", "widgets", 7, Comment, "x").has_value());
}

TEST_F(PullRequestContentEndpoints, ReviewCommentsCarryLinesAsNumbersAndRangesOnlyWhenGiven)
{
    // The answer is borrowed from pull request 42 while the calls go to 12. The stub matches on
    // its own path, so the two numbers need not agree.
    server_.respond_json("POST", "/github/pr/12/comments",
        world_body("POST", "/github/pr/42/comments?org=acme&repo=widgets",
            R"({"body":"x","path":"src/fetch.rs","commitId":"1a95"})"));
    struct Case {
        NewReviewComment comment;
        std::string body;
    };
    const Case cases[] = {
        { { "Nit", "src/fetch.rs", "1a95", 13, "RIGHT", {}, {} },
            R"({"body":"Nit","path":"src/fetch.rs","commitId":"1a95","line":13,"side":"RIGHT"})" },
        { { " Range ", "src/retry.rs", "1a95", 9, "RIGHT", 7, "LEFT" },
            R"({"body":" Range ","path":"src/retry.rs","commitId":"1a95","line":9,"side":"RIGHT","startLine":7,"startSide":"LEFT"})" },
        { { "", "a", "", 0, "", 1, {} }, R"({"body":"","path":"a","commitId":"","line":0,"side":"","startLine":1})" },
    };
    for (const Case& c : cases) {
        auto created = api_.create_pull_request_review_comment("acme", "widgets", 12, c.comment);
        ASSERT_TRUE(created.has_value()) << created.error().to_string();
        // The id comes from the stubbed answer, so it is the same for every row and shows that the
        // `comment` envelope was read.
        EXPECT_EQ(created->id, 9004u);
        auto request = only_request();
        EXPECT_EQ(request.query, "org=acme&repo=widgets");
        EXPECT_EQ(request.body, c.body);
    }

    // The id 77 in this path must come from the comment_id argument; a call that built another
    // path would miss the stub.
    server_.respond_json("POST", "/github/pr/12/comments/77/replies",
        world_body("POST", "/github/pr/42/comments/9001/replies?org=acme&repo=widgets", R"({"body":"x"})"));
    ASSERT_TRUE(api_.reply_pull_request_review_comment("acme", "widgets", 12, 77, "Agreed").has_value());
    auto reply = only_request();
    EXPECT_EQ(reply.query, "org=acme&repo=widgets");
    EXPECT_EQ(reply.body, R"({"body":"Agreed"})");

    server_.respond_json("PATCH", "/github/pr/12/comments/77",
        world_body("PATCH", "/github/pr/42/comments/9001?org=acme&repo=widgets", R"({"body":"x"})"));
    ASSERT_TRUE(api_.update_pull_request_review_comment("acme", "widgets", 12, 77, "Edited").has_value());
    EXPECT_EQ(only_request().body, R"({"body":"Edited"})");

    // A 204 has no body to parse, so this fails if the delete ever starts reading one.
    server_.respond_status("DELETE", "/github/pr/12/comments/77", 204);
    EXPECT_TRUE(api_.delete_pull_request_review_comment("acme", "widgets", 12, 77).has_value());
    EXPECT_EQ(only_request().body, "");
    server_.respond_status("DELETE", "/github/pr/12/comments/77", 404);
    EXPECT_EQ(api_.delete_pull_request_review_comment("acme", "widgets", 12, 77).error().to_string(),
        "unexpected status: 404 Not Found");
}

} // namespace
} // namespace workspace::api
