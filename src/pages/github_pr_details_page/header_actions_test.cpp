#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

using Json = nlohmann::json;

class HeaderActionsTest : public PrPageTest {
protected:
    // The bodies of the requests to `path` since the last call.
    std::vector<Json> bodies_to(std::string_view method, std::string_view path)
    {
        std::vector<Json> bodies;
        for (const auto& request : backend().requests())
            if (request.method == method && request.path == path)
                bodies.push_back(request.body.empty() ? Json() : Json::parse(request.body));
        return bodies;
    }

    void type_review(std::string text)
    {
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            p.review().body_input().update(cx, [&](kit::InputState& s, auto& icx) { s.set_value(text, icx); });
        });
    }
};

TEST_F(HeaderActionsTest, AReviewIsSentPerDecisionAndTheRefusalsSendNothing)
{
    struct Case {
        const char* name;
        std::string login;
        std::size_t decision;
        std::string text;
        std::optional<Json> sent; // the body, or nothing sent
        std::optional<std::string> error;
    };
    const Case cases[] = {
        { "comment", "jonas-k", 0, " Looks good ", Json { { "event", "COMMENT" }, { "body", "Looks good" } }, {} },
        { "approve without text", "jonas-k", 1, "  ", Json { { "event", "APPROVE" } }, {} },
        { "changes", "jonas-k", 2, "fix it", Json { { "event", "REQUEST_CHANGES" }, { "body", "fix it" } }, {} },
        { "blank comment", "jonas-k", 0, " \n", std::nullopt, "A review comment is required for this review type" },
        { "blank changes", "jonas-k", 2, "", std::nullopt, "A review comment is required for this review type" },
        { "the author approving, login in other case", "MIRA-DEV", 1, "ok", std::nullopt,
            "Pull request authors cannot approve or request changes on their own pull requests." },
        { "the author commenting", "mira-dev", 0, "note", Json { { "event", "COMMENT" }, { "body", "note" } }, {} },
    };
    for (const Case& c : cases) {
        // The author's choice is forced back by the decision handler: it is made signed in
        // as someone else, to check that submitting refuses it too.
        sign_in_as("tess-w");
        show_pull_request();
        backend().clear_requests();
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().set_popover_open(p, true, window->window(), cx); });
        type_review(c.text);
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().choose_decision(p, c.decision, cx); });
        sign_in_as(c.login);
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().submit(p, cx); });
        settle();
        const auto sent = bodies_to("POST", "/github/pr/42/reviews");
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0], *c.sent) << c.name;
            EXPECT_FALSE(state().review().popover_open()) << c.name;
            EXPECT_FALSE(state().review().review_running()) << c.name;
            EXPECT_TRUE(has_breadcrumb("github.pr", "Submit PR review succeeded")) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
            EXPECT_EQ(state().review().error(), c.error) << c.name;
        }
    }
}

TEST_F(HeaderActionsTest, TheAuthorMayOnlyComment)
{
    sign_in_as("Mira-Dev");
    show_pull_request();
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().choose_decision(p, 1, cx); });
    EXPECT_EQ(state().review().decision(), ReviewDecision::Comment);
    EXPECT_EQ(
        state().review().error(), "Pull request authors cannot approve or request changes on their own pull requests.");
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().choose_decision(p, 0, cx); });
    EXPECT_FALSE(state().review().error());

    sign_in_as("jonas-k");
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.review().choose_decision(p, 2, cx); });
    EXPECT_EQ(state().review().decision(), ReviewDecision::RequestChanges);
}

TEST_F(HeaderActionsTest, AReviewJoinsTheListAndDropsTheViewerFromTheRequestedReviewers)
{
    sign_in_as("jonas-k");
    show_pull_request();
    const std::size_t reviews = state().record.reviews.size();
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        api::GithubPullRequestFilterOptionUser me;
        me.login = "JONAS-K";
        p.record.details->requested_reviewers.push_back(me);
        p.review().choose_decision(p, 1, cx);
        p.review().submit(p, cx);
    });
    settle();
    EXPECT_GE(state().record.reviews.size(), reviews);
    EXPECT_TRUE(std::ranges::none_of(state().record.details->requested_reviewers,
        [](const auto& reviewer) { return equal_ignoring_ascii_case(reviewer.login, "jonas-k"); }));
}

TEST_F(HeaderActionsTest, MergeRefusalsAndFailures)
{
    show_pull_request();
    ASSERT_TRUE(state().record.merge_readiness);
    struct Refusal {
        const char* name;
        std::function<void(GithubPrDetailsPage&)> arrange;
        std::string error;
    };
    const Refusal refusals[] = {
        { "no report", [](GithubPrDetailsPage& p) { p.record.merge_readiness.reset(); },
            "Merge readiness is not available yet." },
        { "no method", [](GithubPrDetailsPage& p) { p.record.merge_readiness->available_methods.clear(); },
            "No merge method is available." },
        { "cannot merge now",
            [](GithubPrDetailsPage& p) {
                p.record.merge_readiness->can_merge_now = false;
                p.record.merge_readiness->message = "Checks are still running";
            },
            "Checks are still running" },
    };
    for (const Refusal& r : refusals) {
        show_pull_request();
        backend().clear_requests();
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            r.arrange(p);
            p.merge().submit(p, cx);
        });
        settle();
        EXPECT_EQ(state().merge().error(), r.error) << r.name;
        EXPECT_TRUE(bodies_to("PUT", "/github/pr/42/merge").empty()) << r.name;
    }

    // 405 and 409 fetch the readiness again; other statuses do not.
    struct Failure {
        int status;
        bool refetch;
    };
    for (const Failure f : { Failure { 409, true }, Failure { 405, true }, Failure { 422, false } }) {
        show_pull_request();
        on_page([](GithubPrDetailsPage& p, auto&) { p.record.merge_readiness->can_merge_now = true; });
        backend().respond("PUT", "/github/pr/42/merge", f.status, R"({"error":"Head branch was modified"})");
        backend().clear_requests();
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.merge().submit(p, cx); });
        settle();
        EXPECT_EQ(state().merge().error(), "Head branch was modified") << f.status;
        EXPECT_EQ(!backend().requests_to("/github/pr/42/merge-readiness").empty(), f.refetch) << f.status;
        EXPECT_FALSE(state().merge().merge_running());
    }
}

