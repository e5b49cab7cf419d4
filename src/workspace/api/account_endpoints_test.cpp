/*
 * Runs the account operations of the client against a local test server and checks both sides of
 * each exchange. A test first sets the canned answer for a method and path, then makes the call,
 * then looks at the result and at the request the server recorded. Setting a new answer for the
 * same path lets one test go through success and several failures in turn. The client starts with
 * the token "nrl_test_token", which is what the Authorization checks compare against.
 */
#include "workspace/api/api_client.h"

#include "workspace/api/endpoint_test_support.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using test_support::CannedResponse;
using testing::world_body;

class AccountEndpoints : public testing::EndpointTest { };

// The exchange must work before sign-in, so the request may not carry the token even though the
// client holds one.
TEST_F(AccountEndpoints, CodeExchangeSendsTheCodeWithoutTheToken)
{
    // The canned answer is prepared with the code "c" while the call sends another; the body check
    // below covers what was really sent.
    server_.respond_json("POST", "/auth/exchange", world_body("POST", "/auth/exchange", R"({"code":"c"})"));
    EXPECT_EQ(api_.exchange_code_for_token("c0de-7f3a").value(), "nrl_test_4f2c9a7e51d84b0b9c3e");
    auto request = only_request();
    EXPECT_EQ(request.body, R"({"code":"c0de-7f3a"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    // The new token is only returned, so the client still holds its old one.
    EXPECT_EQ(api_.bearer_token(), "nrl_test_token");

    // A 401 here refuses the code, not the session, so the message is the plain status and not
    // "unauthorized".
    server_.respond_json("POST", "/auth/exchange", R"({"error": "expired"})", 401);
    EXPECT_EQ(api_.exchange_code_for_token("old").error().to_string(), "unexpected status: 401 Unauthorized");
}

TEST_F(AccountEndpoints, FetchMeReadsTheAccountAndTakesA401AsSignedOut)
{
    server_.respond_json("GET", "/users/me", world_body("GET", "/users/me"));
    auto me = api_.fetch_me();
    ASSERT_TRUE(me.has_value()) << me.error().to_string();
    EXPECT_EQ(me->value().github_login, "mira-dev");
    EXPECT_EQ(only_request().header("Authorization"), "Bearer nrl_test_token");

    // Success with an empty optional: the call worked and nobody is signed in.
    server_.respond_json("GET", "/users/me", R"({"error": "bad token"})", 401);
    EXPECT_EQ(api_.fetch_me().value(), std::nullopt);
    // Only 401 means signed out; a 403 remains an error.
    server_.respond_status("GET", "/users/me", 403);
    EXPECT_EQ(api_.fetch_me().error().to_string(), "unexpected status: 403 Forbidden");
    server_.respond_json("GET", "/users/me", R"({"id": "u"})");
    EXPECT_FALSE(api_.fetch_me().has_value()) << "a body that does not read is a failure, not signed out";
}

// Covers three outcomes, a server error, a success and no connection at all, and the token must be
// gone after each.
TEST_F(AccountEndpoints, SignOutClearsTheTokenOfEveryCopyWhateverTheAnswer)
{
    // The copy is made before signing out, so the checks show that the token is shared between
    // copies and not duplicated with them.
    ApiClient copy = api_;
    server_.respond_status("POST", "/api/auth/sign-out", 500);
    EXPECT_EQ(copy.sign_out().error().to_string(), "unexpected status: 500 Internal Server Error");
    auto request = only_request();
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.header("Authorization"), "Bearer nrl_test_token");
    EXPECT_EQ(api_.bearer_token(), std::nullopt);

    // The token was cleared above, so it is set again to test the other direction: signing out
    // through the original must empty the copy.
    api_.set_bearer_token("nrl_again");
    server_.respond_status("POST", "/api/auth/sign-out", 204);
    EXPECT_TRUE(api_.sign_out().has_value());
    EXPECT_EQ(copy.bearer_token(), std::nullopt);

    // Nothing listens on this port, so the call gets no response and takes the path where there is
    // no status to map.
    auto unreachable
        = ApiClient::with_base_url("http://127.0.0.1:" + std::to_string(test_support::unused_port())).value();
    unreachable.set_bearer_token("nrl_kept?");
    EXPECT_FALSE(unreachable.sign_out().has_value());
    EXPECT_EQ(unreachable.bearer_token(), std::nullopt);
}

