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
    set_text(state().inputs.comment_input, " \n ");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_issue_comment_create(cx); });
    settle();
    EXPECT_TRUE(backend().requests_to("/github/repos/acme/widgets/issues/42/comments").empty()) << "blank: nothing";

    set_text(state().inputs.comment_input, "  Ship it\n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_issue_comment_create(cx); });
    EXPECT_TRUE(state().forms.overview_comment_busy());
    settle();
    const auto posted = backend().requests_to("/github/repos/acme/widgets/issues/42/comments");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posted[0].body).value("body", ""), "Ship it");
    EXPECT_EQ(state().record.issue_comments.size(), before + 1);
    EXPECT_EQ(state().inputs.comment_input.read(t).value(), "");
    EXPECT_FALSE(state().forms.overview_comment_busy());
}

TEST_F(OverviewWritesTest, ARefreshDuringAPostKeepsThePostsOutcome)
{
    show_pull_request();
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    set_text(state().inputs.comment_input, "during a refresh");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_issue_comment_create(cx); });
    ASSERT_TRUE(held.wait_until_requested());
    GithubPrDetailsPageHandle::refresh(t); // the conversation's read slot, not the post's
    held.release();
    settle();
    EXPECT_FALSE(state().forms.issue_comment_update_in_flight) << "the busy flag never stays set";
    EXPECT_EQ(state().inputs.comment_input.read(t).value(), "") << "the post's outcome arrived";
}

TEST_F(OverviewWritesTest, DescriptionEditingSavesTheTrimmedTextAndItsCodeReferences)
{
    show_pull_request();
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.start_pr_description_edit(window->window(), cx); });
    ASSERT_TRUE(state().forms.description_editing);
    ASSERT_TRUE(state().forms.description_input);
    // Only surrounding white space changed: closes without a request.
    set_text(*state().forms.description_input, "  " + *state().record.details->body + "\n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_pr_description_edit(cx); });
    settle();
    EXPECT_FALSE(state().forms.description_editing);
    EXPECT_TRUE(std::ranges::none_of(backend().requests(), [](const auto& r) { return r.method == "PATCH"; }));

    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.start_pr_description_edit(window->window(), cx); });
    const std::string link
        = "https://github.com/acme/widgets/blob/" + std::string(test_support::world::kHeadSha) + "/src/fetch.rs#L1-L2";
    set_text(*state().forms.description_input, " See " + link + " \n");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_pr_description_edit(cx); });
    settle();
    EXPECT_FALSE(state().forms.description_editing);
    EXPECT_EQ(state().record.details->body, "See " + link);
    ASSERT_EQ(state().record.description_code_references.size(), 1u);
    EXPECT_TRUE(state().code_reference_previews.contains(link)) << "the new reference is fetched";
}

TEST_F(OverviewWritesTest, ALabelChangeDuringADescriptionSaveLetsBothOutcomesArrive)
{
    show_pull_request();
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.start_pr_description_edit(window->window(), cx); });
    set_text(*state().forms.description_input, "A new description");
    auto save = backend().hold("PATCH", "/github/pr/42");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_pr_description_edit(cx); });
    ASSERT_TRUE(save.wait_until_requested());
    // The label change refreshes the details while the save is still on its way.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.add_label_value("during-save", cx); });
    save.release();
    settle();
    EXPECT_FALSE(state().forms.description_update_in_flight);
    EXPECT_FALSE(state().forms.label_update_in_flight);
    EXPECT_FALSE(state().forms.description_editing) << "the save's outcome arrived";
    EXPECT_EQ(backend().requests_to("/github/pr/42/labels").size(), 1u);
    EXPECT_FALSE(state().forms.label_error);
    EXPECT_FALSE(state().forms.description_error);
}

} // namespace
} // namespace workspace::github_pr_details_page
