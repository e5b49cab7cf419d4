/*
 * Drives the Overview's writes through a drawn window and a fake backend, and checks the requests
 * sent, the lists in the page's record and the state of the forms. Tests that care about timing
 * hold a backend answer first, click without waiting, act while the write is on its way, then
 * release the answer and settle. The held answer has to be set up before the click, or the request
 * could be answered at once. One plain test checks the rule for comment bodies without a page.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

// Adds to the page fixture the steps these tests share: showing a pull request, filling an input
// and clicking while a request is held.
class OverviewWritesTest : public PrPageTest {
protected:
    // acme/widgets#`number` in a window tall enough that the whole conversation, the
    // composer at its end included, is drawn.
    void show(std::uint64_t number = 42)
    {
        // The window is opened once. Later calls switch the same page to another pull request,
        // which the draft tests depend on.
        if (!page)
            open_page({ 1100, 6000 });
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", number, std::nullopt, {});
        // Waits for the loads to finish, so this helper does not suit a switch made while an
        // answer is held.
        settle();
    }
    void set_text(const gui::Entity<kit::InputState>& input, std::string text)
    {
        // Sets the value directly instead of typing it, which also replaces any text left from
        // before.
        input.update(t, [&](kit::InputState& state, auto& icx) { state.set_value(text, icx); });
    }
    // Clicks the element `id` of the frame without waiting for the backend: a held write
    // is on its way.
    void click_without_parking(const std::string& id)
    {
        // The lookup below reads the drawn frame, so the latest state has to be drawn first.
        draw_without_parking(*window);
        const auto* record = window->window().find_record(id);
        ASSERT_TRUE(record) << id;
        // The centre is copied out before the next draw, after which the record pointer may no
        // longer be valid.
        const gui::Point at = record->bounds.center();
        // The pointer is moved onto the element before the press, and a frame is drawn after each
        // event, so each one meets the state that the one before it left.
        window->window().dispatch_mouse_move({ at, std::nullopt, {} });
        draw_without_parking(*window);
        window->window().dispatch_mouse_down({ gui::MouseButton::Left, at, {}, 1 });
        draw_without_parking(*window);
        window->window().dispatch_mouse_up({ gui::MouseButton::Left, at, {}, 1 });
        draw_without_parking(*window);
    }
    // Of a comment's two names for a button (on a thread's first comment, on a reply),
    // the one the frame shows.
    std::string shown(std::string first, std::string reply)
    {
        // Draws first so that the lookup sees the current frame. The second name is returned
        // unchecked; if neither is there, the click that uses it has to report that.
        window->draw();
        return window->find(first) ? first : reply;
    }
};

TEST_F(OverviewWritesTest, TheComposerPostsTheTrimmedTextAndJoinsTheList)
{
    show();
    // Taken before the post, so the test does not depend on how many comments the fixture has.
    const std::size_t before = state().record().issue_comments.size();
    set_text(state().conversation().composer_input(), " \n ");
    click("pr-overview-issue-comment-save");
    EXPECT_TRUE(backend().requests_to("/github/repos/acme/widgets/issues/42/comments").empty()) << "blank: nothing";

    // Holding the answer makes the busy state observable; without it the post could be over before
    // the check.
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    set_text(state().conversation().composer_input(), "  Ship it\n");
    click_without_parking("pr-overview-issue-comment-save");
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(state().conversation().busy());
    held.release();
    settle();
    const auto posted = backend().requests_to("/github/repos/acme/widgets/issues/42/comments");
    // Exactly one request also shows that the blank attempt above sent nothing later on.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posted[0].body).value("body", ""), "Ship it");
    EXPECT_EQ(state().record().issue_comments.size(), before + 1);
    EXPECT_EQ(state().conversation().composer_input().read(t).value(), "");
    EXPECT_FALSE(state().conversation().busy());
}

// A refresh reloads the conversation while a post is pending. The post must still clear its busy
// flag and empty the composer.
TEST_F(OverviewWritesTest, ARefreshDuringAPostKeepsThePostsOutcome)
{
    show();
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    set_text(state().conversation().composer_input(), "during a refresh");
    click_without_parking("pr-overview-issue-comment-save");
    // The refresh has to come after the request has really gone out, or the two would not overlap.
    ASSERT_TRUE(held.wait_until_requested());
    GithubPrDetailsPageHandle::refresh(t); // the conversation's read slot, not the post's
    held.release();
    settle();
    EXPECT_FALSE(state().conversation().busy()) << "the busy flag never stays set";
    EXPECT_EQ(state().conversation().composer_input().read(t).value(), "") << "the post's outcome arrived";
}

TEST_F(OverviewWritesTest, AComposersTextStaysWithItsPullRequestAndALateFailureIsTold)
{
    const auto comment_text = [&] { return state().conversation().composer_input().read(t).value(); };
    show();
    set_text(state().conversation().composer_input(), "A draft for #42");
    show(39);
    EXPECT_EQ(comment_text(), "") << "#39 has a composer of its own";
    show(42);
    EXPECT_EQ(comment_text(), "A draft for #42");

    // Sent from #42, answered once the user is on #39.
    struct Case {
        const char* name;
        std::optional<test_support::CannedResponse> answer; // none: the world's
        std::string back_on_42; // the composer's text
        bool told;
    };
    // In the refused case, "Ship it" is kept as the draft of #42, a notification tells of the
    // failure, and the text is back in the composer on return. In the posted case the draft equals
    // the sent text, so it is dropped and the composer comes back empty.
    const Case cases[] = {
        { "refused", test_support::CannedResponse { .status = 500, .body = R"({"error":"boom"})" }, "Ship it", true },
        { "posted", std::nullopt, "", false },
    };
    for (const Case& c : cases) {
        show(42);
        // Notifications add up over the cases, so each one compares with its own starting count.
        const std::size_t notices = notifications().size();
        auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
        set_text(state().conversation().composer_input(), "Ship it");
        click_without_parking("pr-overview-issue-comment-save");
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        // Switches directly instead of through show(), which would settle while the answer is
        // still held.
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "acme", "widgets", 39, std::nullopt, {});
        if (c.answer)
            held.release(*c.answer);
        else
            held.release();
        settle();
        // Makes sure that the checks below look at #39; on #42 they would say nothing about a late
        // outcome.
        ASSERT_EQ(state().current_pr(), (CurrentPrContext { "acme", "widgets", 39 })) << c.name;
        EXPECT_EQ(comment_text(), "") << c.name << ": never in #39's composer";
        EXPECT_FALSE(state().conversation().comment_error()) << c.name << ": #39 has no error of #42";
        EXPECT_FALSE(state().conversation().busy()) << c.name;
        EXPECT_EQ(notifications().size(), notices + (c.told ? 1 : 0)) << c.name;
        if (c.told) {
            EXPECT_NE(last_notification().find("acme/widgets#42"), std::string::npos) << last_notification();
        }
        // Going back shows what became of the text: the draft is read from #42 again, not from the
        // composer last seen.
        show(42);
        EXPECT_EQ(comment_text(), c.back_on_42) << c.name;
    }
}

TEST_F(OverviewWritesTest, DescriptionEditingSavesTheTrimmedTextAndItsCodeReferences)
{
    show();
    click("pr-description-edit-42");
    ASSERT_TRUE(state().conversation().description_editing());
    ASSERT_TRUE(state().conversation().description_input());
    // Only surrounding white space changed: Save is disabled, and a save asked for anyway
    // closes the editor without a request.
    set_text(*state().conversation().description_input(), "  " + *state().record().details->body + "\n");
    // Save is disabled for this text, so a click could not reach the method; the call tests the
    // method's own check.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_description_edit(p, cx); });
    settle();
    EXPECT_FALSE(state().conversation().description_editing());
    EXPECT_TRUE(std::ranges::none_of(backend().requests(), [](const auto& r) { return r.method == "PATCH"; }));

    click("pr-description-edit-42");
    // The link names the head commit and a line range, which makes it a code reference that the
    // save has to extract.
    const std::string link
        = "https://github.com/acme/widgets/blob/" + std::string(test_support::world::kHeadSha) + "/src/fetch.rs#L1-L2";
    // The space before "See" and the trailing white space must not reach the stored body, as the
    // comparison below shows.
    set_text(*state().conversation().description_input(), " See " + link + " \n");
    click("pr-description-edit-save-42");
    settle();
    EXPECT_FALSE(state().conversation().description_editing());
    EXPECT_EQ(state().record().details->body, "See " + link);
    ASSERT_EQ(state().record().description_code_references.size(), 1u);
    EXPECT_TRUE(state().code_links().find(link)) << "the new reference is fetched";
}

// Two writes overlap: a description save is held while a label is added. Neither may drop the
// other's outcome or leave its running flag set.
TEST_F(OverviewWritesTest, ALabelChangeDuringADescriptionSaveLetsBothOutcomesArrive)
{
    show();
    click("pr-description-edit-42");
    set_text(*state().conversation().description_input(), "A new description");
    // Lets the change to the input settle, so that Save is enabled before the click below, which
    // does not wait.
    settle();
    auto save = backend().hold("PATCH", "/github/pr/42");
    click_without_parking("pr-description-edit-save-42");
    ASSERT_TRUE(save.wait_until_requested());
    // Draws what the click left pending first, so that a frame still asked for afterwards could
    // come just from drawing the running save.
    window->window().draw_if_dirty();
    EXPECT_FALSE(window->window().is_dirty()) << "drawing the running save asks for no other frame";
    EXPECT_FALSE(window->window().find_record("pr-description-input")->enabled);
    // The label change refreshes the details while the save is still on its way.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.people().add_label(p, "during-save", cx); });
    save.release();
    settle();
    EXPECT_FALSE(state().conversation().description_saving());
    EXPECT_FALSE(state().people().label_change_running());
    EXPECT_FALSE(state().conversation().description_editing()) << "the save's outcome arrived";
    // One request shows that the label change was neither refused because of the save nor sent
    // twice.
    EXPECT_EQ(backend().requests_to("/github/pr/42/labels").size(), 1u);
    EXPECT_FALSE(state().people().label_error());
    EXPECT_FALSE(state().conversation().description_error());
}

// The function takes plain text and no page, so no fixture is needed. The second case trims both
// sides: " old " and "old\n" are both "old".
TEST(OverviewWrites, NextCommentBody)
{
    EXPECT_EQ(next_overview_comment_body("  new \n", "old"), "new");
    EXPECT_EQ(next_overview_comment_body(" old ", "old\n"), std::nullopt) << "unchanged";
    EXPECT_EQ(next_overview_comment_body(" \n", "old"), std::nullopt) << "never emptied";
}

// Goes through one conversation edit, one review reply, one refused delete and one accepted delete
// on the same page, so each step starts from the lists the previous one left.
TEST_F(OverviewWritesTest, EditReplyAndDeleteReachTheBackendAndTheLists)
{
    show();
    ASSERT_FALSE(state().record().issue_comments.empty());
    ASSERT_FALSE(state().record().review_comments.empty());
    // The ids are copied now, because the list elements may be replaced or moved by the writes
    // that follow.
    const auto issue_id = state().record().issue_comments.front().id;
    const std::string issue = std::to_string(issue_id);
    const auto review_id = state().record().review_comments.front().id;

    // Edit a conversation comment.
    click("pr-overview-comment-edit-" + issue);
    ASSERT_TRUE(state().conversation().edit_input());
    set_text(*state().conversation().edit_input(), "  edited body ");
    click("pr-overview-edit-save-" + issue);
    EXPECT_EQ(state().record().issue_comments.front().body, "edited body");
    EXPECT_FALSE(state().conversation().edit_open());

    // Reply to a review thread, under its last comment.
    std::optional<std::uint64_t> last;
    // A thread is one timeline item under the id of its first comment, but its reply button is
    // named after the last comment. The loop finds the thread and takes that last id.
    for (const auto& entry : state().overview_timeline())
        if (const auto* item = std::get_if<GithubPrOverviewConversationItem>(&entry); item && item->id == review_id)
            last = item->thread_comment_ids.back();
    ASSERT_TRUE(last);
    const std::string under = std::to_string(*last);
    const std::size_t review_count = state().record().review_comments.size();
    // In a thread of one comment the last is also the first, and its button has another name than
    // on a reply, so the drawn one is looked up.
    click(shown("pr-overview-comment-reply-" + under, "pr-overview-reply-action-" + under));
    ASSERT_TRUE(state().conversation().reply_input());
    set_text(*state().conversation().reply_input(), " thanks ");
    click(shown("pr-overview-reply-save-" + under, "pr-overview-reply-composer-save-" + under));
    EXPECT_EQ(state().record().review_comments.size(), review_count + 1);
    EXPECT_FALSE(state().conversation().reply_target());

    // A refused delete puts the comment back at its place.
    auto refused = backend().hold("DELETE", "/github/repos/acme/widgets/issues/42/comments/" + issue);
    // A full copy, not a reference: after the refusal the whole list is compared with it, which
    // checks the order and content as well as the size.
    const auto before = state().record().issue_comments;
    click("pr-overview-comment-delete-" + issue);
    ASSERT_TRUE(dialog_open());
    // The answer is held, so the click must not wait for it; the list is checked while the delete
    // is still pending.
    click_without_parking("alert-dialog-ok");
    ASSERT_TRUE(refused.wait_until_requested());
    EXPECT_NE(state().record().issue_comments.size(), before.size()) << "removed at once";
    refused.release({ .status = 500, .body = R"({"error":"boom"})" });
    settle();
    EXPECT_EQ(state().record().issue_comments, before);
    EXPECT_TRUE(state().conversation().comment_error());
    EXPECT_FALSE(state().conversation().busy());

    // An accepted delete of one of the user's review comments leaves it out.
    const auto& comments = state().record().review_comments;
    // Looks for a review comment by the signed-in user, ignoring case in the login.
    const auto own = std::ranges::find_if(
        comments, [](const auto& c) { return equal_ignoring_ascii_case(c.user.login, test_support::world::kLogin); });
    ASSERT_NE(own, comments.end());
    // The id is copied because deleting erases the element, after which the iterator must not be
    // used. The reference to the list stays good and shows its new content.
    const auto own_id = own->id;
    const std::string review = std::to_string(own_id);
    click(shown("pr-overview-comment-delete-" + review, "pr-overview-reply-delete-" + review));
    answer("alert-dialog-ok");
    EXPECT_TRUE(std::ranges::none_of(comments, [&](const auto& c) { return c.id == own_id; }));
}

} // namespace
} // namespace workspace::github_pr_details_page
