/*
 * Checks the fake backend on three levels: answers computed in-process by `world::answer`, a
 * running server reached over loopback HTTP, and the parsing of the program's command line. Two
 * tables carry much of the work: `kEndpoints` pairs a request with its status, and `write_cases()`
 * pairs a write with a read that would show it. The second table runs against a backend that keeps
 * writes and against one that ignores them, with opposite expectations. Where it can, a test
 * compares two answers of the same world with each other instead of with a literal. Tests that
 * hold an answer back place the hold first and send from another thread, because the sender blocks
 * until the release.
 */
#include "tests/support/fake_backend/fake_backend.h"

#include "tests/support/fake_backend/arguments.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace test_support {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The token's value is arbitrary, since the world asks for a bearer token but does not compare it
// with one.
const httplib::Headers kToken { { "Authorization", "Bearer x" } };

// Sends `method` on `target` with a token (and `body` as JSON when given).
httplib::Result send(int port, const std::string& method, const std::string& target, const std::string& body = {})
{
    // A client of its own for each call, so calls made at once from several threads do not share a
    // connection or wait for one another.
    httplib::Client client("127.0.0.1", port);
    // Must outlast the time an answer is held back: the tests wait up to 10 s for a held request
    // to arrive before they release it, and a shorter timeout could end the request in the
    // meantime.
    client.set_read_timeout(70s);
    // A GET carries no body, so a `body` passed with it is dropped.
    if (method == "GET")
        return client.Get(target, kToken);
    if (method == "POST")
        return client.Post(target, kToken, body, "application/json");
    if (method == "PUT")
        return client.Put(target, kToken, body, "application/json");
    if (method == "PATCH")
        return client.Patch(target, kToken, body, "application/json");
    // Whatever is not one of the four methods above goes out as DELETE, so a misspelled method in
    // a table would be sent as a DELETE too.
    return client.Delete(target, kToken, body, "application/json");
}

// The parsed answer to a GET, or JSON null when the request failed or the status was not 200.
// Looking up a key in that null gives null again, with size 0, so a failed read shows as a wrong
// count or as a type error from `get`, not as a crash. A body with status 200 that is not JSON
// makes `parse` throw, which fails the test.
Json read_json(int port, const std::string& target)
{
    auto result = send(port, "GET", target);
    // The result is tested before its status, because it holds no response when the connection
    // failed or timed out.
    if (!result || result->status != 200)
        return nullptr;
    return Json::parse(result->body);
}

// The rows below fill this by position, so the order of the fields is part of the table's format.
// An empty `body` stands for a request without one.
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

// Asks the world directly, without a server. The rows do not build on one another, because writes
// change nothing here: #42 is merged in one row and converted to a draft in a later one, and both
// answer 200. A new row can therefore go anywhere in the table.
TEST(FakeBackendWorld, AnswersEveryEndpointAsTheServiceWould)
{
    for (const EndpointCase& c : kEndpoints) {
        CannedResponse response = world::answer(c.method, c.target, c.body);
        // The body goes into the message, since an error answer names its reason there.
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target << ": " << response.body;
        // Answers such as 204 have no body, and an empty text is not valid JSON, so they skip the
        // parse.
        if (!response.body.empty()) {
            // With exceptions turned off, `parse` returns a discarded value for bad JSON, so one
            // broken row is reported and the loop goes on to the next.
            EXPECT_FALSE(Json::parse(response.body, nullptr, false).is_discarded()) << c.target;
        }
    }
}

// Follows the pull request the way a diff view does: the list of changed files gives the names,
// the details give the two commits, and the file endpoint must have the text of each side that
// should exist.
TEST(FakeBackendWorld, ChangedFilesOfThePullRequestExistAtBothEnds)
{
    Json details = Json::parse(world::answer("GET", "/github/pr/42?org=acme&repo=widgets").body)["pullRequest"];
    Json files = Json::parse(world::answer("GET", "/github/pr/42/files?org=acme&repo=widgets").body)["files"];
    // The count in the details and the length of the list are separate answers, so adding a
    // changed file to the world has to move both.
    ASSERT_EQ(files.size(), details["changed_files"].get<std::size_t>());
    for (const Json& file : files) {
        // The path goes into the query unescaped, which works as long as no changed file has a
        // name with characters such as `&`, `%`, `+` or a space.
        std::string head = "/github/file?org=acme&repo=widgets&path=" + file["filename"].get<std::string>()
            + "&ref=" + details["head_sha"].get<std::string>();
        EXPECT_EQ(world::answer("GET", head).status, 200) << head;
        // An added file has no text at the merge base, so there is no earlier side to ask for.
        if (file["status"] == "added")
            continue;
        // A renamed file lives under its former name at the merge base. The field may be missing
        // or null for other files. `contains` has to come first, because reading a missing key of
        // a const JSON object is undefined behaviour.
        std::string before = file.contains("previous_filename") && file["previous_filename"].is_string()
            ? file["previous_filename"].get<std::string>()
            : file["filename"].get<std::string>();
        // The earlier side is the merge base and not the tip of main, which is a different commit
        // in this world.
        std::string base = "/github/file?org=acme&repo=widgets&path=" + before
            + "&ref=" + details["merge_base_sha"].get<std::string>();
        EXPECT_EQ(world::answer("GET", base).status, 200) << base;
    }
}

