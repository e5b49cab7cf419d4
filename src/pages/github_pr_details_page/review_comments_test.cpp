/*
 * Checks review comments at two levels: first the plain rules that place, label and filter them,
 * then the whole page driven against a scripted backend. The page tests follow one path: arrange
 * the backend's answers, open pull request 42, act through the page or its diff editor, let the
 * work settle, then compare what was sent with what the page record, the changes tab and the
 * editor now hold. Answers and held requests have to be set up before the action that triggers
 * them. Comments 9001, 9002 and 9003 recur as the listed ones, with 9002 belonging to the user,
 * and 9004 is the id looked for after a create.
 */
#include "pages/github_pr_details_page/review_comment_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

using Comment = api::GithubPullRequestReviewComment;
namespace world = test_support::world;

// Sets only what the placement rules read and leaves the other fields at their defaults. An
// omitted line, side or parent stays empty, which is how the cases below get replies that have no
// position of their own.
Comment comment(std::uint64_t id, std::optional<std::int64_t> line = std::nullopt,
    std::optional<std::string> side = std::nullopt, std::optional<std::uint64_t> reply_to = std::nullopt)
{
    Comment c;
    c.id = id;
    c.path = "src/fetch.rs";
    c.line = line;
    c.side = std::move(side);
    c.in_reply_to_id = reply_to;
    return c;
}

TEST(ReviewCommentRules, AnchorsAndLineLabels)
{
    auto range = comment(1, 12, "RIGHT");
    range.start_line = 10;
    // Start and end are the same line here, so the label has to collapse to "L7" rather than read
    // "L7-7".
    auto one_line_range = comment(2, 7, "LEFT");
    one_line_range.start_line = 7;
    auto outdated = comment(3);
    outdated.original_line = 40;
    auto start_only = comment(4);
    start_only.start_line = 12;
    start_only.start_side = "LEFT";
    const Comment root = comment(10, 20, "LEFT");
    const Comment bare_reply = comment(11, std::nullopt, std::nullopt, 10);
    const Comment reply_with_line = comment(12, 25, std::nullopt, 10);
    const Comment orphan_reply = comment(13, std::nullopt, std::nullopt, 999);
    // The map holds pointers, so the four comments have to outlive it and the copies of it in the
    // cases. Comment 13 names parent 999, which has no entry, and that leaves it without a place.
    ReviewCommentsById thread { { 10, &root }, { 11, &bare_reply }, { 12, &reply_with_line }, { 13, &orphan_reply } };

    // The anchor's three values are the zero-based line, whether it is on the new side, and the
    // one-based line. An empty anchor means the comment can't be placed; its label is then left
    // blank and not checked.
    struct Case {
        const char* name;
        Comment c;
        ReviewCommentsById by_id;
        std::optional<ReviewCommentDisplayAnchor> anchor;
        std::string label;
    };
    const Case cases[] = {
        { "range", range, {}, ReviewCommentDisplayAnchor { 11, true, 12 }, "L10-12" },
        { "range of one line, old side", one_line_range, {}, ReviewCommentDisplayAnchor { 6, false, 7 }, "L7" },
        { "outdated: original line", outdated, {}, ReviewCommentDisplayAnchor { 39, true, 40 }, "L40" },
        { "start line and start side only", start_only, {}, ReviewCommentDisplayAnchor { 11, false, 12 }, "L12" },
        { "lower-case side is the new side", comment(5, 3, "left"), {}, ReviewCommentDisplayAnchor { 2, true, 3 },
            "L3" },
        { "reply borrows line and side", bare_reply, thread, ReviewCommentDisplayAnchor { 19, false, 20 }, "L20" },
        { "reply keeps its line, borrows the side", reply_with_line, thread,
            ReviewCommentDisplayAnchor { 24, false, 25 }, "L25" },
        { "reply to a missing comment", orphan_reply, thread, std::nullopt, "" },
        { "line 0", comment(6, 0, "RIGHT"), {}, std::nullopt, "" },
        { "negative line", comment(7, -3), {}, std::nullopt, "" },
    };
    for (const Case& c : cases) {
        const auto anchor = resolve_review_comment_display_anchor(c.c, c.by_id);
        EXPECT_EQ(anchor, c.anchor) << c.name;
        if (anchor) {
            EXPECT_EQ(review_comment_line_label(c.c, *anchor), c.label) << c.name;
        }
    }

    // A chain of replies without lines is climbed 32 steps and no further.
    std::vector<Comment> chain { comment(100, 5, "RIGHT") };
    // The comment at index i has id 100 + i and is i steps below comment 100, the only one with a
    // line. Index 32 therefore sits exactly at the limit and index 33 one step past it.
    for (std::uint64_t id = 101; id <= 140; ++id)
        chain.push_back(comment(id, std::nullopt, std::nullopt, id - 1));
    // Filled only once the chain is complete: push_back may move the vector's elements, which
    // would leave earlier pointers dangling.
    ReviewCommentsById by_id;
    for (const auto& c : chain)
        by_id.emplace(c.id, &c);
    EXPECT_TRUE(resolve_review_comment_display_anchor(chain[32], by_id)) << "32 steps up";
    EXPECT_FALSE(resolve_review_comment_display_anchor(chain[33], by_id)) << "33 steps up";
    // A loop ends too.
    const Comment a = comment(200, std::nullopt, std::nullopt, 201);
    const Comment b = comment(201, std::nullopt, std::nullopt, 200);
    EXPECT_FALSE(resolve_review_comment_display_anchor(a, { { 200, &a }, { 201, &b } }));
}

