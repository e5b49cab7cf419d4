/*
 * Checks the API client from the outside: how it forms addresses, headers and paths, and how
 * answers become results or errors. Most tests script a fake HTTP server, call the client, then
 * inspect both the returned result and the requests the server recorded; an empty record proves
 * that bad input was stopped before sending. Address and path encoding rules are checked directly,
 * without a server. The last fixture replaces the telemetry transport with a recorder, so reported
 * statuses can be read back as parsed events.
 */
#include "workspace/api/api_client.h"

#include "workspace/api/api_call.h"
#include "workspace/api/endpoint_test_support.h"
#include "workspace/telemetry/error_reporting.h"
#include "workspace/telemetry/sentry_context.h"

#include "tests/support/fake_http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace workspace::api {
namespace {

using test_support::CannedResponse;
using test_support::FakeHttpServer;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry over
// from one test to the next.
class ApiClientCore : public ::testing::Test {
protected:
    // Each call builds a separate client. A test that sets a token must keep one client, or a copy
    // of it, because the token belongs to that client and its copies.
    ApiClient client() { return ApiClient::with_base_url(server_.base_url()).value(); }

    FakeHttpServer server_;
};

TEST(ApiBaseUrl, ComesFromTheEnvironmentWithoutTrailingSlashes)
{
    struct Case {
        const char* environment;
        std::string base;
    };
    // Unset and invalid UTF-8 (the byte 0xff) fall back to the default, but an empty string stays
    // empty. All trailing slashes go, a path prefix stays, and surrounding blanks are kept.
    const Case cases[] = {
        { nullptr, std::string(kDefaultApiBaseUrl) },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "http://h:1///", "http://h:1" },
        { "https://h/prefix/", "https://h/prefix" },
        { " http://h ", " http://h " },
        { "", "" },
        { "http://h\xff", std::string(kDefaultApiBaseUrl) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_api_base_url(c.environment), c.base) << (c.environment ? c.environment : "(unset)");

    // The same trimming applies to a base given directly, and url_for joins with a single slash
    // even when the path begins with two.
    auto client = ApiClient::with_base_url("http://h:1///").value();
    EXPECT_EQ(client.url_for("//users/me"), "http://h:1/users/me");
    EXPECT_EQ(client.sign_in_with_github(), "http://h:1/auth/desktop/start");
}

TEST(ApiBaseUrl, AnEmptyBaseFailsEveryRequestWithTheHttpClientsError)
{
    auto client = ApiClient::with_base_url("").value();
    EXPECT_EQ(client.sign_in_with_github(), "/auth/desktop/start");
    // With no base the address is only a path, so the request fails before any server answers and
    // the error carries no ApiError.
    auto me = client.fetch_me();
    ASSERT_FALSE(me.has_value());
    EXPECT_FALSE(me.error().api_error().has_value());
}

TEST_F(ApiClientCore, EveryRequestNamesTheBuildInItsUserAgent)
{
#if defined(__linux__) && defined(__x86_64__)
    // The exact text holds for one platform only, hence the guard; the comparison with the sent
    // header below runs everywhere.
    EXPECT_EQ(api_user_agent(), "Norla-Desktop/0.2.0 (linux; x86_64)");
#endif
    server_.respond_json("GET", "/users/me", testing::world_body("GET", "/users/me"));
    ASSERT_TRUE(client().fetch_me().has_value());
    EXPECT_EQ(server_.requests().at(0).header("User-Agent"), api_user_agent());
}

// Alternates between the two copies so that each change is made through one and observed through
// the other: no token, set, set to empty, cleared.
TEST_F(ApiClientCore, CopiesShareOneTokenSlot)
{
    server_.respond_json("GET", "/users/me", testing::world_body("GET", "/users/me"));
    ApiClient first = client();
    ApiClient second = first;

    ASSERT_TRUE(second.fetch_me().has_value());
    first.set_bearer_token("nrl_one");
    ASSERT_TRUE(second.fetch_me().has_value());
    second.set_bearer_token("");
    ASSERT_TRUE(first.fetch_me().has_value());
    // Clearing differs from setting an empty token: the header disappears altogether, while the
    // empty token still sends it.
    first.clear_bearer_token();
    ASSERT_TRUE(second.fetch_me().has_value());

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer nrl_one");
    // The word and one blank, even for an empty token (the server may drop the blank).
    EXPECT_THAT(requests[2].header("Authorization").value_or("missing"), ::testing::StartsWith("Bearer"));
    EXPECT_EQ(requests[3].header("Authorization"), std::nullopt);
}

TEST_F(ApiClientCore, ATokenWithControlCharactersIsNeverSent)
{
    ApiClient api = client();
    // A carriage return and line feed would end the header line and start another, so such a token
    // must make the call fail. DEL and 0x01 cover control characters that do not break lines.
    for (std::string token : { std::string("nrl\r\nX-Injected: 1"), std::string("nrl\x7f"), std::string("nrl\x01") }) {
        api.set_bearer_token(token);
        EXPECT_FALSE(api.fetch_pull_request_details("acme", "widgets", 42).has_value());
    }
    // Checked after the loop, so it covers all three tokens at once.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ApiClientCore, FailureStatusesBecomeTheMappingsErrors)
{
    ApiClient api = client();
    // One row is a mapping plus a server answer, with the error text and the optional ApiError
    // expected from it; {} in the last column means no ApiError.
    struct Case {
        std::string what;
        detail::StatusMapping mapping;
        int status;
        std::string body;
        std::string text;
        std::optional<ApiError> api_error;
    };
    using detail::StatusMapping;
    constexpr auto Plain = StatusMapping::Plain;
    constexpr auto PlainWithout401 = StatusMapping::PlainWithout401;
    constexpr auto ApiErrors = StatusMapping::ApiErrors;
    constexpr auto ApiErrorsWithout401 = StatusMapping::ApiErrorsWithout401;
    // The blanks around the message are deliberate: the rows below expect them back, which shows
    // the server's text is not trimmed.
    const std::string refusal = R"({"error": " Head branch was modified. ", "code": 1})";
    // The Plain mappings ignore the body and give no ApiError. The ApiErrors mappings take a
    // string "error" field, even an empty one, and fall back to the status line for HTML, a number
    // or a repeated key. A 401 becomes "unauthorized" unless the mapping is a Without401 one,
    // which treats it like any other status.
    const Case cases[] = {
        { "plain 401", Plain, 401, "", "unauthorized", {} },
        { "plain 404", Plain, 404, R"({"error": "x"})", "unexpected status: 404 Not Found", {} },
        { "plain unknown code", Plain, 599, "", "unexpected status: 599 <unknown status code>", {} },
        { "plain without 401", PlainWithout401, 401, "", "unexpected status: 401 Unauthorized", {} },
        { "api error 401", ApiErrors, 401, refusal, "unauthorized", {} },
        { "api error text", ApiErrors, 409, refusal, " Head branch was modified. ",
            ApiError { 409, " Head branch was modified. " } },
        { "api error empty text", ApiErrors, 400, R"({"error": ""})", "", ApiError { 400, "" } },
        { "api error html body", ApiErrors, 422, "<html>no</html>", "unexpected status: 422 Unprocessable Entity",
            ApiError { 422, "unexpected status: 422 Unprocessable Entity" } },
        { "api error repeated key", ApiErrors, 500, R"({"error": "a", "error": "b"})",
            "unexpected status: 500 Internal Server Error",
            ApiError { 500, "unexpected status: 500 Internal Server Error" } },
        { "api error number", ApiErrors, 403, R"({"error": 3})", "unexpected status: 403 Forbidden",
            ApiError { 403, "unexpected status: 403 Forbidden" } },
        { "api error without 401", ApiErrorsWithout401, 401, refusal, " Head branch was modified. ",
            ApiError { 401, " Head branch was modified. " } },
    };
    for (const Case& c : cases) {
        // The handler holds c by reference, so the probe has to be sent within the same pass of
        // the loop, as it is below.
        server_.route("GET", "/probe", [&](const auto&) { return CannedResponse { c.status, c.body }; });
        auto call = detail::authed_call(api, detail::Method::Get, "/probe");
        auto result = detail::send(api, call, c.mapping);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().to_string(), c.text) << c.what;
        EXPECT_EQ(result.error().api_error(), c.api_error) << c.what;
    }
    // The debug form escapes quotes inside the message, so the end of the message stays
    // recognisable.
    EXPECT_EQ(debug_string(ApiError { 409, "a \"b\"" }), R"(ApiError { status: 409, message: "a \"b\"" })");
}

