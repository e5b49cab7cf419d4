#include "tests/support/fake_backend/fake_backend.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace test_support {
namespace {

using Json = nlohmann::json;

struct EndpointCase {
    const char* method;
    const char* target;
    const char* body;
    int status;
};

// One request per endpoint the client knows, as the client would send it, with the status
// the world answers.
const EndpointCase kEndpoints[] = {
    { "POST", "/auth/exchange", R"({"code":"c0de-7f3a"})", 200 },
    { "GET", "/users/me", "", 200 },
    { "POST", "/api/auth/sign-out", "{}", 204 },
    { "POST", "/feedback", R"({"type":"bug","title":"t","description":"d"})", 201 },
    { "POST", "/crash-reports", R"({"crashId":"crash-1-2","message":"m"})", 202 },
    { "POST", "/desktop/update/check", R"({"currentVersion":"0.2.0","platform":"linux","arch":"x86_64"})", 200 },
    { "GET", "/github/pr/42?org=acme&repo=widgets", "", 200 },
    { "PATCH", "/github/pr/42?org=acme&repo=widgets", R"({"body":"new"})", 200 },
    { "PUT", "/github/pr/42/merge?org=acme&repo=widgets",
        R"({"method":"squash","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})", 200 },
    { "PUT", "/github/pr/42/merge?org=acme&repo=widgets", R"({"method":"squash","expectedHeadSha":"stale"})", 409 },
    { "PUT", "/github/pr/39/merge?org=acme&repo=widgets", R"({"method":"merge","expectedHeadSha":""})", 405 },
    { "PUT", "/github/pr/42/update-branch?org=acme&repo=widgets", "", 202 },
    { "POST", "/github/pr/42/convert-to-draft?org=acme&repo=widgets", R"({"pullRequestId":"PR_kwDOH7c2ks5qTz0A"})",
        200 },
    { "POST", "/github/pr/39/ready-for-review?org=acme&repo=widgets", R"({"pullRequestId":"PR_kwDOH7c2ks5qTy9B"})",
        200 },
    { "POST", "/github/pr/42/labels?org=acme&repo=widgets", R"({"labels":["bug"]})", 200 },
    { "DELETE", "/github/pr/42/labels?org=acme&repo=widgets", R"({"labels":["bug"]})", 200 },
    { "POST", "/github/pr/42/assignees?org=acme&repo=widgets", R"({"users":["tess-w"]})", 200 },
    { "DELETE", "/github/pr/42/assignees?org=acme&repo=widgets", R"({"users":["tess-w"]})", 200 },
    { "POST", "/github/pr/42/requested-reviewers?org=acme&repo=widgets", R"({"users":["jonas-k"]})", 200 },
    { "DELETE", "/github/pr/42/requested-reviewers?org=acme&repo=widgets", R"({"users":["tess-w"]})", 200 },
    { "GET", "/github/pr/42/files?org=acme&repo=widgets", "", 200 },
    { "GET", "/github/pr/42/files?org=acme&repo=widgets&commitSha=2f22765d04931a078909145ca628d2264c852d7d", "", 200 },
    { "GET", "/github/pr/42/commits?org=acme&repo=widgets", "", 200 },
    { "GET", "/github/pr/42/reviews?org=acme&repo=widgets", "", 200 },
    { "POST", "/github/pr/42/reviews?org=acme&repo=widgets", R"({"event":"APPROVE"})", 200 },
    { "GET", "/github/pr/42/comments?org=acme&repo=widgets", "", 200 },
    { "POST", "/github/pr/42/comments?org=acme&repo=widgets",
        R"({"body":"b","path":"src/fetch.rs","commitId":"1a954628a960aaef81d7b2d4521929579f3541e6","line":13,"side":"RIGHT"})",
        201 },
    { "POST", "/github/pr/42/comments/9001/replies?org=acme&repo=widgets", R"({"body":"b"})", 201 },
    { "PATCH", "/github/pr/42/comments/9002?org=acme&repo=widgets", R"({"body":"b"})", 200 },
    { "DELETE", "/github/pr/42/comments/9002?org=acme&repo=widgets", "", 204 },
    { "GET", "/github/pr/42/issue-comments?org=acme&repo=widgets", "", 200 },
    { "GET", "/github/pr/42/checks?org=acme&repo=widgets", "", 200 },
    { "GET", "/github/pr/42/merge-readiness?org=acme&repo=widgets", "", 200 },
    { "GET", "/github/pr/42?org=acme&repo=gadgets", "", 404 },
    { "POST", "/github/pr/search", R"({"filters":{"authors":["@me"]}})", 200 },
    { "POST", "/github/pr/filter-options", R"({"repos":["acme/widgets"]})", 200 },
    { "GET", "/github/repos/acme/widgets/pr?state=merged&page=1", "", 200 },
    { "POST", "/github/repos/acme/widgets/pr?branch=feature%2Fnew", R"({"title":"T","base":"main"})", 201 },
    { "POST", "/github/repos/acme/widgets/pr?branch=feature%2Fretry-budget", R"({"title":"T","base":"main"})", 422 },
    { "GET", "/github/repos/acme/widgets/pr/branch?branch=feature%2Fretry-budget", "", 200 },
    { "GET", "/github/repos/acme/widgets/issues?state=closed&page=1", "", 200 },
    { "GET", "/github/repos/acme/widgets/issues/17", "", 200 },
    { "PATCH", "/github/repos/acme/widgets/issues/17", R"({"body":""})", 200 },
    { "POST", "/github/repos/acme/widgets/issues/42/comments", R"({"body":"b"})", 201 },
    { "PATCH", "/github/repos/acme/widgets/issues/17/comments/8101", R"({"body":"b"})", 200 },
    { "DELETE", "/github/repos/acme/widgets/issues/17/comments/8101", "", 204 },
    { "DELETE", "/github/repos/acme/widgets/issues/17/comments/5001", "", 404 },
    { "GET", "/github/repos/acme/widgets", "", 200 },
    { "GET", "/github/repos/acme/widgets/readme?ref=main", "", 200 },
    { "GET", "/github/repos/acme/gadgets/readme", "", 404 },
    { "GET", "/github/repos/acme/widgets/trees/feature/retry-budget?recursive=1", "", 200 },
    { "GET", "/github/repos/acme/widgets/trees/?recursive=1", "", 404 },
    { "GET", "/github/repos/acme/widgets/branches", "", 200 },
    { "GET", "/github/repos/me", "", 200 },
    { "GET", "/github/file?org=acme&repo=widgets&path=src%2Ffetch.rs&ref=1a954628a960aaef81d7b2d4521929579f3541e6", "",
        200 },
    { "GET", "/github/file/asset?org=acme&repo=widgets&path=docs%2Fdiagram.png&ref=feature%2Fretry-budget", "", 200 },
    { "GET", "/github/asset/resolve?url=https%3A%2F%2Fgithub.com%2Fuser-attachments%2Fassets%2F3f9c", "", 200 },
    { "GET", "/github/notifications", "", 200 },
    { "PATCH", "/github/notifications/9100000001/read", "", 204 },
    { "DELETE", "/github/notifications/9100000003/done", "", 204 },
    { "DELETE", "/github/notifications/1/done", "", 404 },
};