TEST(ReviewCommentRules, RowsFilesAndEditableIds)
{
    std::vector<Comment> comments { comment(1, 3, "RIGHT"), comment(2, std::nullopt, std::nullopt, 1),
        comment(3, 0, "RIGHT"), comment(4, 8, "LEFT") };
    comments[0].user.login = "Mira-Dev";
    comments[3].user.login = "mira-dev";
    comments[3].path = "docs/retry.md";
    const auto rows = review_comment_rows(comments, "src/fetch.rs", std::chrono::system_clock::now());
    ASSERT_EQ(rows.size(), 2u) << "the unplaceable and other files' comments are left out";
    EXPECT_EQ(rows[1].id, 2u);
    EXPECT_EQ(rows[1].line, 2u) << "the reply sits with its thread";
    EXPECT_EQ(rows[1].line_label, git::SharedText("L3"));

    // Logins are matched without regard to case, so three spellings meet here. Neither path nor
    // position matters to ownership: 4 counts although it lies in another file. With no known user
    // the result is empty.
    EXPECT_EQ(editable_review_comment_ids(comments, std::string("MIRA-dev")), (std::vector<std::uint64_t> { 1, 4 }));
    EXPECT_TRUE(editable_review_comment_ids(comments, std::nullopt).empty());

    // Keyed by the current name only, so finding the file by its old name takes a look at the
    // entries themselves. The comparisons are between shared pointers, so the very same diff
    // object has to come back, not an equal copy.
    std::map<std::string, std::shared_ptr<const GithubPrFileDiff>> files;
    files["docs/retry.md"] = std::make_shared<GithubPrFileDiff>(
        GithubPrFileDiff { "docs/retry.md", "docs/backoff.md", GithubPrFileDiff::Status::Renamed });
    EXPECT_EQ(file_for_review_comment_path(files, "docs/retry.md"), files["docs/retry.md"]);
    EXPECT_EQ(file_for_review_comment_path(files, "docs/backoff.md"), files["docs/retry.md"]) << "the old name";
    EXPECT_FALSE(file_for_review_comment_path(files, "src/fetch.rs"));
}