// The first answer is a redirect and the second a 404; the error names 404, so the redirect itself
// is not treated as a failure status.
TEST_F(ApiClientCore, RedirectsAreFollowedAndTheFinalStatusJudged)
{
    server_.respond_redirect("GET", "/github/pr/42", server_.url("/moved"));
    server_.respond_status("GET", "/moved", 404);
    auto details = client().fetch_pull_request_details("acme", "widgets", 42);
    ASSERT_FALSE(details.has_value());
    EXPECT_EQ(details.error().to_string(), "unexpected status: 404 Not Found");
}

// A record needs a body to parse, so a bare 200 is an error for it. An action is judged by its
// status alone, so 204 is success.
TEST_F(ApiClientCore, TwoHundredsWithoutBodyFailRecordsButNotActions)
{
    server_.respond_status("GET", "/github/pr/42", 200);
    server_.respond_status("PUT", "/github/pr/42/update-branch", 204);
    ApiClient api = client();
    auto details = api.fetch_pull_request_details("acme", "widgets", 42);
    ASSERT_FALSE(details.has_value());
    EXPECT_FALSE(details.error().to_string().empty());
    EXPECT_TRUE(api.update_pull_request_branch("acme", "widgets", 42).has_value());
}

// Nothing listens on the chosen port, so there is no status to map: the error has no ApiError and
// must not look like a 401, which would read as being signed out.
TEST_F(ApiClientCore, NoResponseFailsWithTheHttpClientsError)
{
    auto api = ApiClient::with_base_url("http://127.0.0.1:" + std::to_string(test_support::unused_port())).value();
    auto details = api.fetch_pull_request_details("acme", "widgets", 42);
    ASSERT_FALSE(details.has_value());
    EXPECT_FALSE(details.error().api_error().has_value());
    EXPECT_NE(details.error().to_string(), "unauthorized");
}