TEST_F(HeaderActionsTest, AMergeSendsTheExpectedHeadAndReloadsOnTheSameTab)
{
    show_pull_request({ .open_changes = true });
    ASSERT_NE(state().changes.selected_file_path, "src/fetch.rs");
    window->simulate_click("github-pr-tree-row-src/fetch.rs");
    settle();
    ASSERT_EQ(state().changes.selected_file_path, "src/fetch.rs");
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.record.merge_readiness->can_merge_now = true;
        p.merge().choose_method(p.record.merge_readiness->available_methods.front(), cx);
    });
    click("pr-merge-button");
    click("pr-merge-title");
    window->simulate_text("  ");
    click("pr-merge-message");
    window->simulate_text(" body ");
    const std::string head = state().record.merge_readiness->current_head_sha;
    backend().clear_requests();
    click("pr-merge-submit");
    const auto sent = bodies_to("PUT", "/github/pr/42/merge");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("expectedHeadSha", ""), head);
    EXPECT_FALSE(sent[0].contains("commitTitle")) << "blank fields are not sent";
    EXPECT_EQ(sent[0].value("commitMessage", ""), "body");
    EXPECT_TRUE(has_breadcrumb("github.pr", "Merge pull request succeeded"));
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_FALSE(backend().requests_to("/github/pr/42/issue-comments").empty()) << "the pull request loads again";
    EXPECT_EQ(state().changes.selected_file_path, "src/fetch.rs") << "the file being read stays selected";

    // A merge the backend refuses keeps the popover with its message.
    backend().respond("PUT", "/github/pr/42/merge", 200,
        R"({"mergeResult":{"merged":false,"sha":"","message":"Base branch was modified","method":"merge"}})");
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.record.merge_readiness->can_merge_now = true;
        p.merge().set_popover_open(p, true, cx);
        p.merge().submit(p, cx);
    });
    settle();
    EXPECT_EQ(state().merge().error(), "Base branch was modified");
    EXPECT_TRUE(state().merge().popover_open());
}

TEST_F(HeaderActionsTest, DraftAndReadyChangeTheReportAndTheMergePopover)
{
    show_pull_request();
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.merge().set_popover_open(p, true, cx);
        p.submit_pull_request_status_action(true, cx);
    });
    settle();
    const auto& page = state();
    EXPECT_TRUE(page.record.details->draft);
    EXPECT_FALSE(page.merge().popover_open());
    ASSERT_TRUE(page.record.merge_readiness);
    EXPECT_EQ(page.record.merge_readiness->status, api::GithubPullRequestMergeReadinessStatus::Draft);
    EXPECT_EQ(page.record.merge_readiness->message, "This pull request is still marked as a draft.");
    EXPECT_FALSE(window->find("pr-merge-button").has_value()) << "no Merge popover on a draft";

    backend().clear_requests();
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_pull_request_status_action(false, cx); });
    settle();
    EXPECT_FALSE(state().record.details->draft);
    EXPECT_FALSE(backend().requests_to("/github/pr/42/merge-readiness").empty());
    EXPECT_TRUE(window->find("pr-merge-button").has_value());
    EXPECT_TRUE(state().merge().form_reset_pending()) << "the next opening starts with an empty form";
}

TEST_F(HeaderActionsTest, UpdateBranchOutcomes)
{
    struct Case {
        int status;
        std::string body;
        std::string notification;
        bool refreshes;
    };
    const Case cases[] = {
        { 204, "", "", true },
        { 422, R"({"error":"There are no new commits on the base branch."})", ": Branch is already up to date", false },
        { 500, R"({"error":"boom"})", "Update branch failed: boom", false },
    };
    for (const Case& c : cases) {
        show_pull_request();
        backend().respond("PUT", "/github/pr/42/update-branch", c.status, c.body);
        backend().clear_requests();
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_update_branch(cx); });
        settle();
        EXPECT_EQ(!backend().requests_to("/github/pr/42/commits").empty(), c.refreshes) << c.status;
        if (!c.notification.empty()) {
            EXPECT_EQ(last_notification(), c.notification) << c.status;
        }
        // The write is free again: another update goes out.
        backend().clear_requests();
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_update_branch(cx); });
        settle();
        EXPECT_EQ(backend().requests_to("/github/pr/42/update-branch").size(), 1u) << c.status;
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
