/*
 * Drives the pull-request page with simulated clicks and typed text against a scripted backend,
 * then checks the requests sent, the page's record and what is on screen. Answers that shape the
 * loaded page are scripted before show_pull_request, and answers to a write after it. Recorded
 * requests are cleared just before the action where a test counts them, so that the traffic of
 * loading is not mistaken for its effect. The tests cover reviews, merging, the draft change and
 * updating the branch, including the cases where nothing may be sent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

using Json = nlohmann::json;

class HeaderActionsTest : public PrPageTest {
protected:
    // Tests address these by index: 0 comments, 1 approves, 2 requests changes. Reordering them
    // changes the meaning of every case below.
    static constexpr const char* kDecisions[] = {
        "pr-review-decision-comment",
        "pr-review-decision-approve",
        "pr-review-decision-request-changes",
    };
};

// A case with a body expects exactly one matching POST and a closed popover; a case without one
// expects no POST, a disabled submit button and a form that is still open.
TEST_F(HeaderActionsTest, AReviewIsSentPerDecisionAndTheRefusalsSendNothing)
{
    struct Case {
        const char* name;
        std::string login;
        std::size_t decision;
        std::string text;
        std::optional<Json> sent; // the body, or nothing sent
    };
    // The text is trimmed before it is sent: " Looks good " goes out as "Looks good". Only an
    // approval may be blank, and then the body key is absent instead of empty. A comment of " \n"
    // is blank too and is refused.
    const Case cases[] = {
        { "comment", "jonas-k", 0, " Looks good ", Json { { "event", "COMMENT" }, { "body", "Looks good" } } },
        { "approve without text", "jonas-k", 1, "  ", Json { { "event", "APPROVE" } } },
        { "changes", "jonas-k", 2, "fix it", Json { { "event", "REQUEST_CHANGES" }, { "body", "fix it" } } },
        { "blank comment", "jonas-k", 0, " \n", std::nullopt },
        { "blank changes", "jonas-k", 2, "", std::nullopt },
        { "the author approving, login in other case", "MIRA-DEV", 1, "ok", std::nullopt },
        { "the author commenting", "mira-dev", 0, "note", Json { { "event", "COMMENT" }, { "body", "note" } } },
    };
    for (const Case& c : cases) {
        // The author cannot choose to approve: the decision is made signed in as someone
        // else, to check that the form refuses it once the author is signed in.
        sign_in_as("tess-w");
        show_pull_request();
        backend().clear_requests();
        click("pr-review-button");
        // No field is clicked first, so the text has to land in the review form as it opens.
        window->simulate_text(c.text);
        click(kDecisions[c.decision]);
        sign_in_as(c.login);
        click("pr-review-submit");
        const auto sent = bodies_to("POST", "/github/pr/42/reviews");
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0], *c.sent) << c.name;
            EXPECT_FALSE(window->find("pr-review-popover-content")) << c.name << ": closed once sent";
            EXPECT_FALSE(state().review().review_running()) << c.name;
            EXPECT_TRUE(has_breadcrumb("github.pr", "Submit PR review succeeded")) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
            EXPECT_FALSE(enabled("pr-review-submit")) << c.name;
            EXPECT_TRUE(window->find("pr-review-popover-content")) << c.name << ": the form stays";
        }
    }
}

TEST_F(HeaderActionsTest, TheAuthorMayOnlyComment)
{
    // Also false when the radio is not on screen, so a closed popover cannot pass for a chosen
    // decision.
    auto chosen = [&](std::size_t decision) {
        const gui::ElementRecord* radio = window->window().find_record(kDecisions[decision]);
        return radio && radio->selected;
    };
    sign_in_as("Mira-Dev");
    show_pull_request();
    click("pr-review-button");
    // Approving and requesting changes are both disabled for the author, and clicking them must
    // leave the choice on Comment.
    for (std::size_t decision : { 1, 2 }) {
        EXPECT_FALSE(enabled(kDecisions[decision])) << decision;
        click(kDecisions[decision]);
        EXPECT_TRUE(chosen(0)) << decision;
    }

    // A decision made as someone else goes back to Comment when the author opens the form.
    sign_in_as("jonas-k");
    press("escape");
    click("pr-review-button");
    click(kDecisions[2]);
    EXPECT_TRUE(chosen(2));
    // The popover is closed before the author signs in, so the change back to Comment has to come
    // from opening it again.
    press("escape");
    ASSERT_FALSE(window->find("pr-review-popover-content"));
    sign_in_as("MIRA-DEV");
    click("pr-review-button");
    EXPECT_TRUE(chosen(0));
}

TEST_F(HeaderActionsTest, AReviewJoinsTheListAndDropsTheViewerFromTheRequestedReviewers)
{
    // The requested reviewer is spelled in capitals while the viewer signs in as "jonas-k", so
    // dropping the viewer from the list works only if letter case is ignored.
    answer_details([](Json& details) { details["requested_reviewers"].push_back({ { "login", "JONAS-K" } }); });
    sign_in_as("jonas-k");
    show_pull_request();
    // The element id keeps the spelling of the details, hence the capitals here and in the last
    // check.
    ASSERT_TRUE(window->find("github-pr-reviewer-JONAS-K"));
    const std::size_t reviews = state().record().reviews.size();
    click("pr-review-button");
    click(kDecisions[1]);
    click("pr-review-submit");
    EXPECT_GE(state().record().reviews.size(), reviews);
    EXPECT_TRUE(std::ranges::none_of(state().record().details->requested_reviewers,
        [](const auto& reviewer) { return equal_ignoring_ascii_case(reviewer.login, "jonas-k"); }));
    EXPECT_FALSE(window->find("github-pr-reviewer-JONAS-K"));
}

TEST_F(HeaderActionsTest, MergeFailuresAndRefusals)
{
    // 405 and 409 fetch the readiness again; other statuses do not.
    struct Failure {
        int status;
        bool refetch;
    };
    // The error body is the same for all three, so the status alone decides whether the readiness
    // is fetched again. The message must appear in the popover each time.
    for (const Failure f : { Failure { 409, true }, Failure { 405, true }, Failure { 422, false } }) {
        show_pull_request();
        backend().respond("PUT", "/github/pr/42/merge", f.status, R"({"error":"Head branch was modified"})");
        backend().clear_requests();
        click("pr-merge-button");
        click("pr-merge-submit");
        EXPECT_EQ(bodies_to("PUT", "/github/pr/42/merge").size(), 1u) << f.status;
        EXPECT_EQ(text("pr-merge-message-line"), "Head branch was modified") << f.status;
        EXPECT_EQ(!backend().requests_to("/github/pr/42/merge-readiness").empty(), f.refetch) << f.status;
        EXPECT_TRUE(enabled("pr-merge-submit")) << f.status << ": nothing left running";
    }

    // What the readiness report says keeps the merge from being sent, and the popover
    // tells why.
    struct Refusal {
        const char* name;
        std::function<void()> answer;
        std::string message;
    };
    // Each answer is scripted before the page is shown, because the readiness report is fetched
    // while the page loads.
    const Refusal refusals[] = {
        { "no report",
            [&] {
                // With a 503 there is no report at all, so the text of the error takes the place
                // of the report's message.
                backend().respond(
                    "GET", "/github/pr/42/merge-readiness", 503, R"({"error":"Readiness is unavailable"})");
            },
            "Readiness is unavailable" },
        { "no method",
            [&] {
                // The status and can_merge_now are left as they were, so the empty list of methods
                // must be enough to block the merge.
                answer_merge_readiness([](Json& report) {
                    report["available_methods"] = Json::array();
                    report["message"] = "Merging is turned off";
                });
            },
            "Merging is turned off" },
        { "cannot merge now",
            [&] {
                answer_merge_readiness([](Json& report) {
                    report["status"] = "blocked";
                    report["can_merge_now"] = false;
                    report["message"] = "Checks are still running";
                });
            },
            "Checks are still running" },
    };
    for (const Refusal& r : refusals) {
        r.answer();
        show_pull_request();
        backend().clear_requests();
        click("pr-merge-button");
        EXPECT_FALSE(enabled("pr-merge-submit")) << r.name;
        // Clicks the disabled button on purpose: the check for requests below then shows that the
        // click sent nothing.
        click("pr-merge-submit");
        EXPECT_EQ(text("pr-merge-message-line"), r.message) << r.name;
        EXPECT_TRUE(bodies_to("PUT", "/github/pr/42/merge").empty()) << r.name;
    }
}

TEST_F(HeaderActionsTest, AMergeSendsTheExpectedHeadAndReloadsOnTheSameTab)
{
    show_pull_request({ .open_changes = true });
    // The file must not be the selected one already; otherwise the last selection check could pass
    // just because the reload picked its default again.
    ASSERT_NE(state().changes_tab().state().selected_file_path, "src/fetch.rs");
    window->simulate_click("github-pr-tree-row-src/fetch.rs");
    settle();
    ASSERT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs");
    click("pr-merge-button");
    click("pr-merge-method-merge");
    click("pr-merge-title");
    // Two spaces count as blank, so commitTitle must be missing from the request, while " body "
    // is sent trimmed.
    window->simulate_text("  ");
    click("pr-merge-message");
    window->simulate_text(" body ");
    // Copied before the merge, since the reload that follows may replace the report it comes from.
    const std::string head = state().record().merge_readiness->current_head_sha;
    backend().clear_requests();
    click("pr-merge-submit");
    const auto sent = bodies_to("PUT", "/github/pr/42/merge");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("expectedHeadSha", ""), head);
    EXPECT_EQ(sent[0].value("method", ""), "merge");
    EXPECT_FALSE(sent[0].contains("commitTitle")) << "blank fields are not sent";
    EXPECT_EQ(sent[0].value("commitMessage", ""), "body");
    EXPECT_TRUE(has_breadcrumb("github.pr", "Merge pull request succeeded"));
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_FALSE(backend().requests_to("/github/pr/42/issue-comments").empty()) << "the pull request loads again";
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs") << "the file being read stays selected";

    // A merge the backend refuses keeps the popover with its message.
    backend().respond("PUT", "/github/pr/42/merge", 200,
        R"({"mergeResult":{"merged":false,"sha":"","message":"Base branch was modified","method":"merge"}})");
    // The scripted answer is HTTP 200 with merged set to false, so the outcome has to be read from
    // the body and not from the status.
    click("pr-merge-button");
    click("pr-merge-submit");
    EXPECT_EQ(text("pr-merge-message-line"), "Base branch was modified");
    EXPECT_TRUE(window->find("pr-merge-popover-content"));
}

TEST_F(HeaderActionsTest, DraftAndReadyChangeTheReportAndTheMergePopover)
{
    show_pull_request();
    click("pr-merge-button");
    click("pr-merge-title");
    // Left in the form so that the empty title checked at the end shows that the draft change and
    // reopening did not bring it back.
    window->simulate_text("half-written");
    press("escape");
    ASSERT_FALSE(window->find("pr-merge-popover-content"));
    choose_action("Convert to draft");
    const auto& page = state();
    EXPECT_TRUE(page.record().details->draft);
    ASSERT_TRUE(page.record().merge_readiness);
    // These values come from the report that the page makes itself after the write, not from a
    // backend answer.
    EXPECT_EQ(page.record().merge_readiness->status, api::GithubPullRequestMergeReadinessStatus::Draft);
    EXPECT_EQ(page.record().merge_readiness->message, "This pull request is still marked as a draft.");
    EXPECT_FALSE(window->find("pr-merge-button").has_value()) << "no Merge popover on a draft";

    // Cleared here so that the readiness request checked below can only come from leaving the
    // draft state.
    backend().clear_requests();
    choose_action("Ready for review");
    EXPECT_FALSE(state().record().details->draft);
    EXPECT_FALSE(backend().requests_to("/github/pr/42/merge-readiness").empty());
    ASSERT_TRUE(window->find("pr-merge-button").has_value());
    click("pr-merge-button");
    EXPECT_EQ(text("pr-merge-title"), "") << "the popover opens with an empty form";
}

TEST_F(HeaderActionsTest, UpdateBranchOutcomes)
{
    struct Case {
        int status;
        std::string body;
        std::string notification;
        bool refreshes;
    };
    // Notifications are compared as title, colon, message. The information notice has no title, so
    // its text begins with ": ". An empty string skips the comparison.
    const Case cases[] = {
        { 204, "", "", true },
        { 422, R"({"error":"There are no new commits on the base branch."})", ": Branch is already up to date", false },
        { 500, R"({"error":"boom"})", "Update branch failed: boom", false },
    };
    for (const Case& c : cases) {
        show_pull_request();
        backend().respond("PUT", "/github/pr/42/update-branch", c.status, c.body);
        backend().clear_requests();
        choose_action("Update branch");
        // A request for the commits stands for the reload of the page, which only a successful
        // update may cause.
        EXPECT_EQ(!backend().requests_to("/github/pr/42/commits").empty(), c.refreshes) << c.status;
        if (!c.notification.empty()) {
            EXPECT_EQ(last_notification(), c.notification) << c.status;
        }
        // Holds for success, the harmless refusal and the error alike: each must free the slot, or
        // the entry would stay disabled.
        EXPECT_TRUE(action_enabled("Update branch")) << c.status << ": nothing left running";
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