TEST_F(ApiClientCore, OwnerAndRepositoryNamesAreCheckedBeforeAnyRequest)
{
    ApiClient api = client();
    // Each pair has one bad half: a separator, a dot name, a query or fragment mark, a percent
    // escape, an empty name, a blank or a line break.
    const std::pair<std::string, std::string> bad[] = {
        { "acme/evil", "widgets" },
        { "acme", ".." },
        { ".", "widgets" },
        { "acme", "widgets?x=1" },
        { "acme", "widgets#top" },
        { "acme", "wid%2Fgets" },
        { "", "widgets" },
        { "acme", "wid gets" },
        { "acme", "widgets\n" },
    };
    for (const auto& [owner, repo] : bad) {
        auto details = api.fetch_pull_request_details(owner, repo, 1);
        ASSERT_FALSE(details.has_value()) << owner << "/" << repo;
        EXPECT_THAT(details.error().to_string(), HasSubstr("invalid")) << owner << "/" << repo;
        // A second endpoint is tried with the same pairs, to show that the check is not tied to
        // one method.
        EXPECT_FALSE(api.fetch_pull_request_for_branch(owner, repo, "main").has_value()) << owner << "/" << repo;
    }
    // Nine pairs through two calls make eighteen attempts, and none may reach the server.
    EXPECT_TRUE(server_.requests().empty());
    // Dots, dashes and underscores inside a name remain valid; only a name that is just "." or
    // ".." is refused for its dots.
    EXPECT_TRUE(detail::check_repository("a-b_c.d", "x.y").has_value());
}

TEST(ApiPathSegments, ArePercentEncodedAndCannotClimb)
{
    EXPECT_EQ(detail::encode_path_segment("feature/login"), "feature%2Flogin");
    EXPECT_EQ(detail::encode_path_segment("a b?c#d%e"), "a%20b%3Fc%23d%25e");
    EXPECT_EQ(detail::encode_path_segment("v1.2-rc_3~x"), "v1.2-rc_3~x");
    // Dots are normally left alone, as in "v1.2", but a segment of just ".." is encoded so that it
    // is not taken as a step up.
    EXPECT_EQ(detail::encode_path_segment(".."), "%2E%2E");
    EXPECT_EQ(detail::encode_path_keeping_slashes("feature/login"), "feature/login");
    // With slashes kept, each piece between them is encoded by itself, so the ".." in the middle
    // is still caught and the trailing slash survives.
    EXPECT_EQ(detail::encode_path_keeping_slashes("a/../b c/"), "a/%2E%2E/b%20c/");
    EXPECT_EQ(detail::encode_path_keeping_slashes(""), "");
}

