/*
 * Runs the calls that read, describe, merge, relabel, assign, create and look up pull requests
 * against a stub server. The pattern is to register an answer for a method and path, call through
 * `api_`, then take the recorded request with only_request() and compare query and body as exact
 * strings, which also fixes the order of JSON keys. Later answers for the same route replace
 * earlier ones, and tests use this to follow a success with error cases. Together the error cases
 * show the two ways a status is reported: as a plain status text, or as an ApiError with the
 * service's own message.
 */
#include "workspace/api/api_client.h"

#include "workspace/api/endpoint_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace workspace::api {
namespace {

using ::testing::HasSubstr;
using testing::world_body;

class PullRequestEndpoints : public testing::EndpointTest { };

TEST_F(PullRequestEndpoints, DetailsAndDescriptionAddressThePullRequestByNumberAndQuery)
{
    // Registered for the bare path; the query is part of the world_body() lookup and is checked on
    // the request instead.
    server_.respond_json("GET", "/github/pr/42", world_body("GET", "/github/pr/42?org=acme&repo=widgets"));
    auto details = api_.fetch_pull_request_details("acme", "widgets", 42);
    ASSERT_TRUE(details.has_value()) << details.error().to_string();
    EXPECT_EQ(details->head_sha, "1a954628a960aaef81d7b2d4521929579f3541e6");
    auto request = only_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, "org=acme&repo=widgets");
    EXPECT_EQ(request.body, "");
    // A read has no body and must not announce a content type.
    EXPECT_EQ(request.header("Content-Type"), std::nullopt);

    server_.respond_json(
        "PATCH", "/github/pr/42", world_body("PATCH", "/github/pr/42?org=acme&repo=widgets", R"({"body":"x"})"));
    auto update = api_.update_pull_request_description("acme", "widgets", 42, "  Caps retries.\n");
    ASSERT_TRUE(update.has_value()) << update.error().to_string();
    EXPECT_EQ(update->updated_at, "2025-03-05T17:00:00Z");
    request = only_request();
    EXPECT_EQ(request.query, "org=acme&repo=widgets");
    // The outer spaces and the line break are still there: the description is sent untrimmed,
    // unlike the text given when a pull request is created.
    EXPECT_EQ(request.body, R"({"body":"  Caps retries.\n"})");

    // The body's "conflict" text does not show up in the error, because the details call maps
    // statuses plainly.
    server_.respond_json("GET", "/github/pr/42", R"({"error": "conflict"})", 409);
    EXPECT_EQ(
        api_.fetch_pull_request_details("acme", "widgets", 42).error().to_string(), "unexpected status: 409 Conflict");
    // A successful status with a null pull request must fail while reading. The check looks for
    // the type name in the message, so renaming that struct breaks it.
    server_.respond_json("GET", "/github/pr/42", R"({"pullRequest": null})");
    EXPECT_THAT(api_.fetch_pull_request_details("acme", "widgets", 42).error().to_string(),
        HasSubstr("struct GithubPullRequestDetails"));
}