// Adds shortcuts to the page fixture for acting on the diff editor and for reading comment ids
// from both the editor and the page, since a write has to show up correctly in each.
class ReviewCommentsTest : public PrPageTest {
protected:
    // Also called again inside loops, to bring a test back to src/fetch.rs with the changes tab
    // open before its next case.
    void show_changes()
    {
        show_pull_request({ .open_changes = true });
        select("src/fetch.rs");
    }
    // A path that isn't in the tree is accepted too; one test passes such a path to end up with no
    // file selected.
    void select(const std::string& path)
    {
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, path, cx); });
        settle();
    }
    // Refers to the live state of whichever diff editor the tab holds now. Tests call it again
    // after each step rather than keep the reference, because choosing a commit can bring in a new
    // editor.
    const editor::ReviewCommentsState& editor_state()
    {
        return state().changes_tab().diff_editor().read(t).review_comments();
    }
    template<typename F> void on_editor(F f)
    {
        state().changes_tab().diff_editor().update(t, [&](editor::Editor& e, auto&) { f(e, window->window()); });
    }
    // Only the comments given to the editor for the shown file. In the standard data that is 9001
    // and 9002, while page_ids() also has 9003.
    std::vector<std::uint64_t> editor_ids()
    {
        std::vector<std::uint64_t> ids;
        for (const auto& c : editor_state().comments)
            ids.push_back(c.id);
        return ids;
    }
    // The page record's full list in its stored order. Order matters to the callers, which check
    // that a failed delete returns to its old index.
    std::vector<std::uint64_t> page_ids()
    {
        std::vector<std::uint64_t> ids;
        for (const auto& c : state().record().review_comments)
            ids.push_back(c.id);
        return ids;
    }
    // Opens the editor's new-comment box on `line` of the new side and types `text`.
    void open_create_box(std::uint64_t line, std::string text)
    {
        // A failed ASSERT inside the lambda leaves only the lambda. The check on create_input
        // afterwards is what stops the helper before it would use an input that isn't there.
        on_editor([&](editor::Editor& e, gui::Window& w) {
            // Unchanged stretches are folded away: the first shown line from `line` on.
            std::optional<std::uint64_t> row;
            // Lines count from zero here and a folded line has no display row, so the search moves
            // down until one has. The box may therefore open below the line asked for.
            for (std::uint64_t l = line; !row && l < e.document().len_lines(); ++l)
                row = e.display_row_for_line(l);
            ASSERT_TRUE(row);
            // Pressing, moving and releasing on the same row makes a comment on a single line. The
            // finishing call needs the window and has to come last, as the input is expected to
            // exist right after it.
            e.start_review_comment_create_drag(*row);
            e.update_review_comment_create_drag_from_display_line(true, *row);
            e.finish_review_comment_create_drag(w);
        });
        ASSERT_TRUE(editor_state().create_input);
        editor_state().create_input->update(t, [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
    }
    // Waits for the answer as well. A test that holds the request has to call the editor's save
    // directly, as settling would wait on work that can't finish yet.
    void save_create_box()
    {
        on_editor([](editor::Editor& e, gui::Window& w) { e.save_review_comment_create(w); });
        settle();
    }
};

TEST_F(ReviewCommentsTest, TheFilesThreadsReachTheEditorOnlyWhileNoCommitIsChosen)
{
    show_changes();
    // The page's third comment, 9003, is absent because the editor gets only the comments of the
    // selected file.
    EXPECT_EQ(editor_ids(), (std::vector<std::uint64_t> { 9001, 9002 }));
    EXPECT_EQ(state().changes_tab().state().visible_review_comment_ids, (std::vector<std::uint64_t> { 9001, 9002 }));
    EXPECT_EQ(editor_state().editable_ids, (std::unordered_set<std::uint64_t> { 9002 })) << "the user's own reply";
    EXPECT_EQ(editor_state().pr_number, 42u);
    EXPECT_TRUE(editor_state().create_handler && editor_state().edit_handler && editor_state().delete_handler);
    EXPECT_EQ(text("github-pr-tree-comments-src/fetch.rs"), "2");

    // The file is selected again after each change of filter, so that the checks read the editor
    // for that file and an empty comment list can't be due to a missing selection.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kHeadSha), cx); });
    settle();
    select("src/fetch.rs");
    EXPECT_TRUE(editor_state().comments.empty());
    EXPECT_FALSE(editor_state().create_handler) << "a new editor gets no handlers while a commit is chosen";
    EXPECT_FALSE(editor_state().pr_number);
    EXPECT_TRUE(state().changes_tab().state().visible_review_comment_ids.empty());

    // Clearing the filter has to bring back both the comments and the handlers, which shows that
    // they were withheld, not lost.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::nullopt, cx); });
    settle();
    select("src/fetch.rs");
    EXPECT_EQ(editor_ids(), (std::vector<std::uint64_t> { 9001, 9002 }));
    EXPECT_TRUE(editor_state().create_handler);
}

TEST_F(ReviewCommentsTest, CreateRequestsAsSent)
{
    show_changes();
    // The expected body is compared whole, so an extra field fails as surely as a missing one.
    // That is how the single-line case proves that no start line or start side is sent.
    struct Case {
        const char* name;
        editor::ReviewCommentCreateRequest request;
        bool file_selected;
        std::string path;
        nlohmann::json body;
    };
    const Case cases[] = {
        { "one line, first line of the new file", { .body = "First", .line = 0, .is_new_side = true }, true,
            "/github/pr/42/comments",
            { { "body", "First" }, { "path", "src/fetch.rs" }, { "commitId", world::kHeadSha }, { "line", 1 },
                { "side", "RIGHT" } } },
        { "range over old lines 3 to 5",
            { .start_line = 2, .body = "Range", .line = 4, .is_new_side = false, .start_side = false }, true,
            "/github/pr/42/comments",
            { { "body", "Range" }, { "path", "src/fetch.rs" }, { "commitId", world::kHeadSha }, { "line", 5 },
                { "side", "LEFT" }, { "startLine", 3 }, { "startSide", "LEFT" } } },
        { "a reply needs no file", { .in_reply_to_id = 9001, .body = "Agreed", .line = 12 }, false,
            "/github/pr/42/comments/9001/replies", { { "body", "Agreed" } } },
    };
    for (const Case& c : cases) {
        if (!c.file_selected)
            select("no/such/file");
        // Cleared after the selection and just before the submit. The same path also serves the
        // list of comments, and an earlier read of it would break the count of one.
        backend().clear_requests();
        on_page(
            [&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().submit_review_comment_create(p, c.request, cx); });
        settle();
        const auto sent = backend().requests_to(c.path);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(nlohmann::json::parse(sent[0].body), c.body) << c.name;
        EXPECT_FALSE(state().changes_tab().state().review_comment_write_error) << c.name;
    }
    // Counted after all three sends, so a duplicate added by any of them would show.
    EXPECT_EQ(std::ranges::count(page_ids(), 9004u), 1) << "the new comment is added once";
}

TEST_F(ReviewCommentsTest, ASavedCommentLeavesTheRequestedReviewersWithoutTheUser)
{
    // Changed before the page opens, so that the first read of the details already names both
    // reviewers.
    answer_details([](nlohmann::json& details) {
        details["requested_reviewers"]
            = nlohmann::json::array({ { { "login", "MIRA-dev" } }, { { "login", "tess-w" } } });
    });
    show_changes();
    open_create_box(2, "  Looks good  ");
    save_create_box();
    // Copied before the recorded requests are cleared. It can include reads of the comment list,
    // which share this path, hence the filter on POST below.
    const auto posted = backend().requests_to("/github/pr/42/comments");
    EXPECT_FALSE(editor_state().create_submitting);
    EXPECT_FALSE(editor_state().new_range) << "the box closed";
    ASSERT_EQ(state().record().details->requested_reviewers.size(), 1u);
    EXPECT_EQ(state().record().details->requested_reviewers[0].login, "tess-w");
    backend().clear_requests();
    std::vector<test_support::RecordedRequest> sent;
    for (const auto& r : posted)
        if (r.method == "POST")
            sent.push_back(r);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body)["body"], "Looks good") << "trimmed";
    EXPECT_EQ(std::ranges::count(editor_ids(), 9004u), 1) << "shown in the diff";
}