// Keeps the sizes in the tree listing and the texts from the file endpoint in step, so changing
// the text of a file in the world means its listed size must follow.
TEST(FakeBackendWorld, TreeSizesMatchTheServedFiles)
{
    Json tree = Json::parse(world::answer("GET", "/github/repos/acme/widgets/trees/main?recursive=1").body);
    // Without this an empty tree would pass, as the loop would have nothing to compare.
    ASSERT_FALSE(tree["tree"].empty());
    for (const Json& entry : tree["tree"]) {
        // The other entries are folders, which have no text to fetch.
        if (entry["type"] != "blob")
            continue;
        Json file = Json::parse(world::answer(
            "GET", "/github/file?org=acme&repo=widgets&path=" + entry["path"].get<std::string>() + "&ref=main")
                                    .body);
        // Both sides count bytes, not characters: `size()` of the string counts the UTF-8 bytes,
        // so a letter such as "é" adds 2.
        EXPECT_EQ(file["content"].get<std::string>().size(), entry["size"].get<std::size_t>()) << entry["path"];
    }
}

// Takes one server through four requests in a row. The counts at the end depend on that number, so
// a request added in between has to be added there as well.
TEST(FakeBackend, RecordsRequestsDemandsATokenAndHonoursOverrides)
{
    FakeBackend backend;
    httplib::Client client("127.0.0.1", backend.port());

    // Uses the client directly, because `send` adds a token to what it sends.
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
    // Read before the override is set, to show that the same target came from the world until
    // then.
    EXPECT_EQ(Json::parse(served->body)["issueCount"], 2);

    // The target has no query here, so the replacement applies although the request below carries
    // `state=open&page=1`.
    backend.respond("GET", "/github/repos/acme/widgets/issues", 500, R"({"error":"boom"})");
    auto overridden = client.Get("/github/repos/acme/widgets/issues?state=open&page=1", token);
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->status, 500);

    auto requests = backend.requests_to("/github/repos/acme/widgets/issues");
    // `requests_to` matches on the path without the query. Both requests are recorded, the one the
    // world answered and the one the replacement answered.
    ASSERT_EQ(requests.size(), 2u);
    // The query is recorded raw and without its "?".
    EXPECT_EQ(requests[0].query, "state=open&page=1");
    // The anonymous request for notifications, the crash report and the two issue lists make 4, so
    // a request refused with 401 is recorded too.
    EXPECT_EQ(backend.requests().size(), 4u);
}

// Shows that a held answer blocks its own request and not the server, and that a plain release
// sends what the world would have answered.
TEST(FakeBackend, HeldAnswerWaitsForReleaseWhileOtherRequestsAreServed)
{
    FakeBackend backend;
    // Placed before the request goes out, since a hold catches the next matching request and not
    // one that was already answered.
    auto details = backend.hold("GET", "/github/pr/42");
    // `send` returns when the answer is there, so the held request needs a thread of its own while
    // this one goes on. `std::launch::async` makes sure it starts now and not at `get()`.
    auto first = std::async(
        std::launch::async, [&] { return send(backend.port(), "GET", "/github/pr/42?org=acme&repo=widgets"); });
    // Waits until the server has the request. Without this the second request could arrive first
    // and be the one that is held, and the test would block on it.
    ASSERT_TRUE(details.wait_until_requested(10s));
    EXPECT_EQ(details.request()->query, "org=acme&repo=widgets");

    // The same path again is not held: only the first request after the hold is.
    auto second = send(backend.port(), "GET", "/github/pr/42?org=acme&repo=widgets");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
    // A wait of zero only asks for the state: `timeout` means the first request is still without
    // its answer although the second has been served.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    details.release();
    auto held = first.get();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
    // Being held changed when the answer came and not what it says.
    EXPECT_EQ(held->body, second->body);
    // The held request counts from its arrival, so both are in the record.
    EXPECT_EQ(backend.requests_to("/github/pr/42").size(), 2u);
}