TEST_F(PullRequestEndpoints, MergeTrimsOrLeavesOutTitleAndMessage)
{
    // One answer for every row below; the rows differ in what is sent, not in what comes back.
    server_.respond_json("PUT", "/github/pr/42/merge",
        world_body("PUT", "/github/pr/42/merge?org=acme&repo=widgets",
            R"({"method":"squash","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})"));
    struct Case {
        GithubPullRequestMergeMethod method;
        std::string sha;
        // Views into string literals, so they stay valid for the whole test.
        std::optional<std::string_view> title;
        std::optional<std::string_view> message;
        std::string body;
    };
    using enum GithubPullRequestMergeMethod;
    // Covers absent, blank, padded and plain texts. "   " and "\n\t" leave their keys out, and the
    // fourth row trims Unicode spaces while keeping the inner blank line. The third row shows that
    // an empty sha is still sent. It needs the R"x( delimiter because its text contains )" after
    // #42, which would end an ordinary raw string early.
    const Case cases[] = {
        { Squash, "abc", std::nullopt, std::nullopt, R"({"method":"squash","expectedHeadSha":"abc"})" },
        { Merge, "abc", "   ", "\n\t", R"({"method":"merge","expectedHeadSha":"abc"})" },
        { Rebase, "", " Add retry budget (#42) ", std::nullopt,
            R"x({"method":"rebase","expectedHeadSha":"","commitTitle":"Add retry budget (#42)"})x" },
        { Merge, "abc", "", "\u00a0Body\n\nmore \u3000",
            R"({"method":"merge","expectedHeadSha":"abc","commitMessage":"Body\n\nmore"})" },
        { Squash, "abc", "T", "M",
            R"({"method":"squash","expectedHeadSha":"abc","commitTitle":"T","commitMessage":"M"})" },
    };
    for (const Case& c : cases) {
        auto result = api_.merge_pull_request("acme", "widgets", 42, c.method, c.sha, c.title, c.message);
        ASSERT_TRUE(result.has_value()) << result.error().to_string();
        auto request = only_request();
        EXPECT_EQ(request.query, "org=acme&repo=widgets");
        EXPECT_EQ(request.body, c.body);
    }

    // Replaces the success answer. The status and the message must both survive, so that a caller
    // can tell a moved head from other failures.
    server_.respond_json("PUT", "/github/pr/42/merge", R"({"error": "Head branch was modified."})", 409);
    auto refused = api_.merge_pull_request("acme", "widgets", 42, Squash, "old", std::nullopt, std::nullopt);
    EXPECT_EQ(refused.error().api_error(), (ApiError { 409, "Head branch was modified." }));
}

// Takes every change that returns no value through the same three answers: success, a refusal with
// a message, and a missing login.
TEST_F(PullRequestEndpoints, StateChangesSendOneNamePerCall)
{
    struct Case {
        std::string what;
        // Held as a function because the loop runs it three times, each time against a different
        // answer.
        std::function<ApiResult<void>()> call;
        std::string method;
        std::string path;
        std::string body;
    };
    // The first row is the one with no body. The label with spaces shows that a name stays one
    // list entry and is not split, and the Delete rows show that removals send a body as well.
    const Case cases[] = {
        { "update branch", [&] { return api_.update_pull_request_branch("acme", "widgets", 42); }, "PUT",
            "/github/pr/42/update-branch", "" },
        { "draft", [&] { return api_.convert_pull_request_to_draft("acme", "widgets", 42, "PR_kw"); }, "POST",
            "/github/pr/42/convert-to-draft", R"({"pullRequestId":"PR_kw"})" },
        { "ready", [&] { return api_.mark_pull_request_ready_for_review("acme", "widgets", 42, "PR_kw"); }, "POST",
            "/github/pr/42/ready-for-review", R"({"pullRequestId":"PR_kw"})" },
        { "add label", [&] { return api_.add_pull_request_label("acme", "widgets", 42, "good first issue"); }, "POST",
            "/github/pr/42/labels", R"({"labels":["good first issue"]})" },
        { "remove label", [&] { return api_.remove_pull_request_label("acme", "widgets", 42, "bug"); }, "DELETE",
            "/github/pr/42/labels", R"({"labels":["bug"]})" },
        { "add assignee", [&] { return api_.add_pull_request_assignee("acme", "widgets", 42, "tess-w"); }, "POST",
            "/github/pr/42/assignees", R"({"users":["tess-w"]})" },
        { "remove assignee", [&] { return api_.remove_pull_request_assignee("acme", "widgets", 42, "tess-w"); },
            "DELETE", "/github/pr/42/assignees", R"({"users":["tess-w"]})" },
        { "request reviewer", [&] { return api_.request_pull_request_reviewer("acme", "widgets", 42, "jonas-k"); },
            "POST", "/github/pr/42/requested-reviewers", R"({"users":["jonas-k"]})" },
        { "remove reviewer", [&] { return api_.remove_pull_request_reviewer("acme", "widgets", 42, "jonas-k"); },
            "DELETE", "/github/pr/42/requested-reviewers", R"({"users":["jonas-k"]})" },
    };
    for (const Case& c : cases) {
        // An empty 204 is enough, since these calls do not read the answer.
        server_.respond_status(c.method, c.path, 204);
        ASSERT_TRUE(c.call().has_value()) << c.what;
        auto request = only_request();
        EXPECT_EQ(request.method, c.method) << c.what;
        EXPECT_EQ(request.path, c.path) << c.what;
        EXPECT_EQ(request.query, "org=acme&repo=widgets") << c.what;
        EXPECT_EQ(request.body, c.body) << c.what;
        // The header must follow the body: absent for "update branch", which sends nothing, and
        // "application/json" for the other rows.
        EXPECT_EQ(request.header("Content-Type"),
            c.body.empty() ? std::nullopt : std::optional<std::string>("application/json"))
            << c.what;

        // The same route now refuses, and the service's message must come through as an ApiError
        // for every row.
        server_.respond_json(c.method, c.path, R"({"error": "Not allowed"})", 422);
        EXPECT_EQ(c.call().error().api_error(), (ApiError { 422, "Not allowed" })) << c.what;
        // A 401 gives the fixed text "unauthorized", whatever the endpoint.
        server_.respond_status(c.method, c.path, 401);
        EXPECT_EQ(c.call().error().to_string(), "unauthorized") << c.what;
        // The two failing calls above were recorded but not read. Dropping them lets
        // only_request() find a single request in the next round.
        server_.clear_requests();
    }
}

TEST_F(PullRequestEndpoints, CreateTrimsItsTextsAndSendsDraftOnlyWhenAsked)
{
    // The stubbed body was looked up with another branch name than the calls send, which works
    // because the route is matched without its query. The 201 shows that a created status counts
    // as success.
    server_.respond_json("POST", "/github/repos/acme/widgets/pr",
        world_body("POST", "/github/repos/acme/widgets/pr?branch=feature%2Fnew", R"({"title":"T","base":"main"})"),
        201);
    struct Case {
        std::string title;
        std::string base;
        std::optional<std::string_view> body;
        bool draft;
        std::string sent;
    };
    // The second row holds the difference between the fields: a blank title is sent as "", a blank
    // body is left out. "draft" appears only in that row, where it is true.
    const Case cases[] = {
        { " Add retry budget ", " main ", " Caps retries.\n ", false,
            R"({"title":"Add retry budget","base":"main","body":"Caps retries."})" },
        { "   ", "main", " \n ", true, R"({"title":"","base":"main","draft":true})" },
        { "T", "main", std::nullopt, false, R"({"title":"T","base":"main"})" },
    };
    for (const Case& c : cases) {
        auto created
            = api_.create_pull_request("acme", "widgets", "feature/retry-budget", c.title, c.base, c.body, c.draft);
        ASSERT_TRUE(created.has_value()) << created.error().to_string();
        EXPECT_EQ(created->number, 43u);
        auto request = only_request();
        // The slash in the branch name must be percent-encoded, and org and repo are absent here
        // because they are part of the path.
        EXPECT_EQ(request.query, "branch=feature%2Fretry-budget");
        EXPECT_EQ(request.body, c.sent);
    }

    // The body parses, as the envelope allows a null pull request, so this error comes from the
    // creation call's own test and not from reading the answer.
    server_.respond_json("POST", "/github/repos/acme/widgets/pr", R"({"pullRequest": null})", 201);
    EXPECT_EQ(api_.create_pull_request("acme", "widgets", "b", "T", "main", std::nullopt, false).error().to_string(),
        "Missing pull request in response");
    // to_string() on an ApiError gives the service's message alone, without the status.
    server_.respond_json("POST", "/github/repos/acme/widgets/pr", R"({"error": "A pull request already exists"})", 422);
    EXPECT_EQ(api_.create_pull_request("acme", "widgets", "b", "T", "main", std::nullopt, false).error().to_string(),
        "A pull request already exists");
}

TEST_F(PullRequestEndpoints, BranchLookupReadsNoneFromAnEmptyAnswer)
{
    server_.respond_json("GET", "/github/repos/acme/widgets/pr/branch",
        world_body("GET", "/github/repos/acme/widgets/pr/branch?branch=feature%2Fretry-budget"));
    auto found = api_.fetch_pull_request_for_branch("acme", "widgets", "feature/retry-budget");
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    // Two layers: `found` is the result of the call, and value() then opens the optional inside
    // it, which a successful lookup may leave empty.
    EXPECT_EQ(found->value().title, "Add retry budget to HTTP fetcher");
    EXPECT_EQ(only_request().query, "branch=feature%2Fretry-budget");

    // A missing key and an explicit null must mean the same: the call succeeded and the branch has
    // no pull request.
    for (std::string body : { "{}", R"({"pullRequest": null})" }) {
        server_.respond_json("GET", "/github/repos/acme/widgets/pr/branch", body);
        EXPECT_EQ(api_.fetch_pull_request_for_branch("acme", "widgets", "main").value(), std::nullopt) << body;
    }
    // A 404 must stay an error. If it were turned into none, a wrong repository would look like a
    // branch without a pull request.
    server_.respond_status("GET", "/github/repos/acme/widgets/pr/branch", 404);
    EXPECT_EQ(api_.fetch_pull_request_for_branch("acme", "widgets", "main").error().to_string(),
        "unexpected status: 404 Not Found");
}

} // namespace
} // namespace workspace::api