TEST_F(ReviewCommentsTest, RefusalsReachTheEditorsBox)
{
    // The details went away behind the open box (a refresh that failed).
    show_changes();
    // The box is opened while the details are still present, because the refusal under test is
    // about losing them between opening and saving.
    backend().clear_requests();
    open_create_box(2, "refused");
    backend().respond("GET", "/github/pr/42", 500, R"({"error":"down"})");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_pull_request_details_for_current_context(cx); });
    settle();
    // The failed refresh has to have dropped the details; otherwise the save below would go out
    // normally and the test would prove nothing.
    ASSERT_FALSE(state().record().details);
    save_create_box();
    const std::string error = "No pull request selected";
    EXPECT_FALSE(editor_state().create_submitting);
    ASSERT_TRUE(editor_state().create_error);
    EXPECT_EQ(editor_state().create_error->view(), error);
    EXPECT_EQ(editor_state().create_input->read(t).value(), "refused") << "the text stays";
    // The same message has to reach two places: the open box, where the user can try again with
    // the text intact, and the tab's own error.
    EXPECT_EQ(state().changes_tab().state().review_comment_write_error, error);
    EXPECT_TRUE(std::ranges::none_of(
        backend().requests_to("/github/pr/42/comments"), [](const auto& r) { return r.method == "POST"; }));

    // Asked for while one commit or no file is shown (the editor offers no box then).
    struct Case {
        const char* name;
        void (*arrange)(GithubPrDetailsPage&, gui::Context<GithubPrDetailsPage>&);
        std::string error;
    };
    const Case cases[] = {
        { "no file", [](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().set_selected_file(p, nullptr, cx); },
            "No selected file" },
        { "a commit chosen",
            [](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kHeadSha), cx); },
            "Review comments are disabled for commit-level diffs" },
    };
    // The edit does nothing, so this puts the ordinary successful answer back. Without it the
    // failing details would hide the two refusals checked next.
    backend().respond("GET", "/github/pr/42", 200, edited_answer("/github/pr/42", [](nlohmann::json&) {}).body);
    for (const Case& c : cases) {
        show_changes();
        // Arranging and submitting share one callback, so nothing settles in between: the refusal
        // has to follow from the page's state at that very moment.
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            c.arrange(p, cx);
            p.changes_tab().submit_review_comment_create(p, { .body = "x", .line = 1 }, cx);
        });
        EXPECT_EQ(state().changes_tab().state().review_comment_write_error, c.error) << c.name;
    }
}