// Status reports reach error telemetry: 401 only as a breadcrumb, other failures as one
// de-duplicated event.
class ApiStatusTelemetry : public ::testing::Test {
protected:
    // Keeps envelope bodies in memory instead of sending them. The mutex guards bodies, so send
    // and events both take it before touching the vector.
    class RecordingTransport : public platform::sentry::Transport {
    public:
        Result<void> send(const platform::sentry::Envelope& envelope) override
        {
            std::lock_guard lock(mutex);
            bodies.push_back(envelope.body);
            return {};
        }
        std::mutex mutex;
        std::vector<std::string> bodies;
    };

    void SetUp() override
    {
        // The clock is frozen before reporting starts, so no time passes between two reports and
        // the de-duplication result cannot depend on how fast the test runs.
        sentry_context::set_dedup_clock_for_testing([] { return std::chrono::steady_clock::time_point {}; });
        guard_.emplace(sentry_context::start_error_reporting("https://key@127.0.0.1/1", transport_).value());
    }
    void TearDown() override
    {
        // Reporting ends before the fixed clock is removed, so the client never runs under a
        // changed clock. The removal keeps the fixed time from reaching later tests.
        guard_.reset();
        sentry_context::set_dedup_clock_for_testing({});
    }

    // Returns all events since SetUp, not just new ones, because the recorded bodies are not
    // cleared between calls.
    std::vector<nlohmann::json> events()
    {
        // Waits up to five seconds for queued events to reach the transport; reading without this
        // could miss them.
        EXPECT_TRUE(platform::sentry::flush(std::chrono::seconds(5)));
        std::lock_guard lock(transport_->mutex);
        std::vector<nlohmann::json> out;
        for (const auto& body : transport_->bodies) {
            // The JSON payload follows two header lines, so this skips past the second line break.
            // In "H\nI\n{}" the breaks are at 1 and 3, and the payload starts at 4.
            size_t payload = body.find('\n', body.find('\n') + 1) + 1;
            out.push_back(nlohmann::json::parse(body.substr(payload)));
        }
        return out;
    }

    // Shared with the reporting client, so the test can read what that client sent.
    std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
    // Optional because the client is started in SetUp and ended in TearDown, not with the
    // fixture's own construction.
    std::optional<platform::sentry::ClientGuard> guard_;
};

TEST_F(ApiStatusTelemetry, ReportsUnauthorizedAsExpectedAndOtherFailuresOnce)
{
    ApiClient::record_http_status("GET", "/github/pr/42", 200);
    ApiClient::record_http_status("GET", "/users/me", 401);
    EXPECT_TRUE(events().empty());

    // Two 404s with different methods and routes still yield one event, and it describes the first
    // of them.
    ApiClient::record_http_status("PUT", "/github/pr/42/merge", 404);
    ApiClient::record_http_status("GET", "/github/pr/7", 404);
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["extra"]["route"], "/github/pr/42/merge");
    EXPECT_EQ(sent[0]["extra"]["method"], "PUT");
    EXPECT_EQ(sent[0]["extra"]["status"], 404);
    EXPECT_THAT(sent[0].dump(), HasSubstr("unexpected HTTP status 404"));
    // The earlier 401 sent nothing by itself but travels as a breadcrumb on this event. It is the
    // first crumb, so the 200 before it left none.
    auto crumbs = sent[0]["breadcrumbs"]["values"];
    ASSERT_FALSE(crumbs.empty());
    EXPECT_EQ(crumbs[0]["category"], "app.expected_error");
    EXPECT_EQ(crumbs[0]["message"], "api.http: unauthorized");
    EXPECT_EQ(crumbs[0]["data"]["route"], "/users/me");
    EXPECT_EQ(crumbs[0]["data"]["status"], 401);
}

} // namespace
} // namespace workspace::api
