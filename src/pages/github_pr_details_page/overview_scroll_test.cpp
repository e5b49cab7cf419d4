// The Overview of a long conversation (the large world's acme/atlas#1): what the reader
// sees stays in view when entries come and go, and the column can be crossed by its
// scroll bar and by the keys.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "kit/scrollbar.h"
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
        ASSERT_GT(state().overview_timeline().size(), 1000u);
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
    std::string newest_entry_id() { return entry_id(state().overview_timeline().back()); }

    // The first entry whose top is in the view, and that top.
    std::pair<std::string, float> first_entry_in_view()
    {
        const gui::Bounds v = view();
        for (const auto& item : state().overview_timeline())
            if (auto found = window->find(entry_id(item)); found && found->bounds.top() >= v.top())
                return { entry_id(item), found->bounds.top() };
        return {};
    }

    void wheel(float dy)
    {
        window->simulate_scroll(view().center(), { 0, dy });
        settle();
    }

    // Types `text` into the composer and sends it: with its button when `click_send` (the
    // composer in view), else as the button would.
    void post_comment(const std::string& text, bool click_send = false)
    {
        state().conversation().composer_input().update(
            t, [&](kit::InputState& s, auto& icx) { s.set_value(text, icx); });
        if (click_send)
            click("pr-overview-issue-comment-save");
        else
            on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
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

    post_comment("Written at the end", true);
    const auto& newest = std::get<GithubPrOverviewConversationItem>(state().overview_timeline().back());
    ASSERT_EQ(newest.body, "Written at the end");
    EXPECT_TRUE(in_view(newest_entry_id())) << "the new comment shows";
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save")) << "the composer stays in view";

    const std::uint64_t id = newest.id;
    click("pr-overview-comment-delete-" + std::to_string(id));
    answer("alert-dialog-ok");
    settle();
    EXPECT_NE(std::get<GithubPrOverviewConversationItem>(state().overview_timeline().back()).id, id);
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
    const auto& comments = state().record().issue_comments;
    ASSERT_FALSE(comments.empty());
    std::uint64_t above = 0;
    for (const auto& item : state().overview_timeline()) {
        if (entry_id(item) == first)
            break;
        if (const auto* c = std::get_if<GithubPrOverviewConversationItem>(&item);
            c && c->kind == GithubPrOverviewConversationKind::IssueComment)
            above = c->id;
    }
    ASSERT_NE(above, 0u);
    on_page([above](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_delete(p, above, false, cx); });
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

TEST_F(LongConversationTest, TheScrollBarTakesTheReaderToTheNewestEntry)
{
    show_atlas();
    auto bar = window->find("scroll-column-scrollbar");
    ASSERT_TRUE(bar) << "the conversation has a scroll bar";
    EXPECT_NEAR(bar->bounds.right(), view().right(), 0.5f);
    const auto thumb = kit::scrollbar_thumb(
        bar->bounds.size.height, view().size.height, state().timeline_list().scroll_handle().content_size().height, 0);
    ASSERT_TRUE(thumb);
    EXPECT_GT(thumb->height, kit::kMinScrollbarThumb - 0.5f);

    // Dragged from its middle to the bottom of the track.
    auto& w = window->window();
    const gui::Point grab { bar->bounds.center().x, bar->bounds.top() + thumb->height / 2 };
    window->simulate_mouse_move(grab);
    w.dispatch_mouse_down({ gui::MouseButton::Left, grab, {}, 1 });
    window->simulate_mouse_move({ grab.x, bar->bounds.bottom() + 50 }, gui::MouseButton::Left);
    settle();
    w.dispatch_mouse_up({ gui::MouseButton::Left, { grab.x, bar->bounds.bottom() + 50 }, {}, 1 });
    settle();
    EXPECT_TRUE(in_view(newest_entry_id())) << "the newest entry shows";
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save"));
    EXPECT_TRUE(state().timeline_list().anchor().at_end);
    capture_light_and_dark("github_pr_details_page", "long-conversation-end");

    // The thumb dragged by its middle from the end to half-way up the track: the middle of
    // the conversation, far from both ends.
    const gui::Point at_end { grab.x, bar->bounds.bottom() - thumb->height / 2 };
    const gui::Point middle { grab.x, bar->bounds.center().y };
    window->simulate_mouse_move(at_end);
    w.dispatch_mouse_down({ gui::MouseButton::Left, at_end, {}, 1 });
    window->simulate_mouse_move(middle, gui::MouseButton::Left);
    w.dispatch_mouse_up({ gui::MouseButton::Left, middle, {}, 1 });
    settle();
    const std::size_t row = state().timeline_list().anchor().row;
    const std::size_t rows = state().timeline_list().count();
    EXPECT_GT(row, rows / 4);
    EXPECT_LT(row, rows * 3 / 4);
}

TEST_F(LongConversationTest, AfterAPressInThePageTheKeysGoToBothEndsAndByAPage)
{
    show_atlas();
    // A press on the text of the first comment in view gives the page the keyboard.
    const auto [first, top] = first_entry_in_view();
    ASSERT_FALSE(first.empty());
    window->simulate_click_at(window->find(first)->bounds.center());
    settle();

    window->simulate_keystrokes("end");
    settle();
    EXPECT_TRUE(in_view(newest_entry_id())) << "End: the newest entry";
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save"));

    window->simulate_keystrokes("home");
    settle();
    EXPECT_TRUE(in_view("pr-overview-author")) << "Home: the summary";

    const float page = view().size.height - 40;
    const auto [entry, before] = first_entry_in_view();
    window->simulate_keystrokes("pagedown");
    settle();
    ASSERT_TRUE(window->find(entry));
    EXPECT_NEAR(window->find(entry)->bounds.top(), before - page, 0.5f) << "Page Down: a page less 40 px";
    window->simulate_keystrokes("pageup");
    settle();
    EXPECT_NEAR(window->find(entry)->bounds.top(), before, 0.5f) << "Page Up: back";

    // In the composer, Home and End move the caret, not the conversation.
    window->simulate_keystrokes("end");
    settle();
    window->simulate_click("pr-overview-comment-input");
    window->simulate_text("draft");
    window->simulate_keystrokes("home");
    settle();
    EXPECT_TRUE(in_view("pr-overview-issue-comment-save"));
    EXPECT_FALSE(in_view("pr-overview-author"));
}

} // namespace
} // namespace workspace::github_pr_details_page