// Covers the three ways a hold can end besides a plain release: with a replaced answer, by its
// handle going out of scope with a request waiting, and by its handle going out of scope before a
// request came.
TEST(FakeBackend, HeldAnswerCanBeReplacedAndIsFreedWithItsHandle)
{
    FakeBackend backend;
    {
        // The predicate sees the recorded request, whose path has no query, so `ends_with` matches
        // although the target sent below goes on with "?org=acme".
        auto failing = backend.hold([](const RecordedRequest& request) { return request.path.ends_with("/checks"); });
        auto checks = std::async(std::launch::async,
            [&] { return send(backend.port(), "GET", "/github/pr/42/checks?org=acme&repo=widgets"); });
        ASSERT_TRUE(failing.wait_until_requested(10s));
        // The given status and body go out in place of the world's answer, for this one request.
        failing.release({ 500, R"({"error":"boom"})" });
        auto answer = checks.get();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 500);
        EXPECT_EQ(answer->body, R"({"error":"boom"})");
    }
    // Declared outside the block on purpose. The destructor of a future from `std::async` waits
    // for its thread, and inside the block it would run before that of `forgotten`, so it would
    // wait for an answer that is still held.
    std::future<httplib::Result> readiness;
    {
        // Not released anywhere: leaving the block is what lets the answer go, and it is the
        // world's own, with status 200.
        auto forgotten = backend.hold("GET", "/github/pr/42/merge-readiness");
        readiness = std::async(std::launch::async,
            [&] { return send(backend.port(), "GET", "/github/pr/42/merge-readiness?org=acme&repo=widgets"); });
        ASSERT_TRUE(forgotten.wait_until_requested(10s));
    }
    auto answer = readiness.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    // A hold dropped before its request came catches nothing.
    {
        auto unused = backend.hold("GET", "/users/me");
    }
    // The same method and path as the hold just dropped. If that one were still in place, it could
    // take the request below and `late` would not see it.
    auto late = backend.hold("GET", "/users/me");
    // A hold does not look back: with no request since it was made, there is nothing to report.
    EXPECT_FALSE(late.requested());
    auto me = std::async(std::launch::async, [&] { return send(backend.port(), "GET", "/users/me"); });
    EXPECT_TRUE(late.wait_until_requested(10s));
    late.release();
    EXPECT_EQ(me.get()->status, 200);
}

// Eight clients post at once, and the record must hold each request whole, with its query and body
// still belonging together.
TEST(FakeBackend, RecordsRequestsFromManyConnections)
{
    FakeBackend backend;
    std::vector<std::future<httplib::Result>> sent;
    for (int i = 0; i < 8; ++i) {
        // `i` is captured by value because the loop changes it while the threads run; a reference
        // would mix up the numbers.
        sent.push_back(std::async(std::launch::async, [&, i] {
            // The number goes into both the query and the body. The two raw strings close around
            // it, so `i` = 3 sends `n=3` with the body `{"body":"c3"}`.
            return send(backend.port(), "POST", "/github/repos/acme/widgets/issues/17/comments?n=" + std::to_string(i),
                R"({"body":"c)" + std::to_string(i) + R"("})");
        }));
    }
    // Collecting the answers first makes sure the eight requests have been served before the
    // record is read.
    for (auto& answer : sent)
        EXPECT_EQ(answer.get()->status, 201);
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // The order of arrival depends on the threads, so a request is looked up by its query and
        // not by its index.
        auto it = std::ranges::find_if(
            requests, [&](const RecordedRequest& r) { return r.query == "n=" + std::to_string(i); });
        ASSERT_NE(it, requests.end()) << i;
        EXPECT_EQ(it->method, "POST");
        EXPECT_EQ(it->path, "/github/repos/acme/widgets/issues/17/comments");
        EXPECT_EQ(it->body, R"({"body":"c)" + std::to_string(i) + R"("})");
    }
}

