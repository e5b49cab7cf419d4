// Draws the pull-request page while it loads, loaded on each tab, and with a failed
// load, light and dark, to build/screenshots/github_pr_details_page/.

#include <gtest/gtest.h>

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/pr_page_test_fixture.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

class PrPageGallery : public test_support::PageTest<GithubPrDetailsPage> {
protected:
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        User user;
        user.github_login = std::string(test_support::world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
        open_page({ 1100, 700 });
    }

    void show(GithubPrOpenTarget target = {})
    {
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, target);
    }

    void capture(const std::string& name) { capture_light_and_dark("github_pr_details_page", name); }
};

TEST_F(PrPageGallery, Loading)
{
    show();
    settle();
    // As the page looks before the details arrive.
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        page.record.details.reset();
        cx.notify();
    });
    capture("loading");
}

TEST_F(PrPageGallery, LoadedOverviewAndChanges)
{
    show();
    settle();
    ASSERT_TRUE(state().record.details);
    capture("overview");
    click("tab-1");
    capture("changes");
}

// The panel asking for changes with conflicts and a usable local clone, and the checks
// card opened on failing rows.
TEST_F(PrPageGallery, PanelWithConflictsAndFailingChecks)
{
    open_page({ 1100, 900 });
    show();
    settle();
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        using State = api::GithubPullRequestChecksRollupState;
        auto& record = page.record;
        record.merge_readiness->mergeable_state = "dirty";
        api::GithubPullRequestReview changes;
        changes.id = 991;
        changes.user = api::GithubPullRequestReviewUser { .login = "jonas-k" };
        changes.state = api::GithubPullRequestReviewState::ChangesRequested;
        changes.submitted_at = "2099-01-01T00:00:00Z";
        changes.body = "Please split the budget out of the fetcher.";
        record.reviews.push_back(changes);
        ++record.timeline_revision;
        auto& checks = *record.checks;
        checks.overall_state = State::Failure;
        checks.total_checks = 4;
        checks.successful_checks = 2;
        checks.failed_checks = 1;
        checks.pending_checks = 1;
        api::GithubPullRequestCheckRun failing;
        failing.id = 501;
        failing.name = "lint";
        failing.title = "2 warnings treated as errors";
        failing.app_name = "Linter Bot";
        failing.state = State::Failure;
        failing.started_at = "2024-01-01T00:00:00Z";
        failing.completed_at = "2024-01-01T00:03:07Z";
        checks.other_checks.push_back(failing);
        checks.missing_required_contexts = { "security/scan" };
        page.merge().set_checks_expanded(true, cx);
        page.clone_panel().adopt_found_clone(ActiveLocalRepo { .path = "/tmp/widgets" });
        cx.notify();
    });
    settle();
    EXPECT_EQ(text("github-pr-overview-checks-title"), "Checks");
    EXPECT_TRUE(window->find("github-pr-overview-conflicts-action").has_value());
    EXPECT_TRUE(window->find("github-pr-overview-check-row-check-run-501").has_value());
    capture("panel-conflicts-checks");
}

TEST_F(PrPageGallery, ReviewPopover)
{
    show();
    settle();
    on_page([this](GithubPrDetailsPage& page, auto& cx) {
        page.review().set_popover_open(page, true, window->window(), cx);
    });
    settle();
    EXPECT_TRUE(window->find("pr-review-popover-content").has_value());
    capture("review-popover-author");

    User other;
    other.github_login = "jonas-k";
    AuthStateStore::set(t, AuthAuthenticated { other });
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        page.review().choose_decision(page, 2, cx);
        page.review().body_input().update(
            cx, [](kit::InputState& s, auto& icx) { s.set_value("Please split the budget out.", icx); });
    });
    settle();
    capture("review-popover");
}

TEST_F(PrPageGallery, MergePopoverCheckingAndWithMethods)
{
    show();
    settle();
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        page.record.merge_readiness.reset();
        page.record.merge_readiness_loading = true;
        page.merge().set_popover_open(page, true, cx);
    });
    settle();
    EXPECT_TRUE(window->find("pr-merge-checking").has_value());
    capture("merge-popover-checking");

    on_page([](GithubPrDetailsPage& page, auto& cx) {
        page.merge().set_popover_open(page, false, cx);
        page.fetch_merge_readiness_for_context("acme", "widgets", 42, cx);
    });
    settle();
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        using M = api::GithubPullRequestMergeMethod;
        page.record.merge_readiness->available_methods = { M::Merge, M::Squash, M::Rebase };
        page.record.merge_readiness->status = api::GithubPullRequestMergeReadinessStatus::Ready;
        page.merge().choose_method(M::Squash, cx);
        page.merge().set_popover_open(page, true, cx);
    });
    settle();
    EXPECT_TRUE(window->find("pr-merge-method-group").has_value());
    capture("merge-popover");
}

TEST_F(PrPageGallery, ActionsMenu)
{
    show();
    settle();
    click("pr-actions-menu");
    capture("actions-menu");
}

