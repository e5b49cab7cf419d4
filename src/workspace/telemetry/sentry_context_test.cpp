/*
 * Runs the reporting functions with a started client that posts to a local HTTP server, then
 * checks the JSON that arrived. A test changes state or captures errors, events() flushes and
 * parses the posts, and tags, contexts, extras and breadcrumbs are compared as they were sent,
 * after redaction. The fixture replaces the de-duplication clock, so its time moves only when a
 * test advances now_. The last test does without the fixture and starts reporting itself, to cover
 * absent, blank and malformed settings.
 */
#include "workspace/telemetry/sentry_context.h"

#include "workspace/telemetry/error_reporting.h"

#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace workspace::sentry_context;
using namespace std::chrono_literals;
using nlohmann::json;
namespace sentry = platform::sentry;

class TelemetryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Also forgets recorded errors: now_ starts at zero in each test, and keys left from an
        // earlier one could turn its errors into repeats.
        set_dedup_clock_for_testing([this] { return now_; });
        server_.respond_json("POST", "/api/1/envelope/", "{}");
        // The project id 1 at the end of the DSN is what puts the posts under /api/1/envelope/.
        std::string dsn = "http://key@127.0.0.1:" + std::to_string(server_.port()) + "/1";
        guard_.emplace(start_error_reporting(dsn).value());
    }
    void TearDown() override
    {
        // Ends the client while the server still exists, then drops the clock, whose lambda points
        // into this fixture.
        guard_.reset();
        set_dedup_clock_for_testing({});
    }

    // The payloads of every event sent so far.
    std::vector<json> events()
    {
        EXPECT_TRUE(sentry::flush(5s));
        std::vector<json> out;
        for (const auto& request : server_.requests_to("/api/1/envelope/")) {
            const std::string& body = request.body;
            // The body is an envelope header line, an item header line and the payload, so parsing
            // starts after the second newline. In "h\ni\n{}" the newlines sit at 1 and 3 and the
            // payload at 4. This relies on one item per envelope.
            size_t payload = body.find('\n', body.find('\n') + 1) + 1;
            out.push_back(json::parse(body.substr(payload)));
        }
        return out;
    }

    // The breadcrumbs that an event captured now would carry.
    json breadcrumbs_now()
    {
        // events() returns the whole history, so the probe must add exactly one entry and be the
        // last. It stays there afterwards, which matters to a test that counts events later.
        size_t before = events().size();
        sentry::capture_error(Error("probe"));
        auto all = events();
        EXPECT_EQ(all.size(), before + 1);
        // The defaults turn an event without breadcrumbs into an empty array.
        return all.back().value("breadcrumbs", json::object()).value("values", json::array());
    }

    std::chrono::steady_clock::time_point now_ {};
    test_support::FakeHttpServer server_; // stands in for the crash-reporting service
    std::optional<sentry::ClientGuard> guard_;
};

TEST_F(TelemetryTest, UnexpectedErrorSendsOneTaggedEventWhoseScopeEndsWithIt)
{
    // The caller's "operation" has to lose against the real one. The second capture goes straight
    // to the client, so a tag or extra on it would have leaked from the first.
    capture_unexpected_error(
        "git.commit", Error("index locked").context("commit"), { { "repo", "proj" }, { "operation", "caller's" } });
    sentry::capture_error(Error("later"));

    auto all = events();
    ASSERT_EQ(all.size(), 2u);
    const json& event = all[0];
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["release"], "norla@0.2.0");
    EXPECT_EQ(event["tags"], (json { { "error.kind", "unexpected" }, { "error.op", "git.commit" } }));
    EXPECT_EQ(event["extra"],
        (json { { "error", "commit: index locked" }, { "operation", "git.commit" }, { "repo", "proj" } }));
    EXPECT_EQ(event["exception"]["values"].back()["value"], "commit: index locked");
    EXPECT_FALSE(all[1].contains("tags"));
    EXPECT_FALSE(all[1].contains("extra"));
}