TEST_F(ReviewCommentsTest, DeleteAsksFirstAndAFailedOneComesBackAtItsPlace)
{
    show_changes();
    // Goes through the confirmation step, unlike the later cases, which submit the delete directly
    // to test only what happens after a yes.
    auto ask = [this](std::uint64_t id) {
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            p.changes_tab().confirm_review_comment_delete(p, id, window->window(), cx);
        });
        settle();
    };
    // Ownership is checked before the dialog appears, so asking about another user's comment opens
    // nothing at all.
    ask(9001);
    EXPECT_FALSE(dialog_open()) << "someone else's comment";
    ask(9002);
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Delete comment?");
    answer("alert-dialog-cancel");
    EXPECT_EQ(page_ids(), (std::vector<std::uint64_t> { 9001, 9002, 9003 })) << "cancelled";
    ask(9002);
    answer("alert-dialog-ok");
    EXPECT_EQ(page_ids(), (std::vector<std::uint64_t> { 9001, 9003 })) << "deleted";
    EXPECT_EQ(backend().requests_to("/github/pr/42/comments/9002").size(), 1u);
    EXPECT_FALSE(state().changes_tab().state().review_comment_write_error);

    // What a refresh of the review comments reads meanwhile (none: no refresh).
    using Edit = std::function<void(nlohmann::json & comments)>;
    struct Case {
        const char* name;
        Edit meanwhile;
        std::vector<std::uint64_t> after;
    };
    // The list starts as 9001, 9002, 9003, so the deleted comment came from index 1. If a refresh
    // left the list empty, index 1 no longer exists and the comment goes to the end. If the
    // refresh already brought it back, here at the front, the list must stay as the refresh left
    // it.
    const Case cases[] = {
        { "back at its index", nullptr, { 9001, 9002, 9003 } },
        { "at the end of a shorter list", [](nlohmann::json& comments) { comments = nlohmann::json::array(); },
            { 9002 } },
        { "not twice after a refresh brought it back",
            [](nlohmann::json& comments) {
                auto it = std::ranges::find_if(comments, [](const auto& c) { return c["id"] == 9002; });
                // Copied out first, because erasing invalidates the iterator and the element it
                // points to.
                auto moved = *it;
                comments.erase(it);
                comments.insert(comments.begin(), moved);
            },
            { 9002, 9001, 9003 } },
    };
    // Taken once and served again at the head of each case, since the case before may have left
    // the backend answering with a shorter or reordered list.
    const auto listed = edited_answer("/github/pr/42/comments", [](nlohmann::json&) {});
    for (const Case& c : cases) {
        backend().respond("GET", "/github/pr/42/comments", listed.status, listed.body);
        show_changes();
        // Held before the submit, so the page can be examined while the delete is still
        // unanswered. The comment has to vanish from page and editor at that point, ahead of any
        // reply.
        auto held = backend().hold("DELETE", "/github/pr/42/comments/9002");
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().submit_review_comment_delete(p, 9002, cx); });
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        EXPECT_EQ(page_ids(), (std::vector<std::uint64_t> { 9001, 9003 })) << c.name << ": gone at once";
        EXPECT_EQ(editor_ids(), (std::vector<std::uint64_t> { 9001 })) << c.name;
        if (c.meanwhile) {
            const auto relisted
                = edited_answer("/github/pr/42/comments", [&](nlohmann::json& body) { c.meanwhile(body["comments"]); });
            backend().respond("GET", "/github/pr/42/comments", relisted.status, relisted.body);
            // Read before the refresh starts; a change in it is the sign that the new list has
            // been taken in. Settling can't serve here, as the held delete would never finish.
            const std::uint64_t revision = state().record().timeline_revision;
            on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_review_comments_for_current_pull_request(cx); });
            // The delete stays held: only the UI thread's queue runs until the list is in.
            for (int i = 0; i < 10'000 && state().record().timeline_revision == revision; ++i) {
                draw_without_parking(*window);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The loop also ends after 10,000 rounds of at least a millisecond each, so this tells
            // an arrived list from a timeout.
            ASSERT_NE(state().record().timeline_revision, revision) << c.name << ": the refresh came in";
        }
        // The refusal is released only after the refresh is in, so putting the comment back has to
        // work on the current list, not on the one the delete began with.
        held.release({ .status = 403, .body = R"({"error":"forbidden"})" });
        settle();
        EXPECT_EQ(page_ids(), c.after) << c.name;
        EXPECT_FALSE(editor_state().deleting_id) << c.name;
        EXPECT_TRUE(state().changes_tab().state().review_comment_write_error) << c.name;
        // The hold on the comment has to be given up after a failure too, not just after a
        // success.
        EXPECT_FALSE(state().review_comment_writes().any_claimed()) << c.name;
    }
}

