#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

class OverviewWritesTest : public PrPageTest {
protected:
    void set_text(const gui::Entity<kit::InputState>& input, std::string text)
    {
        input.update(t, [&](kit::InputState& state, auto& icx) { state.set_value(text, icx); });
    }
};

TEST_F(OverviewWritesTest, TheComposerPostsTheTrimmedTextAndJoinsTheList)
{
    show_pull_request();
    const std::size_t before = state().record.issue_comments.size();
    set_text(state().conversation().composer_input(), " \n ");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
    settle();
    EXPECT_TRUE(backend().requests_to("/github/repos/acme/widgets/issues/42/comments").empty()) << "blank: nothing";

    set_text(state().conversation().composer_input(), "  Ship it\n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
    EXPECT_TRUE(state().conversation().busy());
    settle();
    const auto posted = backend().requests_to("/github/repos/acme/widgets/issues/42/comments");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posted[0].body).value("body", ""), "Ship it");
    EXPECT_EQ(state().record.issue_comments.size(), before + 1);
    EXPECT_EQ(state().conversation().composer_input().read(t).value(), "");
    EXPECT_FALSE(state().conversation().busy());
}

TEST_F(OverviewWritesTest, ARefreshDuringAPostKeepsThePostsOutcome)
{
    show_pull_request();
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    set_text(state().conversation().composer_input(), "during a refresh");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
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
    const auto show = [&](std::uint64_t number) {
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", number, std::nullopt, {});
        settle();
    };
    show_pull_request();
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
    const Case cases[] = {
        { "refused", test_support::CannedResponse { .status = 500, .body = R"({"error":"boom"})" }, "Ship it", true },
        { "posted", std::nullopt, "", false },
    };
    for (const Case& c : cases) {
        show(42);
        const std::size_t notices = notifications().size();
        auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
        set_text(state().conversation().composer_input(), "Ship it");
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "acme", "widgets", 39, std::nullopt, {});
        if (c.answer)
            held.release(*c.answer);
        else
            held.release();
        settle();
        ASSERT_EQ(state().current_pr(), (CurrentPrContext { "acme", "widgets", 39 })) << c.name;
        EXPECT_EQ(comment_text(), "") << c.name << ": never in #39's composer";
        EXPECT_FALSE(state().conversation().comment_error()) << c.name << ": #39 has no error of #42";
        EXPECT_FALSE(state().conversation().busy()) << c.name;
        EXPECT_EQ(notifications().size(), notices + (c.told ? 1 : 0)) << c.name;
        if (c.told) {
            EXPECT_NE(last_notification().find("acme/widgets#42"), std::string::npos) << last_notification();
        }
        show(42);
        EXPECT_EQ(comment_text(), c.back_on_42) << c.name;
    }
}

TEST_F(OverviewWritesTest, DescriptionEditingSavesTheTrimmedTextAndItsCodeReferences)
{
    show_pull_request();
    on_page(
        [this](GithubPrDetailsPage& p, auto& cx) { p.conversation().start_description_edit(p, window->window(), cx); });
    ASSERT_TRUE(state().conversation().description_editing());
    ASSERT_TRUE(state().conversation().description_input());
    // Only surrounding white space changed: closes without a request.
    set_text(*state().conversation().description_input(), "  " + *state().record.details->body + "\n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_description_edit(p, cx); });
    settle();
    EXPECT_FALSE(state().conversation().description_editing());
    EXPECT_TRUE(std::ranges::none_of(backend().requests(), [](const auto& r) { return r.method == "PATCH"; }));

    on_page(
        [this](GithubPrDetailsPage& p, auto& cx) { p.conversation().start_description_edit(p, window->window(), cx); });
    const std::string link
        = "https://github.com/acme/widgets/blob/" + std::string(test_support::world::kHeadSha) + "/src/fetch.rs#L1-L2";
    set_text(*state().conversation().description_input(), " See " + link + " \n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_description_edit(p, cx); });
    settle();
    EXPECT_FALSE(state().conversation().description_editing());
    EXPECT_EQ(state().record.details->body, "See " + link);
    ASSERT_EQ(state().record.description_code_references.size(), 1u);
    EXPECT_TRUE(state().code_links().find(link)) << "the new reference is fetched";
}

TEST_F(OverviewWritesTest, ALabelChangeDuringADescriptionSaveLetsBothOutcomesArrive)
{
    show_pull_request();
    on_page(
        [this](GithubPrDetailsPage& p, auto& cx) { p.conversation().start_description_edit(p, window->window(), cx); });
    set_text(*state().conversation().description_input(), "A new description");
    settle();
    auto save = backend().hold("PATCH", "/github/pr/42");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_description_edit(p, cx); });
    ASSERT_TRUE(save.wait_until_requested());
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
    EXPECT_EQ(backend().requests_to("/github/pr/42/labels").size(), 1u);
    EXPECT_FALSE(state().people().label_error());
    EXPECT_FALSE(state().conversation().description_error());
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

TEST(OverviewWrites, NextCommentBody)
{
    EXPECT_EQ(next_overview_comment_body("  new \n", "old"), "new");
    EXPECT_EQ(next_overview_comment_body(" old ", "old\n"), std::nullopt) << "unchanged";
    EXPECT_EQ(next_overview_comment_body(" \n", "old"), std::nullopt) << "never emptied";
}

TEST_F(OverviewWritesTest, EditReplyAndDeleteReachTheBackendAndTheLists)
{
    show_pull_request();
    ASSERT_FALSE(state().record.issue_comments.empty());
    ASSERT_FALSE(state().record.review_comments.empty());
    const auto issue_id = state().record.issue_comments.front().id;
    const auto review_id = state().record.review_comments.front().id;

    // Edit a conversation comment.
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        p.conversation().start_edit(p, issue_id, false, window->window(), cx);
    });
    ASSERT_TRUE(state().conversation().edit_input());
    set_text(*state().conversation().edit_input(), "  edited body ");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_edit(p, cx); });
    settle();
    EXPECT_EQ(state().record.issue_comments.front().body, "edited body");
    EXPECT_FALSE(state().conversation().edit_open());

    // Reply to a review thread.
    const std::size_t review_count = state().record.review_comments.size();
    on_page(
        [&](GithubPrDetailsPage& p, auto& cx) { p.conversation().start_reply(p, review_id, window->window(), cx); });
    ASSERT_TRUE(state().conversation().reply_input());
    set_text(*state().conversation().reply_input(), " thanks ");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_reply(p, cx); });
    settle();
    EXPECT_EQ(state().record.review_comments.size(), review_count + 1);
    EXPECT_FALSE(state().conversation().reply_target());

    // A refused delete puts the comment back at its place.
    backend().respond("DELETE", "/github/repos/acme/widgets/issues/42/comments/" + std::to_string(issue_id), 500,
        R"({"error":"boom"})");
    const auto before = state().record.issue_comments;
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        p.conversation().submit_delete(p, issue_id, false, cx);
        EXPECT_NE(p.record.issue_comments.size(), before.size()) << "removed at once";
    });
    settle();
    EXPECT_EQ(state().record.issue_comments, before);
    EXPECT_TRUE(state().conversation().comment_error());
    EXPECT_FALSE(state().conversation().busy());

    // An accepted delete of a review comment leaves it out.
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_delete(p, review_id, true, cx); });
    settle();
    EXPECT_TRUE(std::ranges::none_of(state().record.review_comments, [&](const auto& c) { return c.id == review_id; }));
}

} // namespace
} // namespace workspace::github_pr_details_page
