// Draws the pull-request page while it loads, loaded on each tab, and with a failed
// load, light and dark, to build/screenshots/github_pr_details_page/.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/pr_page_test_fixture.h"
#include "tests/support/page/page_test.h"

namespace workspace::github_pr_details_page {
namespace {

// Shows pull request 42 of acme/widgets against the test backend and saves pictures of it. Answers
// and holds for the first load must be set up before show(), which starts the requests; the
// expectations next to a capture check that the wanted state is really on screen.
class PrPageGallery : public PrPageTest {
protected:
    void SetUp() override
    {
        PrPageTest::SetUp();
        // The usual size. Tests that need more height call open_page again before they show the
        // page.
        open_page({ 1100, 700 });
    }

    void show(GithubPrOpenTarget target = {})
    {
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, target);
    }

    void capture(const std::string& name) { capture_light_and_dark("github_pr_details_page", name); }

    // Moves the pointer off what it clicked, to a blank spot of the header, so no hover
    // look lands in the picture.
    void rest_pointer()
    {
        window->window().dispatch_mouse_move({ .position = { 600, 30 } });
        settle();
    }
    void rest_pointer_without_parking()
    {
        // For pictures taken while an answer is held: it draws the window instead of settling, so
        // the held state stays as it is.
        window->window().dispatch_mouse_move({ .position = { 600, 30 } });
        draw_without_parking(*window);
    }