TEST_F(ReviewCommentsTest, WritesOutliveARefreshAndEachOther)
{
    show_changes();
    auto create = backend().hold("POST", "/github/pr/42/comments");
    auto edit = backend().hold("PATCH", "/github/pr/42/comments/9002");
    open_create_box(2, "New");
    // Saved without settling, because the held create would keep the work from ever finishing.
    on_editor([](editor::Editor& e, gui::Window& w) { e.save_review_comment_create(w); });
    ASSERT_TRUE(create.wait_until_requested());
    on_page(
        [](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().submit_review_comment_edit(p, 9002, "Edited", cx); });
    ASSERT_TRUE(edit.wait_until_requested());
    // The same comment edited from the Overview meanwhile is refused; a refresh runs
    // beside both writes.
    on_page([this](GithubPrDetailsPage& p, auto& cx) {
        p.conversation().start_edit(p, 9002, true, window->window(), cx);
        p.conversation().edit_input()->update(
            cx, [](kit::InputState& s, auto& icx) { s.set_value("Edited twice", icx); });
        p.conversation().submit_edit(p, cx);
        p.refresh_current_page(cx);
    });
    EXPECT_EQ(state().conversation().edit_error(), "This comment is still being saved");
    // The refresh must not reset a box whose save is still under way, or the create's outcome
    // would have nothing to close.
    EXPECT_TRUE(editor_state().create_submitting);
    create.release();
    edit.release();
    settle();
    EXPECT_FALSE(editor_state().create_submitting) << "the create's outcome reached the editor";
    EXPECT_FALSE(editor_state().new_range) << "and closed its box";
    EXPECT_EQ(backend().requests_to("/github/pr/42/comments/9002").size(), 1u);
    EXPECT_EQ(std::ranges::count_if(
                  backend().requests_to("/github/pr/42/comments"), [](const auto& r) { return r.method == "POST"; }),
        1);
    // Both views of the bookkeeping have to be empty: no write still counted as running, and no
    // comment still marked as taken.
    EXPECT_EQ(state().review_comment_writes().in_flight(), 0u);
    EXPECT_FALSE(state().review_comment_writes().any_claimed());
    EXPECT_FALSE(state().changes_tab().state().review_comment_write_error);
}

TEST_F(ReviewCommentsTest, ALinkToACommentRevealsItOnceItsFileAndCommentsAreIn)
{
    // The link alone has to be enough: no file is selected by the test, so the page must find the
    // comment's file, select it and then clear the waiting link.
    show_pull_request({ .review_comment_id = 9002 });
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs");
    EXPECT_FALSE(state().changes_tab().state().pending_review_comment_link);
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 9002u);

    // Starts out true so that the first expected false can only come from the call. Before the
    // final call it is false for the same reason.
    bool handled = true;
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.changes_tab().handle_review_comment_link_target(p, 41, 9001, cx);
    });
    EXPECT_FALSE(handled) << "another pull request";
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.changes_tab().handle_review_comment_link_target(p, 42, 777, cx);
    });
    EXPECT_FALSE(handled) << "no such comment once everything is in";
    // An id that isn't in the loaded comments is given up rather than kept waiting, so it can't
    // take over the selection later.
    EXPECT_FALSE(state().changes_tab().state().pending_review_comment_link);
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.changes_tab().handle_review_comment_link_target(p, 42, 9001, cx);
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 9001u);
}