TEST_F(PrPageGallery, LabelsPopoverAndReviewerMarks)
{
    show();
    settle();
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        using S = api::GithubPullRequestReviewState;
        auto review = [](std::uint64_t id, std::string login, S state) {
            api::GithubPullRequestReview r;
            r.id = id;
            r.user = api::GithubPullRequestReviewUser { .login = std::move(login) };
            r.state = state;
            r.submitted_at = "2025-03-06T10:00:00Z";
            r.body = "ok";
            return r;
        };
        page.record.reviews.push_back(review(801, "ana-lee", S::ChangesRequested));
        page.record.reviews.push_back(review(802, "bo-chen", S::Commented));
        ++page.record.timeline_revision;
        page.people().set_popover_open(PeoplePanel::List::Labels, true, cx);
    });
    settle();
    EXPECT_TRUE(window->find("github-pr-reviewer-ana-lee").has_value());
    capture("labels-popover-reviewers");

    // While a label change runs, the input, the remove buttons and the trigger wait.
    auto held = backend().hold("POST", "/github/pr/42/labels");
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.people().add_label(page, "needs-docs", cx); });
    ASSERT_TRUE(held.wait_until_requested());
    capture_without_parking(t, *window, "labels-popover-change-running");
    held.release();
    settle();
}

TEST_F(PrPageGallery, CommentReplyErrorAndEditBoxes)
{
    open_page({ 1100, 1400 });
    show();
    settle();
    // A refused reply keeps its box open with the refusal. The reply button sits under the
    // thread's last comment.
    const auto root = state().record.review_comments.front().id;
    std::string last;
    for (const auto& entry : state().overview_timeline())
        if (const auto* item = std::get_if<GithubPrOverviewConversationItem>(&entry); item && item->id == root)
            last = std::to_string(item->thread_comment_ids.back());
    ASSERT_FALSE(last.empty());
    backend().respond("POST", "/github/pr/42/comments/" + last + "/replies", 401, R"({"error":"unauthorized"})");
    const bool on_root = window->find("pr-overview-comment-reply-" + last).has_value();
    click((on_root ? "pr-overview-comment-reply-" : "pr-overview-reply-action-") + last);
    ASSERT_TRUE(state().conversation().reply_input());
    state().conversation().reply_input()->update(t, [](kit::InputState& s, auto& icx) { s.set_value("Will do", icx); });
    click((on_root ? "pr-overview-reply-save-" : "pr-overview-reply-composer-save-") + last);
    EXPECT_EQ(state().conversation().reply_error(), "unauthorized");
    capture("comment-reply-error");

    // Editing a comment closes the reply box.
    click("pr-overview-comment-edit-" + std::to_string(state().record.issue_comments.front().id));
    EXPECT_TRUE(window->find("pr-overview-edit-input").has_value());
    EXPECT_FALSE(state().conversation().reply_target());
    capture("comment-edit");
}

TEST_F(PrPageGallery, DescriptionEditorComposerErrorAndCodeCard)
{
    const std::string link = "https://github.com/acme/widgets/blob/" + std::string(test_support::world::kHeadSha)
        + "/src/fetch.rs#L10-L14";
    const std::string comments = R"({"comments": [{"id": 5001, "body": "The budget lives here:\n\n)" + link
        + R"(\n\nShould it be shared?", "created_at": "2025-03-03T09:20:00Z", "updated_at": "2025-03-03T09:20:00Z",
        "user": {"login": "jonas-k"}}]})";
    backend().respond("GET", "/github/pr/42/issue-comments", 200, comments);
    open_page({ 1100, 1500 });
    show();
    settle();
    settle();
    ASSERT_TRUE(state().code_links().find(link));
    // A refused comment, then the description opened for editing.
    backend().respond("POST", "/github/repos/acme/widgets/issues/42/comments", 422, R"({"error":"invalid"})");
    state().conversation().composer_input().update(
        t, [](kit::InputState& s, auto& icx) { s.set_value("Shared budget?", icx); });
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.conversation().submit_comment(page, cx); });
    settle();
    ASSERT_TRUE(state().conversation().comment_error());
    click("pr-description-edit-42");
    ASSERT_TRUE(state().conversation().description_editing());
    capture("description-editor-and-code-card");
    // Down to the composer at the end of the conversation.
    const auto list = window->find("pr-overview-scroll");
    ASSERT_TRUE(list);
    for (int i = 0; i < 20; ++i) {
        window->simulate_scroll(list->bounds.center(), { 0, -400 });
        settle();
    }
    EXPECT_TRUE(window->find("pr-overview-comment-error").has_value());
    capture("composer-error");
}

TEST_F(PrPageGallery, FailedLoad)
{
    backend().respond("GET", "/github/pr/42", 401, R"({"error":"unauthorized"})");
    show();
    settle();
    EXPECT_EQ(text("pr-details-error"), "unauthorized");
    capture("failed");
}

} // namespace
} // namespace workspace::github_pr_details_page
