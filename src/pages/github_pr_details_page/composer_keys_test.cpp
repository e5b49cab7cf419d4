// Ctrl+Enter in the pull-request page's comment boxes: the Overview's and the Changes tab's.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

using Input = gui::Entity<kit::InputState>;

// Drives the comment boxes of the pull-request page by keyboard and checks which write requests
// reach the test backend. `show` opens the page once and brings up the wanted tab, `type` sets an
// input's text, and `on_editor` acts on the diff editor; the last two settle before they return.
// `take_writes` hands over the logged writes and empties the log, so each test calls it after
// `show` to drop what the setup sent and again after the keys to count what they sent.
class ComposerKeysTest : public PrPageTest {
protected:
    // The page tall enough that the whole conversation, the composer at its end included,
    // is drawn.
    void show(bool changes)
    {
        if (!page)
            open_page({ 1100, 6000 });
        show_pull_request({ .open_changes = changes });
        if (changes) {
            on_page([](GithubPrDetailsPage& p, auto& cx) {
                p.changes_tab().select_visible_tree_path(p, "src/fetch.rs", cx);
            });
            settle();
        }
    }
    template<typename F> void on_editor(F f)
    {
        state().changes_tab().diff_editor().update(t, [&](editor::Editor& e, auto&) { f(e, window->window()); });
        settle();
    }
    const editor::ReviewCommentsState& review()
    {
        return state().changes_tab().diff_editor().read(t).review_comments();
    }
    void type(const Input& input, std::string text)
    {
        input.update(t, [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
        settle();
    }
    // The writes sent since the last call (every request but reads).
    std::vector<test_support::RecordedRequest> take_writes()
    {
        std::vector<test_support::RecordedRequest> writes;
        for (const auto& request : backend().requests())
            if (request.method != "GET")
                writes.push_back(request);
        // Reads are dropped along with the writes, so the next call starts from an empty log.
        backend().clear_requests();
        return writes;
    }
};

TEST_F(ComposerKeysTest, CtrlEnterSendsWhatEachBoxsButtonSendsAndNothingFromAnEmptyBox)
{
    struct Case {
        const char* name;
        bool changes;
        std::function<Input()> open; // opens the box and gives its input
        // The box's text while its button is disabled: blank, or as it opened (an empty
        // description is an edit like any other).
        bool blank_is_idle = true;
    };
    // The lambdas look at `state()` only when the loop calls them, after `show` has brought up the
    // tab they need.
    const std::vector<Case> cases = {
        { "the conversation's composer", false, [&] { return state().conversation().composer_input(); } },
        { "an edit of a conversation comment", false,
            [&] {
                click("pr-overview-comment-edit-" + std::to_string(state().record().issue_comments.front().id));
                return *state().conversation().edit_input();
            } },
        { "a reply to a review thread on the Overview", false,
            [&] {
                // The reply button sits under the thread's last comment.
                const auto root = state().record().review_comments.front().id;
                // Finds the thread by its root comment and takes the id at its end: for a thread
                // of comments 7 and 9 the button looked for ends in 9. It may carry either of two
                // id prefixes, so the one the window finds decides.
                std::string last;
                for (const auto& entry : state().overview_timeline())
                    if (const auto* item = std::get_if<GithubPrOverviewConversationItem>(&entry);
                        item && item->id == root)
                        last = std::to_string(item->thread_comment_ids.back());
                click(window->find("pr-overview-comment-reply-" + last) ? "pr-overview-comment-reply-" + last
                                                                        : "pr-overview-reply-action-" + last);
                return *state().conversation().reply_input();
            } },
        { "the description's edit", false,
            [&] {
                click("pr-description-edit-42");
                return *state().conversation().description_input();
            },
            false },
        { "a new review comment in the Changes tab", true,
            [&] {
                on_editor([](editor::Editor& e, gui::Window& w) {
                    std::optional<std::uint64_t> row;
                    for (std::uint64_t line = 2; !row && line < e.document().len_lines(); ++line)
                        row = e.display_row_for_line(line);
                    e.start_review_comment_create_drag(*row);
                    e.update_review_comment_create_drag_from_display_line(true, *row);
                    e.finish_review_comment_create_drag(w);
                });
                return *review().create_input;
            } },
        { "a reply in the Changes tab", true,
            [&] {
                const auto id = review().threads.begin()->second.back(); // a reply goes under the last
                on_editor([&](editor::Editor& e, gui::Window& w) { e.start_review_comment_reply(id, w); });
                return *review().reply_input;
            } },
        { "an edit in the Changes tab", true,
            [&] {
                const auto& comment = *review().find(*review().editable_ids.begin()); // one of the user's
                // Copies the id and body out of the review state before the editor is updated, as
                // `comment` is a reference into that state.
                on_editor([id = comment.id, body = comment.body](
                              editor::Editor& e, gui::Window& w) { e.start_review_comment_edit(id, body, w); });
                return *review().edit_input;
            } },
    };
    for (const Case& c : cases) {
        show(c.changes);
        take_writes();
        SCOPED_TRACE(c.name);
        Input input = c.open();
        input.read(t).focus(window->window());
        // Blank text here is spaces around a line break, which trims to nothing. The description
        // skips this step, because there a blank text would be a change that can be sent; its
        // untouched text is what leaves its button disabled.
        if (c.blank_is_idle)
            type(input, " \n ");
        press("ctrl-enter");
        EXPECT_TRUE(take_writes().empty()) << c.name << ": nothing to send";

        input = c.open(); // an empty edit's Save closes it
        input.read(t).focus(window->window());
        type(input, "Sent with Ctrl+Enter");
        press("ctrl-enter");
        const auto writes = take_writes();
        // Stops the test here on a wrong count, as the next line reads `writes[0]`.
        ASSERT_EQ(writes.size(), 1u) << c.name;
        EXPECT_EQ(nlohmann::json::parse(writes[0].body).value("body", ""), "Sent with Ctrl+Enter") << c.name;
    }
}

TEST_F(ComposerKeysTest, TabGoesFromTheComposerToItsButtonAndEnterPressesIt)
{
    show(false);
    take_writes();
    state().conversation().composer_input().read(t).focus(window->window());
    type(state().conversation().composer_input(), "Sent from the button");
    press("tab");
    ASSERT_EQ(focused(), "pr-overview-issue-comment-save");
    press("enter");
    const auto writes = take_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(writes[0].body).value("body", ""), "Sent from the button");
}

TEST_F(ComposerKeysTest, CtrlEnterSendsNothingMoreWhileASendIsUnderWay)
{
    show(false);
    take_writes();
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    state().conversation().composer_input().read(t).focus(window->window());
    type(state().conversation().composer_input(), "Once");
    // Frames and keys without settling, which would wait for the held send.
    window->window().draw();
    // The draw before it gives the composer's key handler the typed text to judge by: whether
    // Ctrl+Enter sends is settled when the column is drawn.
    window->window().dispatch_keystroke(gui::Keystroke::from("ctrl-enter"));
    ASSERT_TRUE(held.wait_until_requested());
    // Draws again with the send in flight, so the second Ctrl+Enter meets a composer drawn as
    // busy.
    window->window().draw();
    window->window().dispatch_keystroke(gui::Keystroke::from("ctrl-enter"));
    held.release();
    settle();
    EXPECT_EQ(take_writes().size(), 1u);
    // The composer is emptied only once the send has succeeded, so this also shows that the held
    // answer was handled.
    EXPECT_EQ(state().conversation().composer_input().read(t).value(), "");
}

} // namespace
} // namespace workspace::github_pr_details_page
