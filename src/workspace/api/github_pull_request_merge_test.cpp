/*
 * Checks the reading of merge readiness and of a merge result, with most of the weight on the two
 * enums they use. Status and method texts must match their lower-case names exactly; a method may
 * also come as an object with a single key. Each half reads an example body, compares it with the
 * expected values and then tries edited copies.
 */
#include "workspace/api/github_pull_request_merge.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

TEST(GithubPullRequestMergeRecords, ReadinessAndResult)
{
    const std::string readiness(world_body("GET", "/github/pr/42/merge-readiness?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestMergeReadinessResponse>(readiness);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->merge_readiness.status, GithubPullRequestMergeReadinessStatus::Ready);
    // Vectors compare in order, so this also fixes the order in which the methods were sent.
    EXPECT_EQ(read->merge_readiness.available_methods,
        (std::vector { GithubPullRequestMergeMethod::Merge, GithubPullRequestMergeMethod::Squash,
            GithubPullRequestMergeMethod::Rebase }));
    EXPECT_EQ(read->merge_readiness.default_method, GithubPullRequestMergeMethod::Squash);
    // rebaseable is an optional bool. Comparing it with true checks the value too, whereas using
    // it as a condition would accept a present false.
    EXPECT_EQ(read->merge_readiness.rebaseable, true);

    // Swaps only the status: status_case("draft") gives the example body with "status": "draft".
    // The view is turned into a string first so that it can be joined with the quotes.
    auto status_case = [&](std::string_view text) {
        return replaced(readiness, R"("status":"ready")", "\"status\": \"" + std::string(text) + "\"");
    };
    // The example covers "ready", and the first six rows cover the other statuses. A null
    // default_method or rebaseable reads as absent, but the method list must be a list, even if it
    // is empty. In the object form {"rebase": null} reads as Rebase, while a value other than null
    // or a second key is refused. Case and blanks count, so "Merge" and " merge" are unknown.
    expect_read_cases<GithubPullRequestMergeReadinessResponse>({
        { "checking", status_case("checking"), "" },
        { "blocked", status_case("blocked"), "" },
        { "forbidden", status_case("forbidden"), "" },
        { "draft", status_case("draft"), "" },
        { "closed", status_case("closed"), "" },
        { "merged", status_case("merged"), "" },
        { "optional keys null",
            replaced(replaced(readiness, R"("default_method":"squash")", R"("default_method": null)"),
                R"("rebaseable":true)", R"("rebaseable": null)"),
            "" },
        { "no methods", replaced(readiness, R"(["merge","squash","rebase"])", "[]"), "" },
        { "method in the object form",
            replaced(readiness, R"("default_method":"squash")", R"("default_method": {"rebase": null})"), "" },
        { "status unknown", status_case("unknown"), "unknown value \"unknown\"" },
        { "status upper case", status_case("READY"), "unknown value \"READY\"" },
        { "methods null", replaced(readiness, R"(["merge","squash","rebase"])", "null"), "available_methods" },
        { "method capitalised", replaced(readiness, R"(["merge","squash","rebase"])", R"(["Merge"])"),
            R"(expected one of "merge", "squash", "rebase")" },
        { "method with a blank", replaced(readiness, R"(["merge","squash","rebase"])", R"([" merge"])"),
            "unknown value \" merge\"" },
        { "method fast-forward", replaced(readiness, R"(["merge","squash","rebase"])", R"(["fast-forward"])"),
            "unknown value" },
        { "method object with a value",
            replaced(readiness, R"("default_method":"squash")", R"("default_method": {"rebase": true})"),
            "default_method" },
        { "method object with two keys",
            replaced(readiness, R"("default_method":"squash")", R"("default_method": {"rebase": null, "merge": null})"),
            "default_method" },
        { "readiness null", R"({"mergeReadiness": null})", "struct GithubPullRequestMergeReadiness" },
    });

    // The merge is requested with squash and the expected head commit, and the result below names
    // the same method.
    const std::string result(world_body("PUT", "/github/pr/42/merge?org=acme&repo=widgets",
        R"({"method":"squash","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})"));
    EXPECT_EQ(platform::json::read<GithubPullRequestMergeResultResponse>(result).value().merge_result,
        (GithubPullRequestMergeResult { true, "64db262264ce70c5b2b5b871318525461ab8eb77",
            "Pull Request successfully merged", GithubPullRequestMergeMethod::Squash }));
    // A refused merge is still a readable answer, so merged may be false. The sha key stays
    // required, and the method is matched as strictly here as in the readiness record.
    expect_read_cases<GithubPullRequestMergeResultResponse>({
        { "not merged", replaced(result, R"("merged":true)", R"("merged": false)"), "" },
        { "no sha", replaced(result, R"("sha":"64db262264ce70c5b2b5b871318525461ab8eb77",)", ""),
            R"(missing key "sha")" },
        { "method squash capitalised", replaced(result, R"("method":"squash")", R"("method": "Squash")"),
            "unknown value \"Squash\"" },
        { "method empty", replaced(result, R"("method":"squash")", R"("method": "")"), "unknown value \"\"" },
    });
}

} // namespace
} // namespace workspace::api
