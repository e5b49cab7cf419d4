// Every operation of the client against the fake backend's world: each must succeed and
// read its answer. This keeps the fake's example data and the client's records in step.

#include "tests/support/fake_backend/fake_backend.h"
#include "workspace/api/api_client.h"

#include <gtest/gtest.h>

#include <functional>

namespace workspace::api {
namespace {

namespace world = test_support::world;

// Reduces a result to text so that operations with different answer types fit one table: the empty
// string means success, otherwise it is the error's text. The value itself is dropped, so a row
// proves that the answer could be read, not what it held.
template<typename T> std::string outcome(const ApiResult<T>& result)
{
    return result ? "" : result.error().to_string();
}

// Signs in once, then runs a table of named operations in order against one backend and one
// client. The sign-out stands last because the rows before it run with the token set here.
TEST(ApiClientAgainstFakeBackend, EveryOperationSucceedsOnTheExampleWorld)
{
    // Declared before the client, so it is destroyed after it and keeps serving for as long as the
    // client exists.
    test_support::FakeBackend backend;
    ApiClient client = ApiClient::with_base_url(backend.base_url()).value();
    auto token = client.exchange_code_for_token("c0de-7f3a");
    // A fatal assertion, because the next step dereferences the token, which is undefined when the
    // exchange failed. Without a token the rows below would also fail for a reason that has
    // nothing to do with them.
    ASSERT_TRUE(token.has_value()) << token.error().to_string();
    client.set_bearer_token(*token);

    // An owned string made from the world's constant. The comment below copies it and the merge
    // row captures it by reference, so it has to outlive the table, as do the crash report and the
    // comment.
    const std::string head(world::kHeadSha);
    StartupCrashReport crash { .crash_id = "crash-1741190400000-4242",
        .message = "boom",
        .app_version = "0.2.0",
        .os = "linux",
        .arch = "x86_64",
        .app_profile = "dev",
        .happened_at = "2025-03-05T16:00:00Z" };
    NewReviewComment comment { .body = "Why?", .path = "src/fetch.rs", .commit_id = head, .line = 13, .side = "RIGHT" };
    using C = const ApiClient&;
    // Each row pairs a label for failure messages with a call that takes the client as const. Rows
    // run from top to bottom on shared state, so order counts where two rows touch the same thing:
    // comment 9002 is edited before it is deleted. Rows that use the locals above capture by
    // reference; the others capture nothing.
    const std::pair<const char*, std::function<std::string(C)>> operations[] = {
        { "me", [](C c) { return outcome(c.fetch_me()); } },
        { "feedback", [](C c) { return outcome(c.submit_feedback("bug", "Title", "Text")); } },
        { "crash report", [&](C c) { return outcome(c.submit_crash_report(crash)); } },
        { "update check", [](C c) { return outcome(c.check_desktop_update("0.2.0", "linux", "x86_64")); } },
        { "details", [](C c) { return outcome(c.fetch_pull_request_details("acme", "widgets", 42)); } },
        { "description", [](C c) { return outcome(c.update_pull_request_description("acme", "widgets", 42, "x")); } },
        { "merge",
            [&](C c) {
                // Names the head commit along with the method; the two trailing optional arguments
                // stay unset.
                return outcome(c.merge_pull_request(
                    "acme", "widgets", 42, GithubPullRequestMergeMethod::Squash, head, std::nullopt, std::nullopt));
            } },
        { "update branch", [](C c) { return outcome(c.update_pull_request_branch("acme", "widgets", 42)); } },
        { "to draft",
            [](C c) {
                // The call takes the pull request's number and its node id, and the two must
                // belong together: this id is the one that kDetails in example_bodies.h gives for
                // #42.
                return outcome(c.convert_pull_request_to_draft("acme", "widgets", 42, "PR_kwDOH7c2ks5qTz0A"));
            } },
        { "ready",
            [](C c) {
                // Uses #39 with its own node id instead of #42, since #39 is the draft in the
                // example world, as the row for the checks of a draft shows.
                return outcome(c.mark_pull_request_ready_for_review("acme", "widgets", 39, "PR_kwDOH7c2ks5qTy9B"));
            } },
        { "add label", [](C c) { return outcome(c.add_pull_request_label("acme", "widgets", 42, "bug")); } },
        { "remove label", [](C c) { return outcome(c.remove_pull_request_label("acme", "widgets", 42, "network")); } },
        { "add assignee", [](C c) { return outcome(c.add_pull_request_assignee("acme", "widgets", 42, "tess-w")); } },
        { "remove assignee",
            [](C c) { return outcome(c.remove_pull_request_assignee("acme", "widgets", 42, "mira-dev")); } },
        { "request reviewer",
            [](C c) { return outcome(c.request_pull_request_reviewer("acme", "widgets", 42, "jonas-k")); } },
        { "remove reviewer",
            [](C c) { return outcome(c.remove_pull_request_reviewer("acme", "widgets", 42, "tess-w")); } },
        { "files", [](C c) { return outcome(c.fetch_pull_request_files("acme", "widgets", 42)); } },
        { "files of a commit",
            [](C c) { return outcome(c.fetch_pull_request_files("acme", "widgets", 42, world::kFirstCommitSha)); } },
        { "commits", [](C c) { return outcome(c.fetch_pull_request_commits("acme", "widgets", 42)); } },
        { "reviews", [](C c) { return outcome(c.fetch_pull_request_reviews("acme", "widgets", 42)); } },
        { "submit review",
            [](C c) {
                return outcome(
                    c.submit_pull_request_review("acme", "widgets", 42, GithubPullRequestReviewEvent::Approve, ""));
            } },
        { "review comments", [](C c) { return outcome(c.fetch_pull_request_review_comments("acme", "widgets", 42)); } },
        { "new review comment",
            [&](C c) { return outcome(c.create_pull_request_review_comment("acme", "widgets", 42, comment)); } },
        { "reply",
            [](C c) { return outcome(c.reply_pull_request_review_comment("acme", "widgets", 42, 9001, "Yes")); } },
        { "edit review comment",
            [](C c) { return outcome(c.update_pull_request_review_comment("acme", "widgets", 42, 9002, "Edited")); } },
        { "delete review comment",
            [](C c) { return outcome(c.delete_pull_request_review_comment("acme", "widgets", 42, 9002)); } },
        { "conversation", [](C c) { return outcome(c.fetch_pull_request_issue_comments("acme", "widgets", 42)); } },
        { "checks", [](C c) { return outcome(c.fetch_pull_request_checks("acme", "widgets", 42)); } },
        { "readiness", [](C c) { return outcome(c.fetch_pull_request_merge_readiness("acme", "widgets", 42)); } },
        { "checks of a draft", [](C c) { return outcome(c.fetch_pull_request_checks("acme", "widgets", 39)); } },
        { "readiness of another repository",
            [](C c) { return outcome(c.fetch_pull_request_merge_readiness("acme", "gadgets", 7)); } },
        { "details of another repository",
            [](C c) { return outcome(c.fetch_pull_request_details("acme", "gadgets", 7)); } },
        { "create",
            [](C c) {
                // The strings are positional, so the compiler would not notice two of them
                // swapped. Keep their order in step with the client's declaration.
                return outcome(c.create_pull_request("acme", "widgets", "feature/new", "New", "main", "Body", true));
            } },
        { "for branch",
            [](C c) { return outcome(c.fetch_pull_request_for_branch("acme", "widgets", "feature/retry-budget")); } },
        { "search", [](C c) { return outcome(c.fetch_github_pull_requests({})); } },
        { "filter options",
            [](C c) {
                // One repository in the joined owner/name form, whereas the repository calls take
                // owner and name as two arguments.
                return outcome(c.fetch_github_pull_request_filter_options(std::vector<std::string> { "acme/widgets" }));
            } },
        { "pull request page",
            [](C c) { return outcome(c.fetch_github_repository_pull_requests("acme", "widgets", {}, "closed", 1)); } },
        { "issue page",
            [](C c) { return outcome(c.fetch_github_repository_issues("acme", "widgets", "open", {}, 1)); } },
        { "issue", [](C c) { return outcome(c.fetch_github_repository_issue_details("acme", "widgets", 23)); } },
        { "issue description", [](C c) { return outcome(c.update_issue_description("acme", "widgets", 17, "x")); } },
        { "issue comment", [](C c) { return outcome(c.create_issue_comment("acme", "widgets", 17, "x")); } },
        { "edit issue comment", [](C c) { return outcome(c.update_issue_comment("acme", "widgets", 42, 5001, "x")); } },
        { "delete issue comment", [](C c) { return outcome(c.delete_issue_comment("acme", "widgets", 17, 8102)); } },
        { "repository", [](C c) { return outcome(c.fetch_github_repository_details("acme", "gadgets")); } },
        { "readme", [](C c) { return outcome(c.fetch_github_repository_readme("acme", "widgets", std::nullopt)); } },
        { "tree", [](C c) { return outcome(c.fetch_github_repository_tree("acme", "widgets", "main")); } },
        { "branches", [](C c) { return outcome(c.fetch_github_repository_branches("acme", "gadgets")); } },
        { "my repositories", [](C c) { return outcome(c.fetch_github_user_repositories()); } },
        { "file", [](C c) { return outcome(c.fetch_github_file_content("acme", "widgets", "README.md", "main")); } },
        { "asset", [](C c) { return outcome(c.fetch_github_file_asset("acme", "widgets", "src/retry.rs", "main")); } },
        { "resolve",
            [](C c) { return outcome(c.resolve_github_asset_url("https://github.com/user-attachments/assets/1")); } },
        { "notifications", [](C c) { return outcome(c.fetch_github_notifications()); } },
        { "mark read", [](C c) { return outcome(c.mark_notification_read("9100000002")); } },
        { "mark done", [](C c) { return outcome(c.mark_notification_done("9100000002")); } },
        { "sign out",
            [](C c) {
                // The row only gets a const client, so it signs out through a copy. The check
                // after the loop looks at the original, which means that copies have to share
                // their sign-in state: signing out of one must clear the token for the other.
                ApiClient copy = c;
                return outcome(copy.sign_out());
            } },
    };
    // A non-fatal expectation, so one broken operation does not hide those after it. On failure
    // the output shows the row's label and the error text in place of the empty string, for
    // example "unexpected status: 404 Not Found".
    for (const auto& [what, operation] : operations)
        EXPECT_EQ(operation(client), "") << what;
    // Holds only because the sign-out row has already run. It fails if the copy used there had a
    // token of its own, or if signing out left the token in place.
    EXPECT_EQ(client.bearer_token(), std::nullopt);
}

} // namespace
} // namespace workspace::api