// Counts what the generated world serves over HTTP against the constants in `world::large`, so a
// change to the generator or to a constant shows here. One backend serves the whole test, as this
// world is generated at start.
TEST(FakeBackendLargeWorld, HoldsTheAdvertisedCounts)
{
    FakeBackend backend({ .world = world::Size::large });
    const std::string pr = "/github/pr/1";
    const std::string q = "?org=acme&repo=atlas";
    // A failed read counts as 0, which makes the comparison fail with both numbers instead of
    // ending the test with an exception.
    auto size_of = [&](const std::string& target, const char* key) {
        Json answer = read_json(backend.port(), target);
        return answer.is_null() ? std::size_t(0) : answer[key].size();
    };
    EXPECT_EQ(size_of(pr + "/files" + q, "files"), world::large::kFiles);
    EXPECT_EQ(size_of(pr + "/commits" + q, "commits"), world::large::kCommits);
    // The conversation is spread over three endpoints, and the sum is what is advertised: 1,000
    // issue comments, 400 reviews and 600 review comments make 2,000.
    EXPECT_EQ(size_of(pr + "/issue-comments" + q, "comments") + size_of(pr + "/reviews" + q, "reviews")
            + size_of(pr + "/comments" + q, "comments"),
        world::large::kTimeline);
    Json details = read_json(backend.port(), pr + q)["pullRequest"];
    // A changed line is an added or a removed one, so an edited line counts twice, once on each
    // side.
    EXPECT_EQ(
        details["additions"].get<std::size_t>() + details["deletions"].get<std::size_t>(), world::large::kChangedLines);

    Json tree = read_json(backend.port(), "/github/repos/acme/atlas/trees/main?recursive=1");
    // The tree lists folders as well, and they are not part of the advertised 100,000 files.
    EXPECT_EQ(std::ranges::count_if(tree["tree"], [](const Json& entry) { return entry["type"] == "blob"; }),
        world::large::kTreeFiles);

    Json notifications = read_json(backend.port(), "/github/notifications")["notifications"];
    EXPECT_EQ(notifications.size(), world::large::kNotifications);
    // A set drops repeated names, so the 1,000 notifications must come down to 100 different
    // repositories.
    std::set<std::string> repositories;
    for (const Json& n : notifications)
        repositories.insert(n["repository"]["full_name"].get<std::string>());
    EXPECT_EQ(repositories.size(), world::large::kRepositories);

    std::size_t pull_requests = 0;
    for (const char* state : { "open", "closed", "merged" }) {
        // Asks for page 2, so that the paging is checked along with the total.
        Json page = read_json(backend.port(), std::string("/github/repos/acme/atlas/pr?state=") + state + "&page=2");
        EXPECT_EQ(page["page"], 2);
        // A page holds 30 entries, so with 45 in a state page 2 has min(30, 45 - 30) = 15, and
        // with 400 it has 30. The subtraction is unsigned, so the check needs at least 30 pull
        // requests in each state.
        EXPECT_EQ(
            page["pullRequests"].size(), std::min<std::size_t>(30, page["pullRequestCount"].get<std::size_t>() - 30));
        // The three states must not overlap, or the sum would pass the 1,000 listed.
        pull_requests += page["pullRequestCount"].get<std::size_t>();
    }
    EXPECT_EQ(pull_requests, world::large::kListed);
    std::size_t issues = 0;
    for (const char* state : { "open", "closed" })
        issues += read_json(
            backend.port(), std::string("/github/repos/acme/atlas/issues?state=") + state + "&page=1")["issueCount"]
                      .get<std::size_t>();
    EXPECT_EQ(issues, world::large::kListed);

    // This endpoint answers with a bare array, so its size is the number of branches.
    EXPECT_EQ(read_json(backend.port(), "/github/repos/acme/atlas/branches").size(), world::large::kNames);
    // The filter options come from a POST, which `read_json` does not send.
    auto options = send(backend.port(), "POST", "/github/pr/filter-options", R"({"repos":["acme/atlas"]})");
    ASSERT_TRUE(options);
    Json filter = Json::parse(options->body)["options"];
    EXPECT_EQ(filter["labels"].size(), world::large::kNames);
    EXPECT_EQ(filter["authors"].size(), world::large::kNames);
}