// Feedback and crash reports map a 401 differently: the first gives "unauthorized", the second an
// ApiError that keeps the status.
TEST_F(AccountEndpoints, FeedbackAndCrashReportsCarryTheServicesRefusal)
{
    // The spaces around the title, the quotes and the line break must arrive as given, escaped but
    // not trimmed.
    server_.respond_status("POST", "/feedback", 204);
    EXPECT_TRUE(api_.submit_feedback("bug", " Crash ", "When I \"click\"\n").has_value());
    EXPECT_EQ(only_request().body, R"({"type":"bug","title":" Crash ","description":"When I \"click\"\n"})");

    server_.respond_json("POST", "/feedback", R"({"error": "Title is required"})", 400);
    auto refused = api_.submit_feedback("feature", "", "");
    EXPECT_EQ(refused.error().api_error(), (ApiError { 400, "Title is required" }));
    EXPECT_EQ(refused.error().to_string(), "Title is required");
    server_.respond_status("POST", "/feedback", 401);
    EXPECT_EQ(api_.submit_feedback("bug", "t", "d").error().to_string(), "unauthorized");
    // Drops the feedback requests recorded so far, so that only_request below sees just the crash
    // report.
    server_.clear_requests();

    StartupCrashReport report;
    report.crash_id = "crash-1741190400000-4242";
    report.message = "index out of bounds";
    report.panic_location = "src/main.cpp:10:5";
    report.app_version = "0.2.0";
    report.os = "linux";
    report.arch = "x86_64";
    report.app_profile = "prod";
    report.happened_at = "2025-03-05T16:00:00Z";
    report.workspace_page = "git";
    // The empty third value is the selected file, which the expected body shows as null and not as
    // a left-out key.
    report.git_context = sentry_context::CrashGitContext { "widgets", "0123456789ab", {}, "main", "changes", "split" };
    server_.respond_status("POST", "/crash-reports", 201);
    ASSERT_TRUE(api_.submit_crash_report(report).has_value());
    EXPECT_EQ(only_request().body,
        R"({"crashId":"crash-1741190400000-4242","message":"index out of bounds","panicLocation":"src/main.cpp:10:5",)"
        R"("appVersion":"0.2.0","os":"linux","arch":"x86_64","appProfile":"prod","happenedAt":"2025-03-05T16:00:00Z",)"
        R"("workspacePage":"git","gitContext":{"repoName":"widgets","repoHash":"0123456789ab","selectedFile":null,)"
        R"("branch":"main","sidebarMode":"changes","diffView":"split"}})");

    // This answer has no error text, so the ApiError's message falls back to the status line.
    server_.respond_status("POST", "/crash-reports", 401);
    EXPECT_EQ(api_.submit_crash_report(report).error().api_error(),
        (ApiError { 401, "unexpected status: 401 Unauthorized" }));
}

TEST_F(AccountEndpoints, UpdateCheckSendsThePlatformWithoutTheToken)
{
    server_.respond_json(
        "POST", "/desktop/update/check", world_body("POST", "/desktop/update/check", R"({"currentVersion":"0.2.0"})"));
    auto check = api_.check_desktop_update("0.2.0", "linux", "x86_64");
    ASSERT_TRUE(check.has_value()) << check.error().to_string();
    EXPECT_EQ(check->latest_version, "0.2.0");
    auto request = only_request();
    EXPECT_EQ(request.body, R"({"currentVersion":"0.2.0","platform":"linux","arch":"x86_64"})");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);

    // The other required keys are missing, so a 200 answer still fails instead of passing as "no
    // update".
    server_.respond_json("POST", "/desktop/update/check", R"({"updateAvailable": false})");
    EXPECT_FALSE(api_.check_desktop_update("0.2.0", "linux", "x86_64").has_value());
}

} // namespace
} // namespace workspace::api
