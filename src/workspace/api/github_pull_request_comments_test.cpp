/*
 * Checks how review comments and conversation comments on a pull request are read from JSON. Each
 * test takes an example body from world_body, reads it and compares chosen fields, then hands
 * edited copies made with replaced to expect_read_cases. Rows that carry an error text must be
 * refused with it; the others must read. The first test also covers records written as arrays and
 * the answer to posting a comment.
 */
#include "workspace/api/github_pull_request_comments.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

TEST(GithubPullRequestCommentRecords, ReviewCommentsReadSignedLinesAndOptionalThreadKeys)
{
    const std::string comments(world_body("GET", "/github/pr/42/comments?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestCommentsResponse>(comments);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    // The size is asserted, not merely expected, because the lines below index up to element 2 and
    // a failed ASSERT leaves the test before they run.
    ASSERT_EQ(read->comments.size(), 3u);
    EXPECT_EQ(read->comments[0].line, 13);
    EXPECT_EQ(read->comments[0].side, "RIGHT");
    EXPECT_FALSE(read->comments[0].in_reply_to_id.has_value());
    const GithubPullRequestReviewComment& reply = read->comments[1];
    // An optional compared with a plain number is equal only when it holds that number, so an
    // absent reply id fails here without being dereferenced.
    EXPECT_EQ(reply.in_reply_to_id, 9001u);
    EXPECT_EQ(reply.pull_request_review_id, 7002u);
    // Each operand is tested for presence, not for value: a position of 0 would count as present
    // and fail this.
    EXPECT_FALSE(reply.position || reply.original_position || reply.start_line || reply.start_side);
    EXPECT_EQ(read->comments[2].start_line, 7);

    // Line numbers are signed, so -1 reads, while 3.0 is refused although it is whole, and an id
    // may not be negative. A side is plain text, so "left" is kept. The commit_id pattern runs on
    // to in_reply_to_id, which ties the edit to a comment answering 9001. In the raw strings \n is
    // a backslash and an n, matching the escaped line break in the body. The last row gives 18
    // values where the record needs 19.
    expect_read_cases<GithubPullRequestCommentsResponse>({
        { "negative line", replaced(comments, R"("line":13)", R"("line": -1)"), "" },
        { "side kept as given", replaced(comments, R"("side":"RIGHT")", R"("side": "left")"), "" },
        { "line 3.0", replaced(comments, R"("line":13)", R"("line": 3.0)"), "line" },
        { "negative id", replaced(comments, R"("id":9002)", R"("id": -1)"), "id" },
        { "commit_id null",
            replaced(comments,
                R"("commit_id":"1a954628a960aaef81d7b2d4521929579f3541e6","original_commit_id":"1a954628a960aaef81d7b2d4521929579f3541e6","in_reply_to_id":9001)",
                R"("commit_id": null, "original_commit_id": "x", "in_reply_to_id": 9001)"),
            "commit_id" },
        { "no diff_hunk",
            replaced(comments,
                R"("diff_hunk":"@@ -9,6 +9,9 @@ #[derive(Debug)]\n pub struct Fetcher {\n     client: Client,\n     backoff: Backoff,\n+    /// Shared budget that caps retries across requests.\n+    budget: crate::retry::RetryBudget,",)",
                ""),
            R"(missing key "diff_hunk")" },
        { "user without login", replaced(comments, R"("user":{"login":"mira-dev"})", R"("user": {})"),
            R"(missing key "login")" },
        { "user null", replaced(comments, R"("user":{"login":"mira-dev"})", R"("user": null)"), "user" },
        { "comments missing", "{}", R"(missing key "comments")" },
        { "array form of 18",
            R"({"comments": [[1, null, "h", "p", null, null, "c", "o", null, {"login": "a"}, "b", "t", "t", null, null, null, null, null]]})",
            "struct GithubPullRequestReviewComment with 19 elements" },
    });

    // With all 19 values present, the position alone decides the field: the fourteenth, 7, lands
    // in start_line. The nested user may be an array too, its first value being the login.
    auto array = platform::json::read<GithubPullRequestCommentsResponse>(
        R"({"comments": [[1, null, "h", "p", null, null, "c", "o", null, ["a", null], "b", "t", "t", 7, null, "RIGHT", 9, null, "RIGHT"]]})");
    ASSERT_TRUE(array.has_value()) << array.error().to_string();
    EXPECT_EQ(array->comments[0].start_line, 7);
    EXPECT_EQ(array->comments[0].user.login, "a");

    auto single = platform::json::read<GithubPullRequestCommentResponse>(world_body("POST",
        "/github/pr/42/comments?org=acme&repo=widgets",
        R"({"body":"Range note","path":"src/retry.rs","commitId":"1a954628a960aaef81d7b2d4521929579f3541e6","line":9,"side":"RIGHT","startLine":7,"startSide":"RIGHT"})"));
    ASSERT_TRUE(single.has_value()) << single.error().to_string();
    EXPECT_EQ(single->comment.start_side, "RIGHT");
}

TEST(GithubPullRequestCommentRecords, ConversationCommentsRequireTheirBody)
{
    const std::string comments(world_body("GET", "/github/pr/42/issue-comments?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestIssueCommentsResponse>(comments);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    ASSERT_EQ(read->comments.size(), 2u);
    // The extra parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(read->comments[0].user, (GithubPullRequestIssueCommentUser { "mira-dev", {} }));
    EXPECT_EQ(read->comments[1].user,
        (GithubPullRequestIssueCommentUser { "jonas-k", "https://avatars.githubusercontent.com/u/1000003?v=4" }));

    // Unlike in a review comment, the user may be null here, but a user that is given still needs
    // a login. The body has no such leeway, and an id of 1.5 is refused.
    expect_read_cases<GithubPullRequestIssueCommentsResponse>({
        { "user null", replaced(comments, R"("user":{"login":"mira-dev"})", R"("user": null)"), "" },
        { "empty list", R"({"comments": []})", "" },
        { "body null",
            replaced(comments,
                R"("body":"Benchmarks: p99 latency unchanged; retries are now capped at 10/s per fetcher.")",
                R"("body": null)"),
            "body" },
        { "user without login", replaced(comments, R"("user":{"login":"mira-dev"})", R"("user": {"avatar_url": "a"})"),
            R"(missing key "login")" },
        { "fractional id", replaced(comments, R"("id":5001)", R"("id": 1.5)"), "id" },
    });
}

} // namespace
} // namespace workspace::api
