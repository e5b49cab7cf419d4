// Comment bodies, links and the guards of the review-comment flows, on a read-only editor
// of an in-memory diff (no page, no backend).

#include "editor/editor.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/render.h"
#include "git/buffer_diff.h"
#include "gui/test/test_app.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

// Serves both as the url in the bodies and as the preview's key, because a body line becomes a
// card only when its url equals that of a supplied preview.
constexpr std::string_view kUrl = "https://github.com/acme/widgets/blob/main/src/fetch.rs#L9-L12";

std::vector<ReviewCommentCodeReferencePreview> previews()
{
    ReviewCommentCodeReferencePreview preview;
    preview.url = std::string(kUrl);
    preview.lines = { "a", "b", "c", "d" };
    preview.start_line = 9;
    preview.end_line = 12;
    return { preview };
}

// Segments as "md:<text>" and "ref".
std::vector<std::string> describe(const std::vector<ReviewCommentBodySegment>& segments)
{
    std::vector<std::string> out;
    // A reference is reduced to "ref", so a comparison checks where the cuts fall and the exact
    // Markdown around them, not what a card holds.
    for (const auto& segment : segments)
        out.push_back(segment.markdown() ? "md:" + *segment.markdown() : "ref");
    return out;
}

TEST(ReviewCommentBodies, ReferencesStandingOnTheirOwnLineBecomeCards)
{
    auto list = previews();
    std::string url(kUrl);
    // The line break before a card goes with the cut, and so does the one after it:
    // "word\n\nURL\n\nother" gives "word\n" and "\nother", each keeping only its blank line. Once
    // a cut is made, CRLF becomes LF, and a url at the end leaves no empty segment behind it. A
    // url with words after it stays text, as does one that has no preview. An empty body still
    // yields one empty segment.
    struct Case {
        std::string body;
        std::vector<std::string> segments;
    } cases[] = {
        { url, { "ref" } },
        { "word\n\n" + url + "\n\nother", { "md:word\n", "ref", "md:\nother" } },
        { "<" + url + ">", { "ref" } },
        { "  [the fetcher](" + url + ")  \nafter", { "ref", "md:after" } },
        { url + " and more", { "md:" + url + " and more" } },
        { "https://github.com/acme/widgets/blob/main/x.rs#L1",
            { "md:https://github.com/acme/widgets/blob/main/x.rs#L1" } },
        { "one\r\ntwo\r\n" + url + "\r\n", { "md:one\ntwo", "ref" } },
        { "", { "md:" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(review_comment_body_segments(c.body, &list)), c.segments) << c.body;
    // Without previews the body is one segment, untouched.
    EXPECT_EQ(describe(review_comment_body_segments("a\r\n" + url, nullptr)),
        (std::vector<std::string> { "md:a\r\n" + url }));
}

TEST(ReviewCommentBodies, NextBodyToSend)
{
    // Only the typed text is trimmed before the comparison. "Same body\n" becomes "Same body",
    // equals the reference and sends nothing. Blank input sends nothing whatever the reference is,
    // so an edit cannot empty a comment.
    struct Case {
        std::string typed;
        std::string reference;
        std::optional<std::string> sent;
    } cases[] = {
        { "   \n ", "", std::nullopt },
        { "Same body\n", "Same body", std::nullopt },
        { "Same body!", "Same body", "Same body!" },
        // The comparison is with the stored body as it is: a trailing newline makes it differ.
        { "Will do.\n", "Will do.\n", "Will do." },
        { "  hi  ", "", "hi" },
    };
    for (const auto& c : cases) {
        auto sent = next_review_comment_body(c.typed, c.reference);
        // The result is turned into an optional string so that "nothing to send" stays distinct
        // from an empty body, which would otherwise look alike in a failure.
        EXPECT_EQ(sent ? std::optional<std::string>(sent->str()) : std::nullopt, c.sent) << c.typed;
    }
}

TEST(ReviewCommentBodies, PullRequestCommentLinks)
{
    // Spaces around the url, plain http, and a sub-page or query between the number and the
    // fragment are accepted, and "+12" reads as 12. The id must run to the end of the fragment, so
    // "r99x" is refused, and a sign without digits is no number. 99999999999999999999 is above the
    // 64-bit maximum of about 1.8 × 10^19 and must give no link instead of a wrapped number.
    struct Case {
        std::string url;
        std::optional<PullRequestCommentLink> link;
    } cases[] = {
        { "https://github.com/o/r/pull/12#discussion_r99", PullRequestCommentLink { 12, 99 } },
        { " http://github.com/o/r/pull/12/files?w=1#r99 ", PullRequestCommentLink { 12, 99 } },
        { "https://github.com/o/r/pull/+12#r7", PullRequestCommentLink { 12, 7 } },
        { "https://github.com/o/r/pull/12", std::nullopt },
        { "https://github.com/o/r/pull/12#issuecomment-5", std::nullopt },
        { "https://github.com/o/r/pull/12#r99x", std::nullopt },
        { "https://github.com/o/r/pull/+#r99", std::nullopt },
        { "https://example.com/o/r/pull/12#r99", std::nullopt },
        { "https://github.com/o/r/pull/99999999999999999999#r1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_pull_request_comment_link(c.url), c.link) << c.url;
}

std::string numbered(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// `line` is zero-based, and a `parent` makes the comment a reply. The body is built from the id,
// so tests can pass "Body 2" as the stored text of comment 2 when they open its edit box.
ReviewComment comment(uint64_t id, uint64_t line, std::optional<uint64_t> parent = {}, bool new_side = true)
{
    ReviewComment c;
    c.id = id;
    c.line = line;
    c.in_reply_to_id = parent;
    c.is_new_side = new_side;
    c.author_login = "jonas-k";
    c.body = "Body " + std::to_string(id);
    return c;
}

// An editor of a diff that changes line 3, with comments 1 ← 2 ← 3 on line 3 and 4 on line 6.
struct Flows {
    // The order of the members matters: the editor is made from the app and the window shows the
    // editor, so they are initialised in this order and destroyed in reverse.
    gui::test::TestApp t;
    gui::Entity<Editor> editor;
    gui::test::TestWindow window;
    std::vector<std::string> calls;

    Flows()
        : editor(make(t))
        , window(kit::test::open_kit_window(t, [e = editor](gui::Window&, gui::App&) { return gui::view(e); }))
    {
        update([&](Editor& e, gui::Window&) {
            // Comments 1 and 4 are left out, which gives the tests a comment that must refuse to
            // be edited.
            e.set_editable_review_comment_ids({ 2, 3 });
            // Comment 3 answers 2 and not the root, so its thread is found only by following the
            // parents: 3 → 2 → 1.
            e.set_review_comments({ comment(1, 2), comment(2, 2, 1), comment(3, 2, 2), comment(4, 5) });
            e.set_review_comment_create_handler(
                std::make_shared<const std::function<void(const ReviewCommentCreateRequest&, gui::Window&, gui::App&)>>(
                    [this](const ReviewCommentCreateRequest& r, gui::Window&, gui::App&) {
                        // The handler only records the call and reports nothing back, so the
                        // request stays pending until a test calls the matching finish operation.
                        // It captures `this`, so a Flows must stay where it was constructed.
                        calls.push_back("create " + r.body.str());
                    }));
            e.set_review_comment_edit_handler(
                std::make_shared<const std::function<void(uint64_t, const SharedText&, gui::Window&, gui::App&)>>(
                    [this](uint64_t id, const SharedText& body, gui::Window&, gui::App&) {
                        calls.push_back("edit " + std::to_string(id) + " " + body.str());
                    }));
        });
    }

    // Static because it runs in the constructor's initialiser list, before the rest of the object
    // exists.
    static gui::Entity<Editor> make(gui::test::TestApp& t)
    {
        std::string head = numbered(20), work = head;
        work.replace(work.find("line 3\n"), 7, "line three\n");
        projection::DiffSet diffs;
        diffs.combined = git::diff::compute_buffer_diff(git::diff::DiffKind::Combined, head, work);
        diffs.unstaged = git::diff::compute_buffer_diff(git::diff::DiffKind::Unstaged, head, work);
        // Comparing the head with itself gives a staged diff without changes: the whole change
        // counts as unstaged.
        diffs.staged = git::diff::compute_buffer_diff(git::diff::DiffKind::Staged, head, head);
        return Editor::new_snapshot(work, std::nullopt, diffs, t);
    }

    template<typename F> void update(F f)
    {
        editor.update(t.app(), [&](Editor& e, auto&) { f(e, window.window()); });
    }
    const ReviewCommentsState& state() { return editor.read(t).review_comments(); }
    void type(const std::optional<gui::Entity<kit::InputState>>& input, std::string text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. It keeps the next
        // line from dereferencing an input that was never created.
        ASSERT_TRUE(input);
        input->update(t.app(), [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
    }
    // Turns a zero-based document line into a display row. The two differ as soon as a removed
    // line or a review thread stands above, so tests must not use line numbers as rows. The line
    // has to be on display, since the result is dereferenced unchecked.
    uint64_t row_of(uint64_t line) { return *editor.read(t).display_row_for_line(line); }
};

TEST(ReviewCommentFlows, EditSavesOnlyAChangedBodyAndWaitsForThePage)
{
    Flows f;
    // Comment 1 is not in the editable set, so the call must leave the edit box closed.
    f.update([](Editor& e, gui::Window& w) { e.start_review_comment_edit(1, "Body 1", w); });
    EXPECT_FALSE(f.state().editing_id) << "not editable";

    // Unchanged (after trimming) or blank: the box closes without a request.
    for (std::string typed : { "Body 2\n", "   " }) {
        // The box is opened anew for each text, because the save in the previous round closed it.
        f.update([](Editor& e, gui::Window& w) { e.start_review_comment_edit(2, "Body 2", w); });
        f.type(f.state().edit_input, typed);
        f.update([](Editor& e, gui::Window& w) { e.save_review_comment_edit(2, w); });
        EXPECT_FALSE(f.state().editing_id);
    }
    EXPECT_TRUE(f.calls.empty());

    f.update([](Editor& e, gui::Window& w) { e.start_review_comment_edit(2, "Body 2", w); });
    f.type(f.state().edit_input, "Body two");
    f.update([](Editor& e, gui::Window& w) {
        // This save sets `saving_id`, which makes `busy()` true for the remaining calls. They run
        // in the same update, before any answer from the page can arrive.
        e.save_review_comment_edit(2, w);
        // While it is saved: Escape, another edit, a reply and a range are all refused.
        e.on_review_comment_edit_input_escape();
        e.start_review_comment_edit(3, "Body 3", w);
        e.start_review_comment_reply(3, w);
        e.start_review_comment_create_drag(0);
        e.save_review_comment_edit(2, w);
    });
    // Exactly one entry: the second save made while the first was pending must not send the body
    // again.
    EXPECT_EQ(f.calls, (std::vector<std::string> { "edit 2 Body two" }));
    EXPECT_EQ(f.state().editing_id, 2u);
    EXPECT_EQ(f.state().saving_id, 2u);
    EXPECT_FALSE(f.state().replying_to_id);
    EXPECT_FALSE(f.state().new_range);

    // A finish for another comment is ignored; the error keeps the box and its text.
    f.update([](Editor& e, gui::Window&) {
        e.finish_review_comment_edit_submission(3, SharedText("nope"));
        e.finish_review_comment_edit_submission(2, SharedText("Validation failed"));
    });
    EXPECT_FALSE(f.state().saving_id);
    ASSERT_TRUE(f.state().edit_error);
    EXPECT_EQ(f.state().edit_error->second.view(), "Validation failed");
    EXPECT_EQ(f.state().edit_input->read(f.t).value(), "Body two");

    // Leaving the editable set closes the box.
    f.update([](Editor& e, gui::Window&) { e.set_editable_review_comment_ids({ 3 }); });
    // The failed save had already cleared `saving_id`, so the box was open but idle. Losing the
    // right to edit closes it together with its error.
    EXPECT_FALSE(f.state().editing_id);
    EXPECT_FALSE(f.state().edit_error);
}

TEST(ReviewCommentFlows, ReplyOnlyFromTheLastCommentAndNeverBlank)
{
    Flows f;
    // The thread in list order is 1, 2, 3, so only 3 can be answered.
    f.update([](Editor& e, gui::Window& w) { e.start_review_comment_reply(2, w); });
    EXPECT_FALSE(f.state().replying_to_id) << "2 is not the last of its thread";
    f.update([](Editor& e, gui::Window& w) { e.start_review_comment_reply(3, w); });
    ASSERT_EQ(f.state().replying_to_id, 3u);
    f.update([](Editor& e, gui::Window& w) { e.save_review_comment_reply(w); });
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.state().replying_to_id, 3u) << "a blank reply keeps the box";

    f.type(f.state().reply_input, "Agreed");
    f.update([](Editor& e, gui::Window& w) {
        // The three calls follow the life of a failed request: the save marks the reply as
        // submitting, Escape is then ignored, and the finish reports the error. Had Escape closed
        // the box, there would be no error to read below.
        e.save_review_comment_reply(w);
        e.on_review_comment_reply_input_escape();
        // Replies have no finish operation of their own: they go out through the create handler,
        // hence "create Agreed", and come back through the create finish.
        e.finish_review_comment_create_submission(SharedText("Network down"));
    });
    EXPECT_EQ(f.calls, (std::vector<std::string> { "create Agreed" }));
    EXPECT_EQ(f.state().reply_error->view(), "Network down");
    EXPECT_EQ(f.state().reply_input->read(f.t).value(), "Agreed");

    // The answered comment leaving the list closes the box.
    f.update([](Editor& e, gui::Window&) {
        // Comment 3, the one being answered, is missing here although the rest of its thread
        // remains.
        e.set_review_comments({ comment(1, 2), comment(2, 2, 1), comment(4, 7) });
    });
    EXPECT_FALSE(f.state().replying_to_id);
    EXPECT_FALSE(f.state().reply_error);
}

TEST(ReviewCommentFlows, DragRangesAndCollapse)
{
    Flows f;
    uint64_t line3 = f.row_of(2), line4 = f.row_of(3), line6 = f.row_of(5);
    // A removed row: the "line 3" of the base, above the changed line.
    uint64_t removed = line3 - 1;
    // Guards the assumption that the removed row stands directly above its replacement. If the
    // layout changed, the cross-side case below would test something else.
    ASSERT_TRUE(std::holds_alternative<projection::RemovedLine>(*f.editor.read(f.t).display_line(removed)));
    struct Case {
        uint64_t from, to;
        ReviewCommentRange range;
    } cases[] = {
        { line6, line4, { .start_line = 3, .start_row = line4, .end_row = line6, .line = 5, .start_side = true } },
        { line4, line4, { .start_row = line4, .end_row = line4, .line = 3 } },
        // Across sides: only the lower end's line.
        { removed, line3, { .start_row = removed, .end_row = line3, .line = 2 } },
    };
    for (const auto& c : cases) {
        f.update([&](Editor& e, gui::Window& w) {
            e.start_review_comment_create_drag(c.from);
            e.update_review_comment_create_drag_from_display_line(true, c.to);
            e.finish_review_comment_create_drag(w);
        });
        ASSERT_TRUE(f.state().new_range);
        EXPECT_EQ(*f.state().new_range, c.range);
        // Clears the range so that the next case starts its drag with nothing open.
        f.update([](Editor& e, gui::Window&) { e.cancel_review_comment_create(); });
        EXPECT_FALSE(f.state().new_range);
    }

    // Idle: the "+" follows commentable rows and leaves review rows and the end.
    f.update([&](Editor& e, gui::Window&) { e.update_review_comment_create_drag_from_display_line(true, line4); });
    EXPECT_EQ(f.state().plus_row, line4);
    f.update([&](Editor& e, gui::Window&) { e.update_review_comment_create_drag_from_display_line(true, line3 + 1); });
    EXPECT_FALSE(f.state().plus_row) << "a review row";
    f.update([&](Editor& e, gui::Window&) { e.update_review_comment_create_drag_from_display_line(true, 10000); });
    EXPECT_FALSE(f.state().plus_row);

    // A collapsed thread stays collapsed, replies added to it included, and takes 2 rows.
    f.update([](Editor& e, gui::Window&) {
        e.toggle_review_comment_thread(1);
        // Comment 5 is new and answers 3. A thread counts as collapsed only while all its ids are
        // in `collapsed_ids`, so 5 has to be added to the set when the list arrives, or the thread
        // would spring open.
        e.set_review_comments({ comment(1, 2), comment(2, 2, 1), comment(3, 2, 2), comment(5, 2, 3), comment(4, 7) });
    });
    EXPECT_TRUE(f.state().thread_collapsed(1));
    EXPECT_TRUE(f.state().collapsed_ids.contains(5));
    uint64_t rows = 0;
    for (const auto& line : f.editor.read(f.t).projection()->lines)
        if (const auto* row = std::get_if<projection::ReviewCommentRow>(&line); row && row->comment_id == 1)
            ++rows;
    EXPECT_EQ(rows, 2u);
}

TEST(ReviewCommentFlows, LinksToCommentsOfThisPullRequestScrollToThem)
{
    Flows f;
    std::vector<std::string> passed;
    // A short view, so the thread lies below it.
    f.window.resize({ 800, 200 });
    f.window.draw();
    f.update([&](Editor& e, gui::Window&) {
        // A link is followed inside the editor only when its pull-request number equals this one
        // and its comment is in the list.
        e.set_review_comment_pr_number(12);
        e.set_review_comment_link_handler(std::make_shared<const gfm_markdown_viewer::LinkCallback>(
            [&](const std::string& url, gui::Window&, gui::App&) {
                passed.push_back(url);
                return true;
            }));
    });
    auto open = [&](const std::string& url) {
        return Editor::open_review_comment_link(f.editor.downgrade(), url, 20, f.window.window(), f.t.app());
    };
    // Comment 4 belongs to this pull request, so the editor handles the link itself and the page's
    // handler is not called.
    EXPECT_TRUE(open("https://github.com/o/r/pull/12#discussion_r4"));
    EXPECT_TRUE(passed.empty());
    // The clock moves on before the position is read, so that a scroll spread over time has
    // finished.
    f.t.advance_clock(std::chrono::milliseconds(400));
    const auto& lines = f.editor.read(f.t).projection()->lines;
    auto thread = std::ranges::find_if(lines, [](const DisplayLine& line) {
        const auto* row = std::get_if<projection::ReviewCommentRow>(&line);
        return row && row->comment_id == 4;
    });
    ASSERT_NE(thread, lines.end());
    auto thread_row = static_cast<uint64_t>(thread - lines.begin());
    // `scroll_top` counts rows, not pixels, so it compares directly with a row index. The two
    // checks allow the thread at most three rows below the top: for row 12, a top from 9 to 12
    // passes.
    float top = f.editor.read(f.t).scroll_top();
    EXPECT_LE(top, static_cast<float>(thread_row));
    EXPECT_GE(top + 3, static_cast<float>(thread_row)) << "the thread shows near the top";

    // Another pull request or an unknown comment: the page's handler gets the link as clicked.
    EXPECT_TRUE(open(" https://github.com/o/r/pull/13#r4"));
    EXPECT_TRUE(open("https://github.com/o/r/pull/12#r77"));
    EXPECT_EQ(passed,
        (std::vector<std::string> { " https://github.com/o/r/pull/13#r4", "https://github.com/o/r/pull/12#r77" }));
    f.update([](Editor& e, gui::Window&) { e.set_review_comment_link_handler(nullptr); });
    // With no handler installed, a link the editor cannot follow itself is reported as not
    // handled.
    EXPECT_FALSE(open("https://example.com/"));
}

TEST(ReviewCommentFlows, BodyCacheParsesAgainOnlyForAChangedBody)
{
    Flows f;
    f.update([](Editor& e, gui::Window&) {
        auto& entry = e.ensure_review_comment_markdown_cache_entry(1, "Body 1");
        // A copy, because `entry` refers into the cache and the later call with another body
        // replaces what it holds.
        auto document = entry.document;
        // A marker under an arbitrary key. It survives as long as the entry is reused and is gone
        // once the body changes, since heights measured for the old text no longer apply.
        entry.heights[7] = 42;
        auto& same = e.ensure_review_comment_markdown_cache_entry(1, "Body 1");
        EXPECT_EQ(same.document, document);
        EXPECT_TRUE(same.heights.contains(7));
        auto& changed = e.ensure_review_comment_markdown_cache_entry(1, "Body 2");
        EXPECT_NE(changed.document, document);
        EXPECT_TRUE(changed.heights.empty());
    });
    // A list without comment 1 drops its cache entry and render state.
    f.update([](Editor& e, gui::Window&) { e.set_review_comments({ comment(4, 7) }); });
    EXPECT_FALSE(f.state().markdown_cache.contains(1));
    EXPECT_FALSE(f.state().render_states.contains(1));
    EXPECT_TRUE(f.state().render_states.contains(4));
}

// Bodies cut around code cards are drawn from the parsed-document cache: a thread drawn in
// many frames is parsed once.
TEST(ReviewCommentFlows, BodiesWithCodeCardsAreParsedOnce)
{
    Flows f;
    f.update([](Editor& e, gui::Window&) {
        ReviewComment carded = comment(1, 2);
        carded.body = "Before the card of this thread:\n\n" + std::string(kUrl) + "\n\nafter the card.";
        e.set_review_comments({ carded, comment(4, 5) });
        e.set_review_comment_code_reference_previews({ { 1, previews() } });
    });
    // Without this an unchanged view could be reused from one frame to the next, and the parse
    // count would stay still without the drawing code having run.
    f.window.window().set_view_caching(false);
    f.window.draw();
    // Taken after the first draw, which may parse the parts and fill the cache. Only the four
    // frames that follow must add nothing.
    const std::uint64_t parses = gfm_markdown_viewer::markdown_parses_on_this_thread();
    for (int frame = 0; frame < 4; ++frame) {
        f.window.window().refresh();
        f.window.draw();
    }
    EXPECT_EQ(gfm_markdown_viewer::markdown_parses_on_this_thread(), parses);
    // Shows that the card really was drawn, so the steady count does not come from a body that was
    // never cut.
    const std::string shown = f.window.find("review-comment-code-reference-1-1")->text;
    EXPECT_FALSE(shown.empty());
}

// A body longer than a comment may be, or a part of one cut around a code card, is parsed
// on the background pool: its card shows the loading line meanwhile, and the thread's rows
// grow to the body once the parse lands.
TEST(ReviewCommentFlows, ALongBodyIsParsedOffTheUiThread)
{
    for (const bool carded : { false, true }) {
        SCOPED_TRACE(carded ? "with a code card" : "plain");
        Flows f;
        const std::string opening
            = carded ? "The opening words of a long carded comment." : "The opening words of a long review comment.";
        std::string body = opening;
        // The loop ends with the text at least one byte over the limit. In the carded case the
        // card is appended afterwards, so the part before it is over the limit by itself.
        while (body.size() <= gfm_markdown_viewer::kBackgroundParseBytes)
            body += "\n\nAnother paragraph of the long review comment.";
        if (carded)
            body += "\n\n" + std::string(kUrl) + "\n\nafter the card of the long comment.";
        // The counter belongs to this thread, so parses done on the pool do not show in it.
        const std::uint64_t parses = gfm_markdown_viewer::markdown_parses_on_this_thread();
        auto shows = [&](std::string_view text) {
            return std::ranges::any_of(f.window.window().records(),
                [&](const auto& record) { return record.text.find(text) != std::string::npos; });
        };
        auto thread_rows = [&] {
            return std::ranges::count_if(f.editor.read(f.t).projection()->lines, [](const auto& line) {
                const auto* row = std::get_if<projection::ReviewCommentRow>(&line);
                return row && row->comment_id == 1;
            });
        };
        f.window.window().set_view_caching(false);
        f.update([&](Editor& e, gui::Window&) {
            ReviewComment long_comment = comment(1, 2);
            long_comment.body = body;
            e.set_review_comments({ long_comment, comment(4, 5) });
            if (carded)
                e.set_review_comment_code_reference_previews({ { 1, previews() } });
        });
        // Nothing has waited for background work since the comments were set, so this frame has to
        // show the loading line.
        f.window.window().refresh();
        f.window.window().draw();
        EXPECT_TRUE(shows("Loading\xE2\x80\xA6"));
        const auto loading_rows = thread_rows();
        // Each round lets background work land and then draws. More than one is needed because a
        // finished parse causes the rows to be set again, which only a later frame shows.
        for (int frame = 0; frame < 3; ++frame) {
            f.t.run_until_parked();
            f.window.window().refresh();
            f.window.draw();
        }
        EXPECT_TRUE(shows(opening));
        // A margin of ten rows, so that a small change in the estimate cannot pass for the body
        // having arrived.
        EXPECT_GT(thread_rows(), loading_rows + 10);
        // Only the short part after the card is parsed here.
        EXPECT_EQ(gfm_markdown_viewer::markdown_parses_on_this_thread(), parses + (carded ? 1 : 0));
    }
}

// A diff that inserts two lines after base line 20 and changes base line 40, so that the
// unchanged lines fold above, between and below the two changes. Base line k (1-based)
// is document line k - 1 up to line 20 and k + 1 after it.
gui::Entity<Editor> two_change_editor(gui::test::TestApp& t, int lines)
{
    std::string base = numbered(lines), work = base;
    work.replace(work.find("line 40\n"), 8, "line forty\n");
    work.insert(work.find("line 21\n"), "added a\nadded b\n");
    projection::DiffSet diffs;
    diffs.combined = git::diff::compute_buffer_diff(git::diff::DiffKind::Combined, base, work);
    // Nothing is staged, so the unstaged diff equals the combined one and is cloned instead of
    // computed again.
    diffs.unstaged = diffs.combined.clone_with_kind(git::diff::DiffKind::Unstaged);
    return Editor::new_snapshot(work, std::nullopt, diffs, t);
}

TEST(ReviewCommentReveal, AThreadFoldedAwayOpensItsFoldAndComesIntoView)
{
    struct Case {
        const char* name;
        int lines;
        ReviewComment comment;
        std::optional<uint64_t> anchor; // the document line the thread then follows; none: not revealed
    };
    const Case cases[] = {
        { "above the first change", 60, comment(1, 4), 4 },
        { "between the changes", 60, comment(2, 30), 30 },
        { "between the changes, old side", 60, comment(3, 27, {}, false), 29 },
        { "below the last change", 60, comment(4, 55), 55 },
        { "on a shown line", 60, comment(5, 20), 20 },
        { "past the end of the text", 60, comment(6, 500), std::nullopt },
        // Rebuilt in the background: asked while the comments' build is still under way.
        { "a long text", 6000, comment(7, 3000), 3000 },
    };
    for (const Case& c : cases) {
        gui::test::TestApp t;
        auto editor = two_change_editor(t, c.lines);
        auto window = kit::test::open_kit_window(t, [e = editor](gui::Window&, gui::App&) { return gui::view(e); });
        t.run_until_parked();
        bool revealed = false;
        editor.update(t.app(), [&](Editor& e, auto&) {
            e.set_review_comments({ c.comment });
            // Called in the same update that sets the comments. The answer must be right at once,
            // even if the rows to scroll to are built later.
            revealed = e.reveal_review_comment(c.comment.id, 20);
        });
        t.run_until_parked();
        t.advance_clock(std::chrono::milliseconds(400));
        window.draw();
        EXPECT_EQ(revealed, c.anchor.has_value()) << c.name;
        if (!c.anchor)
            continue;
        const Editor& e = editor.read(t);
        const auto& lines = e.projection()->lines;
        auto header = std::ranges::find_if(lines, [&](const DisplayLine& line) {
            const auto* row = std::get_if<projection::ReviewCommentRow>(&line);
            return row && row->comment_id == c.comment.id && row->is_header;
        });
        // The thread must not be the first row either, because the row before the header is read
        // below to find the line the thread follows.
        ASSERT_NE(header, lines.begin()) << c.name << ": the thread is drawn";
        ASSERT_NE(header, lines.end()) << c.name << ": the thread is drawn";
        EXPECT_EQ(projection::shown_doc_line(*std::prev(header)), c.anchor) << c.name;
        const float row = static_cast<float>(header - lines.begin());
        const float visible = e.metrics().viewport_height / e.metrics().line_height;
        EXPECT_LE(e.scroll_top(), row) << c.name;
        EXPECT_LT(row, e.scroll_top() + visible) << c.name << ": in view";
        // More than eight document lines must still be hidden. Had the reveal opened every fold,
        // the visible lines would come up to the whole document.
        EXPECT_LT(e.projection()->visible_doc_lines.size(), e.document().len_lines() - 8)
            << c.name << ": only its fold opened";
    }
}

} // namespace
} // namespace editor