    // From now on #42's reviews are the world's and `added`.
    void answer_reviews_with(const std::vector<nlohmann::json>& added)
    {
        // Starts from the world's own answer and appends to it, so the reviews already there
        // remain in the picture.
        const auto answer = edited_answer("/github/pr/42/reviews", [&](nlohmann::json& body) {
            for (const auto& review : added)
                body["reviews"].push_back(review);
        });
        backend().respond("GET", "/github/pr/42/reviews", answer.status, answer.body);
    }
    static nlohmann::json review(std::uint64_t id, const std::string& login, const std::string& state,
        const std::string& submitted_at, const std::string& body)
    {
        return { { "id", id }, { "user", { { "login", login } } }, { "state", state }, { "submitted_at", submitted_at },
            { "body", body }, { "html_url", "" } };
    }
};

TEST_F(PrPageGallery, Loading)
{
    // As the page looks before the details arrive.
    auto held = backend().hold("GET", "/github/pr/42");
    show();
    ASSERT_TRUE(held.wait_until_requested());
    // These frames are drawn with the details still held. Settling waits until after the release.
    for (int i = 0; i < 20; ++i)
        draw_without_parking(*window);
    capture_without_parking(t, *window, "loading");
    held.release();
    settle();
}

TEST_F(PrPageGallery, LoadedOverviewAndChanges)
{
    show();
    settle();
    // Without this a failed load would be saved under the name of the loaded overview.
    ASSERT_TRUE(state().record().details);
    capture("overview");
    click("tab-1");
    capture("changes");
}

// The panel asking for changes with conflicts and a usable local clone, and the checks
// card opened on failing rows.
TEST_F(PrPageGallery, PanelWithConflictsAndFailingChecks)
{
    open_page({ 1100, 900 });
    // "dirty" is GitHub's word for a branch that conflicts with its base.
    answer_merge_readiness([](nlohmann::json& readiness) { readiness["mergeable_state"] = "dirty"; });
    // The date lies far ahead, so this review is the latest by date.
    answer_reviews_with({ review(
        991, "jonas-k", "CHANGES_REQUESTED", "2099-01-01T00:00:00Z", "Please split the budget out of the fetcher.") });
    const auto checks = edited_answer("/github/pr/42/checks", [](nlohmann::json& body) {
        auto& checks = body["checks"];
        // The counts add up: 2 successful, 1 failed and 1 pending make the total of 4. The failed
        // one is the "lint" row added below, whose id 501 returns in the row looked up at the end,
        // and whose times give a run of 3 minutes 7 seconds.
        checks["overall_state"] = "failure";
        checks["total_checks"] = 4;
        checks["successful_checks"] = 2;
        checks["failed_checks"] = 1;
        checks["pending_checks"] = 1;
        checks["other_checks"].push_back(
            { { "id", 501 }, { "name", "lint" }, { "title", "2 warnings treated as errors" },
                { "app_name", "Linter Bot" }, { "state", "failure" }, { "started_at", "2024-01-01T00:00:00Z" },
                { "completed_at", "2024-01-01T00:03:07Z" }, { "required", false }, { "annotations_count", 0 } });
        checks["missing_required_contexts"] = { "security/scan" };
    });
    backend().respond("GET", "/github/pr/42/checks", checks.status, checks.body);
    show();
    settle();
    click("github-pr-overview-checks-toggle");
    rest_pointer();
    // Finding a clone on disk wants a repository at #42's head under a known path; the
    // picture shows the path, so the clone is handed over as the search would.
    on_page([](GithubPrDetailsPage& page, auto& cx) {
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
    // The first picture is the popover as the author sees it. The decision to request changes is
    // clicked only after signing in as somebody else.
    click("pr-review-button");
    rest_pointer();
    EXPECT_TRUE(window->find("pr-review-popover-content").has_value());
    capture("review-popover-author");

    sign_in_as("jonas-k");
    click("pr-review-decision-request-changes");
    click("pr-review-body");
    window->simulate_text("Please split the budget out.");
    rest_pointer();
    capture("review-popover");
}

TEST_F(PrPageGallery, MergePopoverCheckingAndWithMethods)
{
    // Held before the page is shown, so that the popover can be opened while readiness is still
    // unknown.
    auto held = backend().hold("GET", "/github/pr/42/merge-readiness");
    show();
    ASSERT_TRUE(held.wait_until_requested());
    // The rest of the page loads meanwhile: until no request has come for a while.
    for (std::size_t seen = 0, quiet = 0; quiet < 30;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        draw_without_parking(*window);
        const std::size_t now_seen = backend().requests().size();
        // Any new request sets the count back to 0, so the loop ends only after 30 rounds in a row
        // without one, at least 300 ms. If the first round finds 9 requests, quiet stays 0 and
        // seen becomes 9.
        quiet = now_seen == seen ? quiet + 1 : 0;
        seen = now_seen;
    }
    click_without_parking(*window, "pr-merge-button");
    rest_pointer_without_parking();
    draw_without_parking(*window);
    EXPECT_TRUE(window->window().find_record("pr-merge-checking"));
    capture_without_parking(t, *window, "merge-popover-checking");

    held.release();
    settle();
    // The popover is closed and opened again, now with the readiness answer in place, before a
    // method is chosen.
    press("escape");
    click("pr-merge-button");
    click("pr-merge-method-squash");
    rest_pointer();
    EXPECT_TRUE(window->find("pr-merge-method-group").has_value());
    capture("merge-popover");
}

TEST_F(PrPageGallery, ActionsMenu)
{
    show();
    settle();
    click("pr-actions-menu");
    // The pointer is not moved away here, so it still rests on the menu button in the picture.
    capture("actions-menu");
}

TEST_F(PrPageGallery, LabelsPopoverAndReviewerMarks)
{
    // Two reviewers with the same date but different states, so their marks can be compared side
    // by side.
    answer_reviews_with({ review(801, "ana-lee", "CHANGES_REQUESTED", "2025-03-06T10:00:00Z", "ok"),
        review(802, "bo-chen", "COMMENTED", "2025-03-06T10:00:00Z", "ok") });
    show();
    settle();
    click("pr-labels-edit-inline");
    rest_pointer();
    EXPECT_TRUE(window->find("github-pr-reviewer-ana-lee").has_value());
    capture("labels-popover-reviewers");

    // While a label change runs, the input, the remove buttons and the trigger wait.
    auto held = backend().hold("POST", "/github/pr/42/labels");
    // The request this click sends is held, so the click and the picture after it must not settle.
    click_without_parking(*window, "pr-label-suggestion-bug");
    ASSERT_TRUE(held.wait_until_requested());
    rest_pointer_without_parking();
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
    const auto root = state().record().review_comments.front().id;
    // The thread is found in the timeline by its root comment, and the id of its last comment then
    // builds both the endpoint and the button names below.
    std::string last;
    for (const auto& entry : state().overview_timeline())
        if (const auto* item = std::get_if<GithubPrOverviewConversationItem>(&entry); item && item->id == root)
            last = std::to_string(item->thread_comment_ids.back());
    // An empty id would produce an endpoint and button names that belong to no comment.
    ASSERT_FALSE(last.empty());
    backend().respond("POST", "/github/pr/42/comments/" + last + "/replies", 401, R"({"error":"unauthorized"})");
    // The reply button has one of two names, depending on where it is drawn. Its save button
    // follows the same choice, so the answer is kept for both clicks.
    const bool on_root = window->find("pr-overview-comment-reply-" + last).has_value();
    click((on_root ? "pr-overview-comment-reply-" : "pr-overview-reply-action-") + last);
    ASSERT_TRUE(state().conversation().reply_input());
    state().conversation().reply_input()->update(t, [](kit::InputState& s, auto& icx) { s.set_value("Will do", icx); });
    click((on_root ? "pr-overview-reply-save-" : "pr-overview-reply-composer-save-") + last);
    // The text shown is the "error" field of the refused answer.
    EXPECT_EQ(state().conversation().reply_error(), "unauthorized");
    capture("comment-reply-error");

    // Editing a comment closes the reply box.
    click("pr-overview-comment-edit-" + std::to_string(state().record().issue_comments.front().id));
    EXPECT_TRUE(window->find("pr-overview-edit-input").has_value());
    EXPECT_FALSE(state().conversation().reply_target());
    capture("comment-edit");
}

TEST_F(PrPageGallery, DescriptionEditorComposerErrorAndCodeCard)
{
    const std::string link = "https://github.com/acme/widgets/blob/" + std::string(test_support::world::kHeadSha)
        + "/src/fetch.rs#L10-L14";
    // In a raw string \n stays two characters and becomes a line break only when the JSON is read.
    // The link therefore stands in a paragraph of its own between two blank lines.
    const std::string comments = R"({"comments": [{"id": 5001, "body": "The budget lives here:\n\n)" + link
        + R"(\n\nShould it be shared?", "created_at": "2025-03-03T09:20:00Z", "updated_at": "2025-03-03T09:20:00Z",
        "user": {"login": "jonas-k"}}]})";
    backend().respond("GET", "/github/pr/42/issue-comments", 200, comments);
    open_page({ 1100, 1500 });
    show();
    settle();
    // The linked code can be asked for only once the comment holding the link has arrived, so the
    // page settles a second time.
    settle();
    ASSERT_TRUE(state().code_links().find(link));
    // A refused comment, then the description opened for editing.
    backend().respond("POST", "/github/repos/acme/widgets/issues/42/comments", 422, R"({"error":"invalid"})");
    state().conversation().composer_input().update(
        t, [](kit::InputState& s, auto& icx) { s.set_value("Shared budget?", icx); });
    // Submitted through the page and not by a click, as the composer sits at the end of the
    // conversation and is scrolled to only later.
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.conversation().submit_comment(page, cx); });
    settle();
    ASSERT_TRUE(state().conversation().comment_error());
    click("pr-description-edit-42");
    ASSERT_TRUE(state().conversation().description_editing());
    capture("description-editor-and-code-card");
    // Down to the composer at the end of the conversation.
    const auto list = window->find("pr-overview-scroll");
    ASSERT_TRUE(list);
    // Up to 20 steps of 400, 8000 in all, settling after each so that newly reached rows are laid
    // out before the next step.
    for (int i = 0; i < 20; ++i) {
        window->simulate_scroll(list->bounds.center(), { 0, -400 });
        settle();
    }
    EXPECT_TRUE(window->find("pr-overview-comment-error").has_value());
    capture("composer-error");
}

TEST_F(PrPageGallery, FailedLoad)
{
    // Only the details are refused; the other parts keep their usual answers, and the page must
    // still show the error.
    backend().respond("GET", "/github/pr/42", 401, R"({"error":"unauthorized"})");
    show();
    settle();
    EXPECT_EQ(text("pr-details-error"), "unauthorized");
    capture("failed");
}

} // namespace
} // namespace workspace::github_pr_details_page