TEST(FakeBackendWorld, AnswersEveryEndpointAsTheServiceWould)
{
    for (const EndpointCase& c : kEndpoints) {
        CannedResponse response = world::answer(c.method, c.target, c.body);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << ": " << response.body;
        if (!response.body.empty()) {
            EXPECT_FALSE(Json::parse(response.body, nullptr, false).is_discarded()) << c.target;
        }
    }
}

TEST(FakeBackendWorld, ChangedFilesOfThePullRequestExistAtBothEnds)
{
    Json details = Json::parse(world::answer("GET", "/github/pr/42?org=acme&repo=widgets").body)["pullRequest"];
    Json files = Json::parse(world::answer("GET", "/github/pr/42/files?org=acme&repo=widgets").body)["files"];
    ASSERT_EQ(files.size(), details["changed_files"].get<std::size_t>());
    for (const Json& file : files) {
        std::string head = "/github/file?org=acme&repo=widgets&path=" + file["filename"].get<std::string>()
            + "&ref=" + details["head_sha"].get<std::string>();
        EXPECT_EQ(world::answer("GET", head).status, 200) << head;
        if (file["status"] == "added")
            continue;
        std::string before = file.contains("previous_filename") && file["previous_filename"].is_string()
            ? file["previous_filename"].get<std::string>()
            : file["filename"].get<std::string>();
        std::string base = "/github/file?org=acme&repo=widgets&path=" + before
            + "&ref=" + details["merge_base_sha"].get<std::string>();
        EXPECT_EQ(world::answer("GET", base).status, 200) << base;
    }
}

TEST(FakeBackendWorld, TreeSizesMatchTheServedFiles)
{
    Json tree = Json::parse(world::answer("GET", "/github/repos/acme/widgets/trees/main?recursive=1").body);
    ASSERT_FALSE(tree["tree"].empty());
    for (const Json& entry : tree["tree"]) {
        if (entry["type"] != "blob")
            continue;
        Json file = Json::parse(world::answer(
            "GET", "/github/file?org=acme&repo=widgets&path=" + entry["path"].get<std::string>() + "&ref=main")
                                    .body);
        EXPECT_EQ(file["content"].get<std::string>().size(), entry["size"].get<std::size_t>()) << entry["path"];
    }
}

TEST(FakeBackend, RecordsRequestsDemandsATokenAndHonoursOverrides)
{
    FakeBackend backend;
    httplib::Client client("127.0.0.1", backend.port());

    auto anonymous = client.Get("/github/notifications");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    // The crash report of a start before signing in goes out without a token.
    auto crash = client.Post("/crash-reports", R"({"crashId":"crash-1-2","message":"m"})", "application/json");
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->status, 202);

    httplib::Headers token { { "Authorization", "Bearer x" } };
    auto served = client.Get("/github/repos/acme/widgets/issues?state=open&page=1", token);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(Json::parse(served->body)["issueCount"], 2);

    backend.respond("GET", "/github/repos/acme/widgets/issues", 500, R"({"error":"boom"})");
    auto overridden = client.Get("/github/repos/acme/widgets/issues?state=open&page=1", token);
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->status, 500);

    auto requests = backend.requests_to("/github/repos/acme/widgets/issues");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "state=open&page=1");
    EXPECT_EQ(backend.requests().size(), 4u);
}

} // namespace
} // namespace test_support