nlohmann::json review_comment_json(std::uint64_t id, std::string body)
{
    return { { "id", id }, { "diff_hunk", "@@ -1,3 +1,9 @@" }, { "path", "src/fetch.rs" },
        { "commit_id", world::kHeadSha }, { "original_commit_id", world::kHeadSha }, { "line", 13 },
        { "side", "RIGHT" }, { "user", { { "login", "tess-w" } } }, { "body", std::move(body) },
        { "created_at", "2025-03-04T16:02:30Z" }, { "updated_at", "2025-03-04T16:02:30Z" } };
}

TEST_F(ReviewCommentsTest, OneFetchPerCodeLinkAcrossDescriptionAndComments)
{
    const std::string head(world::kHeadSha);
    // Asks for 200 lines, more than the file has, to force clipping. The link occurs in two review
    // comments and one conversation comment, yet only one read may result.
    const std::string readme = "https://github.com/acme/widgets/blob/" + head + "/README.md#L1-L200";
    const std::string missing = "https://github.com/acme/widgets/blob/" + head + "/no/such.rs#L3";
    const nlohmann::json comments = { { "comments",
        { review_comment_json(1, "See " + readme + " and " + missing), review_comment_json(2, readme) } } };
    backend().respond("GET", "/github/pr/42/comments", 200, comments.dump());
    const nlohmann::json conversation = { { "comments",
        { { { "id", 5 }, { "body", readme }, { "created_at", "2025-03-04T16:00:00Z" },
            { "updated_at", "2025-03-04T16:00:00Z" }, { "user", { { "login", "tess-w" } } } } } } };
    backend().respond("GET", "/github/pr/42/issue-comments", 200, conversation.dump());
    show_changes();
    // Looks for the text anywhere in the query. Searching for the bare name "such.rs" keeps the
    // count independent of how the query writes the slash before it.
    auto reads_of = [&](std::string_view path) {
        return std::ranges::count_if(backend().requests_to("/github/file"),
            [&](const auto& r) { return r.query.find(std::string(path)) != std::string::npos; });
    };
    EXPECT_EQ(reads_of("README.md"), 1);
    EXPECT_EQ(reads_of("such.rs"), 1);
    // The lookup has two levels: a null pointer means the link was never resolved, while a pointer
    // to an empty preview means the fetch was tried and failed. Keeping the second state is what
    // spares a failed link from being fetched again.
    const auto* found = state().code_links().find(readme);
    ASSERT_TRUE(found);
    const auto& preview = *found;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->end_line, preview->start_line + preview->lines.size() - 1) << "clipped to the file's end";
    EXPECT_LT(preview->end_line, 200u);
    const auto* failed = state().code_links().find(missing);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed) << "a failure is kept as no preview";
    // Comment 1's card reaches the editor; the missing one adds nothing.
    ASSERT_TRUE(editor_state().code_reference_previews.contains(1));
    EXPECT_EQ(editor_state().code_reference_previews.at(1).size(), 1u);

    // Reloads the page with the links already resolved. Both counts have to stay at one, for the
    // failed link as well as for the found one.
    GithubPrDetailsPageHandle::refresh(t);
    settle();
    EXPECT_EQ(reads_of("README.md"), 1) << "not fetched again while the pull request is shown";
    EXPECT_EQ(reads_of("such.rs"), 1);
}

TEST_F(ReviewCommentsTest, CodeCardsStayThroughEveryNewDiff)
{
    const std::string readme
        = "https://github.com/acme/widgets/blob/" + std::string(world::kHeadSha) + "/README.md#L1-L3";
    const nlohmann::json comments = { { "comments", { review_comment_json(1, "See\n" + readme) } } };
    backend().respond("GET", "/github/pr/42/comments", 200, comments.dump());
    show_changes();
    // Needs both halves: the preview known to the editor and the card found in the window. The
    // first alone would miss a card that was lost when the diff was laid out again.
    auto card_shown = [&] {
        return editor_state().code_reference_previews.contains(1)
            && window->find("review-comment-code-reference-1-1").has_value(); // after the text "See"
    };
    ASSERT_TRUE(card_shown()) << "loaded";
    // Toggling twice returns to the starting setting, and the card is checked after each change
    // because either one could drop it.
    for (const char* step : { "whitespace hidden", "whitespace shown" }) {
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_hide_whitespace(p, cx); });
        settle();
        EXPECT_TRUE(card_shown()) << step;
    }
    // The file's texts arrive after its card is in: a refresh reads them again.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_current_page(cx); });
    settle();
    EXPECT_TRUE(card_shown()) << "texts after the card";
}