TEST_F(TelemetryTest, RepeatsWithinTheWindowBecomeBreadcrumbsAndDoNotExtendIt)
{
    // If the repeat at 200 s extended the window, it would last until 500 s and the final call at
    // 310 s would not send.
    Error failure("timeout");
    capture_unexpected_error("api.http", failure); // t = 0: sent
    now_ += 200s;
    capture_unexpected_error("api.http", failure); // repeat
    capture_unexpected_error("api.http", Error("other text")); // another key: sent
    capture_unexpected_error("git.fetch", failure); // another key: sent
    now_ += 110s; // 310 s after the first event
    capture_unexpected_error("api.http", failure); // sent again

    auto all = events();
    // Sent are the first error, the two with other keys and the one at 310 s. The only breadcrumb
    // on the last event is the repeat; sent errors leave none.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3]["extra"]["error"], "timeout");
    EXPECT_EQ(all[3]["tags"]["error.op"], "api.http");
    json crumbs = all[3]["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0]["category"], "app.unexpected_error");
    EXPECT_EQ(crumbs[0]["message"], "Deduplicated unexpected error");
    EXPECT_EQ(
        crumbs[0]["data"], (json { { "deduplicated", true }, { "error", "timeout" }, { "operation", "api.http" } }));
}

TEST_F(TelemetryTest, ExpectedErrorIsOnlyABreadcrumb)
{
    // The caller's "expected" must be overwritten with true.
    record_expected_error("api.http", "unauthorized", { { "status", 401 }, { "expected", "no" } });
    EXPECT_TRUE(events().empty());

    json crumbs = breadcrumbs_now();
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0]["category"], "app.expected_error");
    EXPECT_EQ(crumbs[0]["message"], "api.http: unauthorized");
    EXPECT_EQ(crumbs[0]["type"], "default");
    EXPECT_EQ(crumbs[0]["level"], "info");
    EXPECT_EQ(crumbs[0]["data"],
        (json { { "expected", true }, { "operation", "api.http" }, { "reason", "unauthorized" }, { "status", 401 } }));
}

TEST_F(TelemetryTest, CredentialsNeverLeaveInExtrasOrBreadcrumbs)
{
    // Redaction is not called here; starting error reporting has to be enough to put it in place.
    // The object under "db_PASSWORD" is replaced as a whole.
    add_breadcrumb("api", "request", { { "Authorization", "Bearer abc" }, { "path", "/users/me" } });
    capture_unexpected_error(
        "api.http", Error("boom"), { { "apiToken", "t0k" }, { "db_PASSWORD", json { { "a", 1 } } } });

    auto all = events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["extra"]["apiToken"], "[REDACTED]");
    EXPECT_EQ(all[0]["extra"]["db_PASSWORD"], "[REDACTED]");
    EXPECT_EQ(all[0]["breadcrumbs"]["values"][0]["data"],
        (json { { "Authorization", "[REDACTED]" }, { "path", "/users/me" } }));
}

TEST_F(TelemetryTest, AuthStateSetsAndClearsTheUser)
{
    workspace::User account { .id = "u-1", .name = "   ", .email = "a@b.c", .role = workspace::UserRole::Admin };
    sync_auth_state(workspace::AuthAuthenticated { account });
    sentry::capture_error(Error("signed in"));
    sync_auth_state(workspace::AuthUnauthenticated {});
    sentry::capture_error(Error("signed out"));

    auto all = events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["user"], (json { { "id", "u-1" }, { "email", "a@b.c" } })); // blank name: no user name
    EXPECT_EQ(all[0]["tags"], (json { { "auth.state", "authenticated" }, { "user.role", "admin" } }));
    EXPECT_FALSE(all[1].contains("user"));
    EXPECT_EQ(all[1]["tags"], (json { { "auth.state", "unauthenticated" } }));
    // Breadcrumbs accumulate across events, so the second event lists the sign-in change before
    // the sign-out one.
    json crumbs = all[1]["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[1]["message"], "Auth state changed");
    EXPECT_EQ(crumbs[1]["data"], (json { { "state", "unauthenticated" } }));

    account.github_login = "octo";
    sync_auth_state(workspace::AuthAuthenticated { account });
    sentry::capture_error(Error("named"));
    EXPECT_EQ(events().back()["user"]["username"], "octo");
}