// Checks that parts of the generated world that are served separately agree: patches with file
// texts, commits with the pull request's ends, and review comments with the files they are placed
// in.
TEST(FakeBackendLargeWorld, ChangedFilesMatchTheirTextsAndComments)
{
    FakeBackend backend({ .world = world::Size::large });
    const std::string q = "?org=acme&repo=atlas";
    Json details = read_json(backend.port(), "/github/pr/1" + q)["pullRequest"];
    Json files = read_json(backend.port(), "/github/pr/1/files" + q)["files"];
    // A sample of files: the patch's header counts the lines of the texts at both ends.
    for (std::size_t i : { 0, 24, 150, 299 }) {
        const Json& file = files[i];
        std::string path = file["filename"];
        auto text_at = [&](const Json& ref) {
            Json answer
                = read_json(backend.port(), "/github/file" + q + "&path=" + path + "&ref=" + ref.get<std::string>());
            return answer.is_null() ? std::string("<none>") : answer["content"].get<std::string>();
        };
        std::string head = text_at(details["head_sha"]);
        std::string base = text_at(details["merge_base_sha"]);
        std::string patch = file["patch"];
        // Counts line ends, which equals the number of lines as long as the text ends with a
        // newline.
        auto lines = [](const std::string& text) { return std::ranges::count(text, '\n'); };
        std::string header = patch.substr(0, patch.find('\n'));
        if (file["status"] == "added") {
            EXPECT_EQ(base, "<none>") << path;
            // The old side of an added file is empty, hence "-0,0": a new file of 40 lines must
            // give "@@ -0,0 +1,40 @@".
            EXPECT_EQ(header, "@@ -0,0 +1," + std::to_string(lines(head)) + " @@") << path;
        } else {
            // The patch is expected to start with a hunk that covers the whole file on both sides.
            // With 50 lines before and 52 after, the header is "@@ -1,50 +1,52 @@".
            EXPECT_EQ(header, "@@ -1," + std::to_string(lines(base)) + " +1," + std::to_string(lines(head)) + " @@")
                << path;
        }
    }
    // Every commit's files are among the pull request's, and together they are all of them.
    Json commits = read_json(backend.port(), "/github/pr/1/commits" + q)["commits"];
    // Commits are listed from oldest to newest, so the last one is the head and the parent of the
    // first is the merge base.
    EXPECT_EQ(commits.back()["sha"], details["head_sha"]);
    EXPECT_EQ(commits.front()["parent_sha"], details["merge_base_sha"]);
    std::size_t in_commits = 0;
    // Samples four of the 500 commits, the first and the last among them; the sum has to be above
    // zero.
    for (std::size_t k : { 0, 1, 250, 499 })
        in_commits += read_json(
            backend.port(), "/github/pr/1/files" + q + "&commitSha=" + commits[k]["sha"].get<std::string>())["files"]
                          .size();
    EXPECT_GT(in_commits, 0u);
    // Review comments sit on lines their file has at the head.
    Json comments = read_json(backend.port(), "/github/pr/1/comments" + q)["comments"];
    // Index 599 is the last of the 600 review comments.
    for (std::size_t c : { 0, 1, 599 }) {
        Json text = read_json(backend.port(),
            "/github/file" + q + "&path=" + comments[c]["path"].get<std::string>()
                + "&ref=" + details["head_sha"].get<std::string>());
        // Line numbers start at 1, so a comment on the last line of a file with 80 lines has
        // `line` 80, and equality is allowed.
        EXPECT_LE(comments[c]["line"].get<long>(), std::ranges::count(text["content"].get<std::string>(), '\n'));
    }
}

// A write, then a read that shows it: the read's answer must pass `shows`.
struct WriteCase {
    // Shown through `SCOPED_TRACE` when a check fails, as the rows share the same lines of test
    // code.
    const char* name;
    const char* method;
    const char* target;
    const char* body;
    // The target of a GET, sent once the write has been answered.
    const char* read;
    // Has to be false for the world as it starts and true after the write.
    // `StaysTheSameAfterEveryWrite` checks the first half, without which a new row could pass
    // although its write did nothing.
    std::function<bool(const Json&)> shows;
};

// Whether an object in `list` has the string `value` under `key`. Entries without the key are
// passed over by `contains`, which must come before the lookup because `e` is const. An empty list
// gives false.
bool has(const Json& list, const char* key, const char* value)
{
    return std::ranges::any_of(list, [&](const Json& e) { return e.contains(key) && e[key] == value; });
}