// The thread's header row in the diff editor, if it is drawn.
std::optional<std::uint64_t> thread_row(const editor::Editor& e, std::uint64_t id)
{
    if (!e.projection())
        return std::nullopt;
    const auto& lines = e.projection()->lines;
    for (std::uint64_t row = 0; row < lines.size(); ++row)
        if (const auto* review = std::get_if<editor::projection::ReviewCommentRow>(&lines[row]);
            review && review->comment_id == id && review->is_header)
            return row;
    return std::nullopt;
}

TEST_F(ReviewCommentsTest, StepsLandOnFoldedThreadsAndAFileTheUserChoosesStaysChosen)
{
    // src/fetch.rs: 1 on a line folded away above the change, 2 on the change, 3 past the
    // file's end (no line shows it, none ever will).
    auto folded = review_comment_json(1, "On a folded line");
    folded["line"] = 2;
    auto past_end = review_comment_json(3, "Past the end");
    past_end["line"] = 999;
    const nlohmann::json comments = { { "comments", { folded, review_comment_json(2, "On the change"), past_end } } };
    backend().respond("GET", "/github/pr/42/comments", 200, comments.dump());
    show_changes();
    // Comment 3 counts as visible in the file although no line can show it, so stepping will reach
    // it.
    ASSERT_EQ(state().changes_tab().state().visible_review_comment_ids, (std::vector<std::uint64_t> { 1, 2, 3 }));
    // Checked before stepping, or a thread that was drawn all along would make the later check on
    // the opened fold meaningless.
    ASSERT_FALSE(thread_row(state().changes_tab().diff_editor().read(t), 1)) << "folded away at first";

    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().jump_to_review_comment_thread(p, true, cx); });
    settle();
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 1u);
    EXPECT_FALSE(state().changes_tab().state().pending_review_comment_link) << "the step landed";
    EXPECT_TRUE(thread_row(state().changes_tab().diff_editor().read(t), 1)) << "its fold opened";

    // Onto the thread no line shows: it waits, until the user chooses a file, whichever way.
    struct Way {
        // The checks come straight after the choice, so each way has to return with the page
        // settled.
        const char* name;
        std::function<void()> choose;
    };
    const Way ways[] = {
        { "a click in the tree", [&] { click("github-pr-tree-row-src/retry.rs"); } },
        { "the keys in the tree",
            [&] {
                // Relies on the click on src/fetch.rs just before: the key moves on from that row,
                // and src/retry.rs is the next one.
                window->simulate_keystrokes("down");
                settle();
            } },
        { "the file search",
            [&] {
                on_page([&](GithubPrDetailsPage& p, auto& cx) {
                    p.changes_tab().select_file_from_palette(p, "src/retry.rs", window->window(), cx);
                });
                settle();
            } },
    };
    for (const Way& way : ways) {
        // Besides selecting the file, this has to clear the active thread left from earlier steps,
        // because the loop below counts from none.
        click("github-pr-tree-row-src/fetch.rs");
        ASSERT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs") << way.name;
        // From no thread, three steps: 1, 2, then 3.
        for (int step = 0; step < 3; ++step) {
            on_page(
                [](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().jump_to_review_comment_thread(p, true, cx); });
            settle();
        }
        // The thread can't be shown, so its id stays behind as a waiting link. This is the state
        // in which a user's own choice of file could be overridden.
        ASSERT_EQ(state().changes_tab().state().pending_review_comment_link, 3u) << way.name;
        way.choose();
        EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/retry.rs") << way.name;
        EXPECT_FALSE(state().changes_tab().state().pending_review_comment_link) << way.name;
        // Later syncs leave the choice alone.
        GithubPrDetailsPageHandle::refresh(t);
        settle();
        EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/retry.rs") << way.name << ", after a refresh";
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