TEST_F(TelemetryTest, PageAndGitContextsDescribeTheScreenUntilCleared)
{
    using workspace::WorkspaceRoute;
    sync_workspace_page(std::nullopt, WorkspaceRoute::Git);
    sync_git_context(std::filesystem::path("/home/u/proj"), std::filesystem::path("a\nb.txt"), std::string("main"),
        "changes", "split");
    // With nothing selected, the repository, file and branch tags of the call before must be gone
    // from the first event.
    sync_git_context(std::nullopt, std::nullopt, std::nullopt, "history", "inline");
    sentry::capture_error(Error("on git page"));
    sync_workspace_page(WorkspaceRoute::Git, WorkspaceRoute::GithubPr);
    clear_git_context();
    sync_github_pr_context("o", "r", 12, std::string("src/x.rs"), 3);
    sentry::capture_error(Error("on pr page"));
    clear_github_pr_context();
    sentry::capture_error(Error("after"));

    auto all = events();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["tags"],
        (json { { "git.diff_view", "inline" }, { "git.sidebar_mode", "history" }, { "workspace.page", "git" } }));
    EXPECT_EQ(all[0]["contexts"]["git_state"], (json { { "diff_view", "inline" }, { "sidebar_mode", "history" } }));
    EXPECT_EQ(all[0]["contexts"]["ui_state"], (json { { "to", "git" } }));
    EXPECT_EQ(all[0]["breadcrumbs"]["values"][0]["data"], (json { { "to", "git" } }));

    EXPECT_EQ(all[1]["tags"],
        (json { { "github.owner", "o" }, { "github.pr_number", "12" }, { "github.repo", "r" },
            { "github.selected_file", "src/x.rs" }, { "workspace.page", "github_pr_details" } }));
    EXPECT_EQ(all[1]["contexts"]["github_pr"],
        (json { { "active_tab", 3 }, { "number", 12 }, { "owner", "o" }, { "repo", "r" },
            { "selected_file", "src/x.rs" } }));
    EXPECT_EQ(all[1]["contexts"]["ui_state"], (json { { "from", "git" }, { "to", "github_pr_details" } }));
    EXPECT_FALSE(all[1]["contexts"].contains("git_state"));

    // The page tag belongs to sync_workspace_page, so clearing the Git and pull-request contexts
    // leaves it in place.
    EXPECT_EQ(all[2]["tags"], (json { { "workspace.page", "github_pr_details" } }));
    EXPECT_FALSE(all[2]["contexts"].contains("github_pr"));
}

TEST_F(TelemetryTest, GitContextCleansTheSelectedFileAndLabelsTheRepository)
{
    // The trailing slash must not cost the name "proj", and both characters of "\r\n" go, which
    // joins "a" and "b".
    sync_git_context(std::filesystem::path("/home/u/proj/"), std::filesystem::path("dir/a\r\nb.txt"),
        std::string("main"), "changes", "split");
    sentry::capture_error(Error("x"));
    auto event = events().back();
    EXPECT_EQ(event["tags"]["git.selected_file"], "dir/ab.txt");
    EXPECT_EQ(event["contexts"]["git_state"]["selected_file"], "dir/ab.txt");
    EXPECT_EQ(event["tags"]["git.repo_name"], "proj");
    EXPECT_EQ(event["tags"]["git.repo_hash"].get<std::string>().size(), 12u);
    EXPECT_EQ(event["tags"]["git.branch"], "main");
}

TEST(ErrorReporting, DsnSettingDecidesWhetherReportsAreSent)
{
    // An absent or blank setting is a valid choice: the call succeeds, but no client becomes
    // active. The check also needs earlier fixtures to have released their guards.
    for (std::optional<std::string_view> missing :
        { std::optional<std::string_view> {}, std::optional<std::string_view> { "  " } }) {
        testing::internal::CaptureStdout();
        auto guard = start_error_reporting(missing);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sentry error reporting is disabled.\n");
        ASSERT_TRUE(guard);
        EXPECT_FALSE(sentry::is_active());
    }

    // A malformed setting is an error, not the disabled state, and the message does not repeat the
    // setting's text.
    auto invalid = start_error_reporting("not-a-dsn");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().to_string(), "Invalid Sentry DSN");
}

} // namespace
