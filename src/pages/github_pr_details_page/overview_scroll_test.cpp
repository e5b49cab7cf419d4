// The Overview of a long conversation (the large world's acme/atlas#1): what the reader
// sees stays in view when entries come and go.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

namespace large = test_support::world::large;

class LongConversationTest : public PrPageTest {
protected:
    void SetUp() override
    {
        backend({ .world = test_support::world::Size::large, .writes = test_support::world::Writes::kept });
        PrPageTest::SetUp();
    }

    void show_atlas()
    {
        open_page({ 1100, 800 });
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, std::string(large::kOwner), std::string(large::kRepo), large::kPullRequest, std::nullopt, {});
        settle();
        ASSERT_GT(state().overview_timeline.size(), 1000u);
    }

    gui::Bounds view() { return window->find("pr-overview-scroll")->bounds; }

    // Whether the element `id` shows, at least in part, in the Overview's view.
    bool in_view(const std::string& id)
    {
        auto found = window->find(id);
        if (!found)
            return false;
        const gui::Bounds v = view();
        return found->bounds.bottom() > v.top() && found->bounds.top() < v.bottom();
    }

    static std::string entry_id(const GithubPrOverviewTimelineItem& item)
    {
        if (const auto* commit = std::get_if<api::GithubPullRequestCommit>(&item))
            return "github-pr-overview-timeline-commit-" + commit_entry_texts(*commit).short_sha;
        const auto& conversation = std::get<GithubPrOverviewConversationItem>(item);
        return "github-pr-overview-timeline-conversation-" + std::to_string(int(conversation.kind)) + "-"
            + std::to_string(conversation.id);
    }
    std::string newest_entry_id() { return entry_id(state().overview_timeline.back()); }

    // The first entry whose top is in the view, and that top.
    std::pair<std::string, float> first_entry_in_view()
    {
        const gui::Bounds v = view();
        for (const auto& item : state().overview_timeline)
            if (auto found = window->find(entry_id(item)); found && found->bounds.top() >= v.top())
                return { entry_id(item), found->bounds.top() };
        return {};
    }

    void wheel(float dy)
    {
        window->simulate_scroll(view().center(), { 0, dy });
        settle();
    }

    void post_comment(const std::string& text)
    {
        state().inputs.comment_input.update(t, [&](kit::InputState& s, auto& icx) { s.set_value(text, icx); });
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_issue_comment_create(cx); });
        settle();
        settle();
    }
};

TEST_F(LongConversationTest, PostingAndDeletingAtTheEndKeepTheEndInView)
{
    show_atlas();
    // Down to the composer by the wheel alone.
    for (int i = 0; i < 100 && !in_view("pr-overview-issue-comment-save"); ++i)
        wheel(-1e6f);
    ASSERT_TRUE(in_view("pr-overview-issue-comment-save"));

    post_comment("Written at the end");
    const auto& newest = std::get<GithubPrOverviewConversationItem>(state().overview_timeline.back());
    ASSERT_EQ(newest.body, "Written at the end");
    EXPECT_TRUE(in_view(newest_entry_id())) << "the new comment shows";
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save")) << "the composer stays in view";

    const std::uint64_t id = newest.id;
    on_page([id](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_comment_delete(id, false, cx); });
    settle();
    settle();
    EXPECT_NE(std::get<GithubPrOverviewConversationItem>(state().overview_timeline.back()).id, id);
    EXPECT_TRUE(in_view(newest_entry_id())) << "the entry before it shows";
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save"));
}

TEST_F(LongConversationTest, EntriesComingAndGoingAboveTheViewLeaveItWhereItIs)
{
    show_atlas();
    for (int i = 0; i < 30; ++i)
        wheel(-1500);
    const auto [first, top] = first_entry_in_view();
    ASSERT_FALSE(first.empty());

    // A conversation comment well above the view goes.
    const auto& comments = state().record.issue_comments;
    ASSERT_FALSE(comments.empty());
    std::uint64_t above = 0;
    for (const auto& item : state().overview_timeline) {
        if (entry_id(item) == first)
            break;
        if (const auto* c = std::get_if<GithubPrOverviewConversationItem>(&item);
            c && c->kind == GithubPrOverviewConversationKind::IssueComment)
            above = c->id;
    }
    ASSERT_NE(above, 0u);
    on_page([above](GithubPrDetailsPage& p, auto& cx) { p.submit_overview_comment_delete(above, false, cx); });
    settle();
    settle();
    auto after = window->find(first);
    ASSERT_TRUE(after) << "the first entry in view is still built";
    EXPECT_NEAR(after->bounds.top(), top, 0.5f);

    // A comment posted at the end, far below.
    post_comment("Written far below");
    after = window->find(first);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->bounds.top(), top, 0.5f);
    EXPECT_FALSE(in_view(newest_entry_id()));
}

} // namespace
} // namespace workspace::github_pr_details_page
