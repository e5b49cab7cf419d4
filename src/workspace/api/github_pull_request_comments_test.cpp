#include "workspace/api/github_pull_request_comments.h"

#include "workspace/api/example_bodies.h"
#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;

TEST(GithubPullRequestCommentRecords, ReviewCommentsReadSignedLinesAndOptionalThreadKeys)
{
    const std::string comments(examples::kReviewComments);
    auto read = platform::json::read<GithubPullRequestCommentsResponse>(comments);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    ASSERT_EQ(read->comments.size(), 2u);
    EXPECT_EQ(read->comments[0].line, 13);
    EXPECT_EQ(read->comments[0].side, "RIGHT");
    EXPECT_FALSE(read->comments[0].in_reply_to_id.has_value());
    const GithubPullRequestReviewComment& reply = read->comments[1];
    EXPECT_EQ(reply.in_reply_to_id, 9001u);
    EXPECT_FALSE(reply.pull_request_review_id || reply.position || reply.line || reply.side || reply.start_line);

    expect_read_cases<GithubPullRequestCommentsResponse>({
        { "negative line", replaced(comments, R"("line": 13)", R"("line": -1)"), "" },
        { "side kept as given", replaced(comments, R"("side": "RIGHT")", R"("side": "left")"), "" },
        { "line 3.0", replaced(comments, R"("line": 13)", R"("line": 3.0)"), "line" },
        { "negative id", replaced(comments, R"("id": 9002)", R"("id": -1)"), "id" },
        { "commit_id null",
            replaced(comments,
                R"("commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "in_reply_to_id": 9001)",
                R"("commit_id": null, "original_commit_id": "x", "in_reply_to_id": 9001)"),
            "commit_id" },
        { "no diff_hunk",
            replaced(comments, R"("diff_hunk": "@@ -9,6 +9,9 @@\n pub struct Fetcher {", "path": "src/fetch.rs",
   "commit_id")",
                R"("path": "src/fetch.rs", "commit_id")"),
            R"(missing key "diff_hunk")" },
        { "user without login", replaced(comments, R"("user": {"login": "mira-dev"})", R"("user": {})"),
            R"(missing key "login")" },
        { "user null", replaced(comments, R"("user": {"login": "mira-dev"})", R"("user": null)"), "user" },
        { "comments missing", "{}", R"(missing key "comments")" },
        { "array form of 18",
            R"({"comments": [[1, null, "h", "p", null, null, "c", "o", null, {"login": "a"}, "b", "t", "t", null, null, null, null, null]]})",
            "struct GithubPullRequestReviewComment with 19 elements" },
    });

    auto array = platform::json::read<GithubPullRequestCommentsResponse>(
        R"({"comments": [[1, null, "h", "p", null, null, "c", "o", null, ["a", null], "b", "t", "t", 7, null, "RIGHT", 9, null, "RIGHT"]]})");
    ASSERT_TRUE(array.has_value()) << array.error().to_string();
    EXPECT_EQ(array->comments[0].start_line, 7);
    EXPECT_EQ(array->comments[0].user.login, "a");

    auto single = platform::json::read<GithubPullRequestCommentResponse>(examples::kReviewComment);
    ASSERT_TRUE(single.has_value()) << single.error().to_string();
    EXPECT_EQ(single->comment.start_side, "RIGHT");
}

TEST(GithubPullRequestCommentRecords, ConversationCommentsRequireTheirBody)
{
    const std::string comments(examples::kIssueComments);
    auto read = platform::json::read<GithubPullRequestIssueCommentsResponse>(comments);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    ASSERT_EQ(read->comments.size(), 2u);
    EXPECT_EQ(read->comments[0].user, (GithubPullRequestIssueCommentUser { "mira-dev", {} }));
    EXPECT_FALSE(read->comments[1].user.has_value());

    expect_read_cases<GithubPullRequestIssueCommentsResponse>({
        { "user null", replaced(comments, R"("user": {"login": "mira-dev"})", R"("user": null)"), "" },
        { "empty list", R"({"comments": []})", "" },
        { "body null", replaced(comments, R"("body": "Benchmarks: p99 latency unchanged.")", R"("body": null)"),
            "body" },
        { "user without login",
            replaced(comments, R"("user": {"login": "mira-dev"})", R"("user": {"avatar_url": "a"})"),
            R"(missing key "login")" },
        { "fractional id", replaced(comments, R"("id": 5001)", R"("id": 1.5)"), "id" },
    });
}

} // namespace
} // namespace workspace::api