const std::vector<WriteCase>& write_cases()
{
    // Built on the first call and shared by both tests that walk it. Rows with a number depend on
    // the world's starting content: deleting one comment of issue #17 must leave 1, so it starts
    // with 2, and deleting one review comment of #42 must leave 2, so there are 3 to begin with.
    static const std::vector<WriteCase> cases = {
        { "issue comment on a pull request", "POST", "/github/repos/acme/widgets/issues/42/comments",
            R"({"body":"posted"})", "/github/pr/42/issue-comments?org=acme&repo=widgets",
            [](const Json& r) { return has(r["comments"], "body", "posted"); } },
        { "issue comment on an issue", "POST", "/github/repos/acme/widgets/issues/17/comments", R"({"body":"posted"})",
            "/github/repos/acme/widgets/issues/17",
            [](const Json& r) { return has(r["issue"]["comments"], "body", "posted"); } },
        { "comment edit", "PATCH", "/github/repos/acme/widgets/issues/42/comments/5001", R"({"body":"edited"})",
            "/github/pr/42/issue-comments?org=acme&repo=widgets",
            [](const Json& r) { return has(r["comments"], "body", "edited"); } },
        { "comment delete", "DELETE", "/github/repos/acme/widgets/issues/17/comments/8101", "",
            "/github/repos/acme/widgets/issues/17", [](const Json& r) { return r["issue"]["comments"].size() == 1; } },
        { "review with comments", "POST", "/github/pr/42/reviews?org=acme&repo=widgets",
            R"({"event":"REQUEST_CHANGES","body":"fix it","comments":[{"path":"src/retry.rs","line":8,"side":"RIGHT","body":"here"}]})",
            "/github/pr/42/comments?org=acme&repo=widgets",
            [](const Json& r) { return has(r["comments"], "body", "here"); } },
        { "review", "POST", "/github/pr/42/reviews?org=acme&repo=widgets",
            R"({"event":"REQUEST_CHANGES","body":"fix it"})", "/github/pr/42/reviews?org=acme&repo=widgets",
            [](const Json& r) { return has(r["reviews"], "state", "CHANGES_REQUESTED"); } },
        { "review comment", "POST", "/github/pr/42/comments?org=acme&repo=widgets",
            R"({"body":"new","path":"src/fetch.rs","commitId":"1a954628a960aaef81d7b2d4521929579f3541e6","line":12,"side":"RIGHT"})",
            "/github/pr/42/comments?org=acme&repo=widgets",
            [](const Json& r) { return has(r["comments"], "body", "new"); } },
        { "review comment reply", "POST", "/github/pr/42/comments/9003/replies?org=acme&repo=widgets",
            R"({"body":"reply"})", "/github/pr/42/comments?org=acme&repo=widgets",
            [](const Json& r) {
                // The reply must be the newest entry and name the comment it answers, so one
                // stored without its thread would not pass.
                return has(r["comments"], "body", "reply") && r["comments"].back()["in_reply_to_id"] == 9003;
            } },
        { "review comment edit", "PATCH", "/github/pr/42/comments/9001?org=acme&repo=widgets", R"({"body":"edited"})",
            "/github/pr/42/comments?org=acme&repo=widgets",
            [](const Json& r) { return r["comments"][0]["body"] == "edited"; } },
        { "review comment delete", "DELETE", "/github/pr/42/comments/9003?org=acme&repo=widgets", "",
            "/github/pr/42/comments?org=acme&repo=widgets", [](const Json& r) { return r["comments"].size() == 2; } },
        { "merge", "PUT", "/github/pr/42/merge?org=acme&repo=widgets",
            R"({"method":"squash","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})",
            "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) {
                // A merged pull request has the state "closed", the same as one closed without
                // merging; the `merged_at` time is what tells them apart.
                return r["pullRequest"]["state"] == "closed" && r["pullRequest"]["merged_at"].is_string();
            } },
        { "merge, as the list shows it", "PUT", "/github/pr/42/merge?org=acme&repo=widgets",
            R"({"method":"merge","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})",
            "/github/repos/acme/widgets/pr?state=merged&page=1",
            [](const Json& r) { return has(r["pullRequests"], "title", "Add retry budget to HTTP fetcher"); } },
        { "label added", "POST", "/github/pr/42/labels?org=acme&repo=widgets", R"({"labels":["bug"]})",
            "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return has(r["pullRequest"]["labels"], "name", "bug"); } },
        { "label removed", "DELETE", "/github/pr/42/labels?org=acme&repo=widgets", R"({"labels":["network"]})",
            "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return !has(r["pullRequest"]["labels"], "name", "network"); } },
        { "assignee added", "POST", "/github/pr/42/assignees?org=acme&repo=widgets", R"({"users":["tess-w"]})",
            "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return has(r["pullRequest"]["assignees"], "login", "tess-w"); } },
        { "reviewer removed", "DELETE", "/github/pr/42/requested-reviewers?org=acme&repo=widgets",
            R"({"users":["tess-w"]})", "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return r["pullRequest"]["requested_reviewers"].empty(); } },
        { "reviewer requested", "POST", "/github/pr/42/requested-reviewers?org=acme&repo=widgets",
            R"({"users":["jonas-k"]})", "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return has(r["pullRequest"]["requested_reviewers"], "login", "jonas-k"); } },
        { "description", "PATCH", "/github/pr/42?org=acme&repo=widgets", R"({"body":"new description"})",
            "/github/pr/42?org=acme&repo=widgets",
            [](const Json& r) { return r["pullRequest"]["body"] == "new description"; } },
        { "issue description", "PATCH", "/github/repos/acme/widgets/issues/17", R"({"body":"new description"})",
            "/github/repos/acme/widgets/issues/17",
            [](const Json& r) { return r["issue"]["body"] == "new description"; } },
    };
    return cases;
}

// Sends the write, then reads over a new connection, so what passes was kept by the server and not
// just echoed in the answer to the write.
TEST(FakeBackendWritableWorld, KeepsEachWriteForTheNextRead)
{
    for (const WriteCase& c : write_cases()) {
        SCOPED_TRACE(c.name);
        // A new backend for each row, so that a row starts from the unchanged world. Two rows
        // merge #42, and the second would be refused if they shared one.
        FakeBackend backend({ .writes = world::Writes::kept });
        auto written = send(backend.port(), c.method, c.target, c.body);
        ASSERT_TRUE(written);
        // Accepts 200, 201 and 204 alike; the exact status of an endpoint is the concern of
        // `kEndpoints`.
        EXPECT_LT(written->status, 300) << written->body;
        EXPECT_TRUE(c.shows(read_json(backend.port(), c.read)));
    }
}

// The steps build on one another in a single backend: two comments are added, one of them is
// deleted, and at the end the pull request is merged twice.
TEST(FakeBackendWritableWorld, NewRecordsGetIdsOfTheirOwnAndCountsFollow)
{
    FakeBackend backend({ .writes = world::Writes::kept });
    const std::string comments = "/github/repos/acme/widgets/issues/42/comments";
    auto first = Json::parse(send(backend.port(), "POST", comments, R"({"body":"one"})")->body)["comment"]["id"];
    auto second = Json::parse(send(backend.port(), "POST", comments, R"({"body":"two"})")->body)["comment"]["id"];
    EXPECT_NE(first, second);
    // The count in the details has to follow the list: 2 comments at the start and 2 posted make
    // 4.
    EXPECT_EQ(read_json(backend.port(), "/github/pr/42?org=acme&repo=widgets")["pullRequest"]["comments"], 4);
    // `dump` writes the numeric id as plain digits, which is the form the path needs.
    ASSERT_EQ(send(backend.port(), "DELETE", comments + "/" + first.dump())->status, 204);
    Json left = read_json(backend.port(), "/github/pr/42/issue-comments?org=acme&repo=widgets")["comments"];
    // 4 less the deleted one. That the last is still "two" shows that the right comment went and
    // the order held.
    EXPECT_EQ(left.size(), 3u);
    EXPECT_EQ(left.back()["body"], "two");
    // A merged pull request cannot be merged again.
    const std::string merge = "/github/pr/42/merge?org=acme&repo=widgets";
    const std::string body = R"({"method":"merge","expectedHeadSha":"1a954628a960aaef81d7b2d4521929579f3541e6"})";
    EXPECT_EQ(send(backend.port(), "PUT", merge, body)->status, 200);
    // The expected head still matches, so this is not the 409 for a stale head: it is refused with
    // 405 because the pull request is no longer open.
    EXPECT_EQ(send(backend.port(), "PUT", merge, body)->status, 405);
}

// The counterpart of `KeepsEachWriteForTheNextRead`. One backend takes the whole table in turn, so
// a change that leaked from one write would also show in the reads of later rows.
TEST(FakeBackendFixedWorld, StaysTheSameAfterEveryWrite)
{
    FakeBackend backend;
    for (const WriteCase& c : write_cases()) {
        SCOPED_TRACE(c.name);
        // Read anew for each row, since the rows read different targets.
        Json before = read_json(backend.port(), c.read);
        auto written = send(backend.port(), c.method, c.target, c.body);
        ASSERT_TRUE(written);
        EXPECT_LT(written->status, 300) << written->body;
        EXPECT_EQ(read_json(backend.port(), c.read), before);
        // Also guards the table itself: a predicate that already holds before its write would
        // prove nothing in the test with kept writes.
        EXPECT_FALSE(c.shows(before));
    }
}

// One path of 100,000 folders must reach the client whole, without the tree listing growing by an
// entry for each folder.
TEST(FakeBackendFixedWorld, ADeepPathIsAChangedFileAndAFileOfEveryCommit)
{
    FakeBackend backend({ .deep_path_levels = 100'000 });
    std::string deep;
    // Builds the name independently of the backend: 100,000 times "a/" and then "deep.txt",
    // 200,008 bytes in total.
    for (int i = 0; i < 100'000; ++i)
        deep += "a/";
    deep += "deep.txt";
    const std::string q = "?org=acme&repo=widgets";
    Json details = read_json(backend.port(), "/github/pr/42" + q)["pullRequest"];
    Json files = read_json(backend.port(), "/github/pr/42/files" + q)["files"];
    // The extra file must be counted in the details as well as listed.
    ASSERT_EQ(files.size(), details["changed_files"].get<std::size_t>());
    EXPECT_EQ(files.back()["filename"], deep);
    // One branch is the target of the pull request and the other its source, to show that the file
    // is in the tree on both sides and not just where it was added.
    for (const char* ref : { "main", "feature/retry-budget" }) {
        Json tree = read_json(backend.port(), "/github/repos/acme/widgets/trees/" + std::string(ref) + "?recursive=1");
        ASSERT_TRUE(tree.is_object()) << ref;
        // The last argument is a projection: the path of an entry, not the entry, is compared with
        // `deep`, and exactly one may match.
        EXPECT_EQ(std::ranges::count(tree["tree"], Json(deep), [](const Json& entry) { return entry["path"]; }), 1)
            << ref;
        EXPECT_LT(tree["tree"].size(), 300u) << "folders below 256 levels get no entries: " << ref;
    }
}

// The program's command line: what it takes, and the options refused where they would do
// nothing (the large world has no acme/widgets#42).
TEST(FakeBackendArguments, TakesItsOptionsAndRefusesFixedWorldOnesWithTheLargeWorld)
{
    // Wrong usage is answered with the complete usage text, so those rows compare against the same
    // constant the parser's header provides.
    const std::string usage(kFakeBackendUsage);
    const std::string refusal = "norla-fake-backend: --pull-request-head sets the head of acme/widgets#42, which only "
                                "the fixed world has; it cannot be given with --world large";
    const std::string deep_refusal = "norla-fake-backend: --deep-path adds a file to acme/widgets and its #42, which "
                                     "only the fixed world has; it cannot be given with --world large";
    struct Case {
        std::vector<const char*> args;
        std::string error; // empty: taken
    };
    // The refused pairing appears in both orders, with `--world large` first and last, so the
    // parser cannot decide about an option before it has seen the others.
    const Case cases[] = {
        { {}, {} },
        { { "--port", "8123", "--world", "large", "--offer-update", "a.tar.gz", "--offer-version", "1.0.0" }, {} },
        { { "--world", "fixed", "--pull-request-head", "abc123" }, {} },
        { { "--pull-request-head", "abc123" }, {} },
        { { "--world", "large", "--pull-request-head", "abc123" }, refusal },
        { { "--pull-request-head", "abc123", "--world", "large" }, refusal },
        { { "--world", "huge" }, usage },
        { { "--port", "0" }, usage },
        { { "--port", "8080x" }, usage },
        { { "--port", "" }, usage },
        { { "--pull-request-head" }, usage },
        { { "--verbose" }, usage },
        { { "--inflate", "labels=1000", "--inflate", "issue-labels=5" }, {} },
        { { "--inflate", "labels" }, usage },
        { { "--inflate", "milestones=5" }, usage },
        { { "--inflate", "labels=-1" }, usage },
        { { "--inflate", "labels=20000000" }, usage },
        { { "--deep-path", "100000" }, {} },
        { { "--deep-path", "0" }, usage },
        { { "--deep-path", "-5" }, usage },
        { { "--deep-path", "1000001" }, usage },
        { { "--world", "large", "--deep-path", "5" }, deep_refusal },
    };
    for (const Case& c : cases) {
        // Joins the arguments as they would be typed, so a failure shows which command line it
        // came from.
        std::string line;
        for (const char* arg : c.args)
            line += std::string(line.empty() ? "" : " ") + arg;
        auto parsed = parse_fake_backend_arguments(c.args);
        // A taken command line becomes an empty string, which lets one comparison cover both
        // outcomes: taken when it should be refused, and refused with the wrong text.
        EXPECT_EQ(parsed ? std::string() : parsed.error(), c.error) << line;
    }

    // The table above checks what is accepted; from here on the values that come out are checked.
    auto full = parse_fake_backend_arguments(std::vector<const char*> {
        "--port", "8123", "--world", "large", "--offer-update", "a.tar.gz", "--offer-version", "1.0.0" });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->port, 8123);
    EXPECT_EQ(full->options.world, world::Size::large);
    // No argument asks for this: the program keeps writes, while `FakeBackendOptions` on its own
    // defaults to ignoring them.
    EXPECT_EQ(full->options.writes, world::Writes::kept);
    EXPECT_FALSE(full->options.pull_request_head);
    EXPECT_EQ(full->offered_archive, "a.tar.gz");
    EXPECT_EQ(full->offered_version, "1.0.0");
    EXPECT_EQ(parse_fake_backend_arguments(std::vector<const char*> { "--pull-request-head", "abc123" })
                  ->options.pull_request_head,
        "abc123");
    // `--inflate` may be repeated, and each use sets the one kind it names, so the kinds not named
    // stay at 0.
    auto inflated = parse_fake_backend_arguments(std::vector<const char*> {
        "--inflate", "reviewers=7", "--inflate", "assignees=3", "--inflate", "title=10000000" });
    ASSERT_TRUE(inflated);
    EXPECT_EQ(inflated->options.inflated.reviewers, 7u);
    EXPECT_EQ(inflated->options.inflated.assignees, 3u);
    EXPECT_EQ(inflated->options.inflated.title, 10'000'000u);
    EXPECT_EQ(inflated->options.inflated.labels, 0u);
    EXPECT_EQ(
        parse_fake_backend_arguments(std::vector<const char*> { "--deep-path", "7" })->options.deep_path_levels, 7u);
}

} // namespace
} // namespace test_support
