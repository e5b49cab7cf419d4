// Review comments in the editor against the fake backend: a small stand-in for the
// pull-request page converts the backend's comments, installs the handlers, runs each
// request after the handler returned and reports through the finish operations.

#include "editor/editor_element.h"
#include "editor/editor_test_support.h"
#include "kit/assets.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/kit/picture_fetcher.h"
#include "ui/app_assets.h"
#include "workspace/api/api_client.h"

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

namespace editor {
namespace {

using namespace std::chrono_literals;
using workspace::api::ApiClient;
using workspace::api::GithubPullRequestReviewComment;

constexpr std::string_view kPath = "src/retry.rs";

// HEAD: a header, Backoff::delay returning 100, then filler. The working text adds a
// struct after line 3 and changes the 100 (base line 7) to 250 (line 13).
std::string base_text()
{
    std::string text = "/// Exponential backoff between attempts.\n#[derive(Debug, Clone)]\npub struct Backoff;\n\n"
                       "impl Backoff {\n    pub fn delay(&self) -> u32 {\n        100\n    }\n}\n";
    for (int i = 10; i <= 40; ++i)
        text += fmt::format("// filler {}\n", i);
    return text;
}

std::string work_text()
{
    std::string text = base_text();
    text.replace(text.find("        100"), 11, "        250");
    text.insert(text.find("\n\nimpl") + 1,
        "\n/// Caps the number of retries shared by all requests.\n#[derive(Debug, Clone)]\npub struct RetryBudget {\n"
        "    pub tokens: u32,\n}\n");
    return text;
}

// 9001 on new-side lines 6-8 with a reply 9002 by the signed-in user, 9003 on the removed
// "100" (old side), 9006 outdated (no current line; its original line is folded away).
constexpr std::string_view kComments = R"json({"comments": [
  {"id": 9001, "path": "src/retry.rs", "commit_id": "c1", "original_commit_id": "c1", "diff_hunk": "",
   "in_reply_to_id": null, "user": {"login": "jonas-k"}, "body": "Document what happens at zero tokens.",
   "created_at": "2 days ago", "updated_at": "", "start_line": 6, "start_side": "RIGHT", "line": 8, "side": "RIGHT"},
  {"id": 9002, "path": "src/retry.rs", "commit_id": "c1", "original_commit_id": "c1", "diff_hunk": "",
   "in_reply_to_id": 9001, "user": {"login": "mira-dev"}, "body": "Will do.\n",
   "created_at": "1 day ago", "updated_at": "", "line": 8, "side": "RIGHT"},
  {"id": 9003, "path": "src/retry.rs", "commit_id": "c1", "original_commit_id": "c1", "diff_hunk": "",
   "in_reply_to_id": null, "user": {"login": "jonas-k", "avatar_url": "https://avatars.example.com/jonas-k"},
   "body": "Why 100?",
   "created_at": "3 days ago", "updated_at": "", "line": 7, "side": "LEFT"},
  {"id": 9006, "path": "src/retry.rs", "commit_id": "c0", "original_commit_id": "c0", "diff_hunk": "",
   "in_reply_to_id": null, "user": {"login": "tess-w"}, "body": "Outdated remark.",
   "created_at": "5 days ago", "updated_at": "", "line": null, "original_line": 30, "side": "RIGHT"}]})json";

ReviewComment to_editor_comment(const GithubPullRequestReviewComment& record)
{
    ReviewComment comment;
    comment.id = record.id;
    comment.in_reply_to_id = record.in_reply_to_id;
    comment.author_login = record.user.login;
    if (record.user.avatar_url)
        comment.author_avatar_url = *record.user.avatar_url;
    comment.body = record.body;
    comment.created_label = record.created_at;
    int64_t line = record.line.value_or(record.original_line.value_or(1));
    comment.line = static_cast<uint64_t>(std::max<int64_t>(line, 1) - 1);
    comment.is_new_side = record.side != "LEFT";
    if (record.line)
        comment.line_label = record.start_line ? fmt::format("L{}-L{}", *record.start_line, *record.line)
                                               : fmt::format("L{}", *record.line);
    return comment;
}

// What the pull-request page does with the editor's handlers.
struct ReviewPage {
    gui::test::TestApp& t;
    gui::Entity<Editor> editor;
    ApiClient client;
    std::vector<GithubPullRequestReviewComment> records;

    // The user's own comments are editable; the ids go first, then the list.
    void hand_over()
    {
        std::vector<ReviewComment> comments;
        std::vector<uint64_t> editable;
        for (const auto& record : records)
            if (record.path == kPath) {
                comments.push_back(to_editor_comment(record));
                if (record.user.login == test_support::world::kLogin)
                    editable.push_back(record.id);
            }
        editor.update(t.app(), [&](Editor& e, auto&) {
            e.set_editable_review_comment_ids(editable);
            e.set_review_comments(std::move(comments));
        });
    }

    void load()
    {
        auto fetched = client.fetch_pull_request_review_comments("acme", "widgets", 42);
        ASSERT_TRUE(fetched) << fetched.error().to_string();
        records = *fetched;
        editor.update(t.app(), [&](Editor& e, auto&) { e.set_review_comment_pr_number(42); });
        hand_over();
    }

    void install()
    {
        auto create = [this](const ReviewCommentCreateRequest& request, gui::Window&, gui::App& app) {
            app.defer([this, request](gui::App&) {
                auto result = request.in_reply_to_id
                    ? client.reply_pull_request_review_comment(
                        "acme", "widgets", 42, *request.in_reply_to_id, request.body.str())
                    : client.create_pull_request_review_comment("acme", "widgets", 42,
                        { .body = request.body.str(),
                            .path = std::string(kPath),
                            .commit_id = "c1",
                            .line = request.line + 1,
                            .side = request.is_new_side ? "RIGHT" : "LEFT",
                            .start_line
                            = request.start_line ? std::optional<uint64_t>(*request.start_line + 1) : std::nullopt,
                            .start_side = request.start_side
                                ? std::optional<std::string>(*request.start_side ? "RIGHT" : "LEFT")
                                : std::nullopt });
                std::optional<SharedText> error;
                if (result) {
                    records.push_back(*result);
                    // The fake world files replies under its own file; the page keeps
                    // them with their thread.
                    records.back().path = std::string(kPath);
                    hand_over();
                } else {
                    error = SharedText(result.error().to_string());
                }
                editor.update(t.app(), [&](Editor& e, auto&) { e.finish_review_comment_create_submission(error); });
            });
        };
        auto edit = [this](uint64_t id, const SharedText& body, gui::Window&, gui::App& app) {
            app.defer([this, id, body](gui::App&) {
                auto result = client.update_pull_request_review_comment("acme", "widgets", 42, id, body.str());
                std::optional<SharedText> error;
                if (result) {
                    for (auto& record : records)
                        if (record.id == id)
                            record.body = body.str();
                    hand_over();
                } else {
                    error = SharedText(result.error().to_string());
                }
                editor.update(t.app(), [&](Editor& e, auto&) { e.finish_review_comment_edit_submission(id, error); });
            });
        };
        // The page takes the comment out of the list while the request runs and puts it
        // back when the request fails.
        auto remove = [this](uint64_t id, gui::Window&, gui::App& app) {
            app.defer([this, id](gui::App&) {
                editor.update(t.app(), [&](Editor& e, auto&) { e.start_review_comment_delete_submission(id); });
                auto kept = records;
                std::erase_if(records, [&](const auto& record) { return record.id == id; });
                hand_over();
                auto result = client.delete_pull_request_review_comment("acme", "widgets", 42, id);
                if (!result) {
                    records = kept;
                    hand_over();
                }
                editor.update(t.app(), [&](Editor& e, auto&) { e.finish_review_comment_delete_submission(id); });
            });
        };
        editor.update(t.app(), [&](Editor& e, auto&) {
            e.set_review_comment_create_handler(
                std::make_shared<const std::function<void(const ReviewCommentCreateRequest&, gui::Window&, gui::App&)>>(
                    create));
            e.set_review_comment_edit_handler(
                std::make_shared<const std::function<void(uint64_t, const SharedText&, gui::Window&, gui::App&)>>(
                    edit));
            e.set_review_comment_delete_handler(
                std::make_shared<const std::function<void(uint64_t, gui::Window&, gui::App&)>>(remove));
        });
    }
};

struct Fixture {
    gui::test::TestApp t;
    test_support::FakeBackend backend;
    git_test::ScratchRepo repo;
    gui::Entity<Editor> editor;
    gui::test::TestWindow window;
    std::optional<ReviewPage> page;

    static gui::Entity<Editor> open(gui::test::TestApp& t, const git_test::ScratchRepo& repo)
    {
        repo.write(kPath, base_text());
        repo.commit_all("base");
        repo.write(kPath, work_text());
        return Editor::new_with_paths(repo.path(), repo.file_path(kPath), t);
    }

    explicit Fixture(DiffViewMode mode)
        : editor(open(t, repo))
        , window(kit::test::open_kit_window(
              t, [e = editor](gui::Window&, gui::App&) { return gui::view(e); }, { 1100, 700 }))
    {
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        // Before any Markdown installs the real fetcher: pictures never leave the machine.
        auto pictures = std::make_shared<kit::test::PictureFetcher>();
        pictures->pictures["https://avatars.example.com/jonas-k"] = kit::test::square_picture(20, "#8a5cf5");
        gui::install_remote_image_fetcher(t, pictures);
        backend.respond("GET", "/github/pr/42/comments", 200, std::string(kComments));
        auto client = ApiClient::with_base_url(backend.base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        t.run_until_parked();
        t.advance_clock(300ms);
        editor.update(t.app(), [&](Editor& e, auto&) { e.set_diff_view_mode(mode); });
        page.emplace(ReviewPage { t, editor, std::move(client), {} });
        page->load();
        page->install();
        settle();
    }

    void settle()
    {
        t.run_until_parked();
        t.advance_clock(400ms);
        window.draw();
    }

    const ReviewCommentsState& state() { return editor.read(t).review_comments(); }
    const Projection& rows() { return *editor.read(t).projection(); }

    // The first review row of a comment's thread and the row it follows.
    std::optional<uint64_t> header_row(uint64_t id)
    {
        const auto& lines = rows().lines;
        for (uint64_t row = 0; row < lines.size(); ++row)
            if (const auto* review = std::get_if<projection::ReviewCommentRow>(&lines[row]);
                review && review->comment_id == id && review->is_header)
                return row;
        return std::nullopt;
    }

    template<typename F> void with_window(F f)
    {
        editor.update(t.app(), [&](Editor& e, auto&) { f(e, window.window()); });
    }

    void type_into(const std::optional<gui::Entity<kit::InputState>>& input, std::string text)
    {
        ASSERT_TRUE(input);
        input->update(t.app(), [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
    }

    size_t requests(std::string_view method, std::string_view path)
    {
        size_t count = 0;
        for (const auto& request : backend.requests())
            count += request.method == method && request.path == path;
        return count;
    }
};

TEST(EditorReview, ThreadsOnBothSidesOfASplitDiffFollowTheirLines)
{
    Fixture f(DiffViewMode::Split);
    ASSERT_EQ(f.state().comments.size(), 4u);
    EXPECT_EQ(f.state().threads.at(9001), (std::vector<uint64_t> { 9001, 9002 }));

    auto right = f.header_row(9001);
    auto left = f.header_row(9003);
    ASSERT_TRUE(right && left);
    // 9001 sits after new-side line 8 (an added row), 9003 after the pair whose old side is
    // the removed "100".
    EXPECT_EQ(projection::shown_doc_line(f.rows().lines[*right - 1]), 7u);
    const auto* pair = std::get_if<projection::SplitPair>(&f.rows().lines[*left - 1]);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->old_line, 6u);
    EXPECT_EQ(std::get<projection::ReviewCommentRow>(f.rows().lines[*left]).change_marker, 1);

    // Each card is drawn in its side's pane only.
    ASSERT_TRUE(f.window.find("review-comment-toggle-9001"));
    ASSERT_TRUE(f.window.find("review-comment-toggle-9003"));
    auto left_pane = f.window.find("editor-content-left")->bounds;
    EXPECT_TRUE(left_pane.contains(f.window.find("review-comment-toggle-9003")->bounds.center()));
    EXPECT_FALSE(left_pane.contains(f.window.find("review-comment-toggle-9001")->bounds.center()));
    // Reply only on the last comment of a thread; Edit only on the user's own comment.
    EXPECT_FALSE(f.window.find("review-comment-reply-9001"));
    EXPECT_TRUE(f.window.find("review-comment-reply-9002"));
    EXPECT_TRUE(f.window.find("review-comment-edit-9002"));
    EXPECT_FALSE(f.window.find("review-comment-edit-9001"));
    // Authors with a picture show it; the others keep their initials.
    EXPECT_EQ(f.window.find("review-comment-avatar-9003")->text, "");
    EXPECT_EQ(f.window.find("review-comment-avatar-9002")->text, "M");

    // The outdated comment's line is folded away: no thread until its lines show.
    EXPECT_FALSE(f.header_row(9006));
    f.with_window([](Editor& e, gui::Window&) { EXPECT_FALSE(e.scroll_to_review_comment(9006, 20)); });
    for (const auto& expander : gap_expanders(f.rows()))
        if (expander.direction == GapExpander::Direction::Down && expander.hidden.first <= 29
            && 29 < expander.hidden.second)
            f.with_window([&](Editor& e, gui::Window&) { e.expand_gap_down(expander.hidden, 40); });
    f.settle();
    ASSERT_TRUE(f.header_row(9006));
    EXPECT_EQ(projection::shown_doc_line(f.rows().lines[*f.header_row(9006) - 1]), 29u);

    // Deleting the first line puts a removed row above: the rows move down with the line
    // they follow.
    f.editor.update(f.t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
        e.set_selection({ 0, 42 }, cx);
        e.replace_text_in_range(std::nullopt, "", cx);
    });
    f.settle();
    ASSERT_EQ(test::editor_text(f.t, f.editor).substr(0, 7), "#[deriv");
    auto moved = f.header_row(9001);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, *right + 1);
    EXPECT_EQ(projection::shown_doc_line(f.rows().lines[*moved - 1]), 7u);
}

// Switching Inline to Split with threads on screen: in the very frame the mode changes,
// each card fits its pane, its buttons inside the pane's right edge.
TEST(EditorReview, ThreadCardsFitTheirPaneInTheFrameTheModeChanges)
{
    Fixture f(DiffViewMode::Inline);
    ASSERT_TRUE(f.window.find("review-comment-toggle-9001"));
    f.editor.update(f.t.app(), [](Editor& e, gui::Context<Editor>& cx) {
        e.set_diff_view_mode(DiffViewMode::Split);
        cx.notify();
    });
    f.window.draw();
    struct Case {
        const char* toggle;
        const char* pane;
    };
    for (const Case& c : { Case { "review-comment-toggle-9001", "editor-content" },
             Case { "review-comment-toggle-9003", "editor-content-left" } }) {
        ASSERT_TRUE(f.window.find(c.toggle)) << c.toggle;
        auto pane = f.window.find(c.pane)->bounds;
        auto toggle = f.window.find(c.toggle)->bounds;
        EXPECT_LT(pane.size.width, 600) << c.pane;
        EXPECT_GE(toggle.origin.x, pane.origin.x) << c.toggle;
        EXPECT_LE(toggle.right(), pane.right()) << c.toggle;
    }
}

// A long comment on a card narrowed to a split pane or a narrow window: the rows its
// thread takes hold the whole card, so no line of the body is cut off at its bottom.
TEST(EditorReview, ALongCommentIsNeverCutOffInANarrowPane)
{
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += "The retry budget is shared by every request of the client. ";
    std::string comments(kComments);
    comments.replace(comments.find("Why 100?"), 8, words);
    for (auto mode : { DiffViewMode::Inline, DiffViewMode::Split }) {
        Fixture f(mode);
        f.backend.respond("GET", "/github/pr/42/comments", 200, comments);
        f.page->load();
        f.settle();
        auto card = f.window.find("review-comment-card-9003");
        auto column = f.window.find("review-comment-thread-9003");
        ASSERT_TRUE(card && column) << (mode == DiffViewMode::Split ? "split" : "inline");
        EXPECT_LE(column->bounds.bottom(), card->bounds.bottom() + 0.5f)
            << (mode == DiffViewMode::Split ? "split" : "inline") << ": the card is " << card->bounds.size.width
            << " px wide and " << card->bounds.size.height << " px tall, its comments " << column->bounds.size.height
            << " px";
    }
}

TEST(EditorReview, GutterDragCreatesARangeCommentWithOneRequest)
{
    Fixture f(DiffViewMode::Inline);
    f.backend.clear_requests();
    auto content = f.window.find("editor-content")->bounds;
    float lh = f.editor.read(f.t).metrics().line_height;
    auto row_of_line = [&](uint64_t line) { return *f.editor.read(f.t).display_row_for_line(line); };
    auto gutter_point = [&](uint64_t row) {
        float y = content.top() + (static_cast<float>(row) - f.editor.read(f.t).scroll_top() + 0.5f) * lh;
        return gui::Point { content.left() - 40, y };
    };
    // Hover shows the "+"; press it, drag upward over two more lines, release.
    uint64_t from = row_of_line(5), to = row_of_line(3);
    f.window.simulate_mouse_move(gutter_point(from));
    f.window.draw();
    auto plus = f.window.find(fmt::format("review-comment-create-plus-inline-{}", from));
    ASSERT_TRUE(plus);
    f.window.window().dispatch_mouse_down({ gui::MouseButton::Left, plus->bounds.center(), {}, 1 });
    f.window.simulate_mouse_move(gutter_point(to), gui::MouseButton::Left);
    EXPECT_TRUE(f.state().dragging);
    f.window.window().dispatch_mouse_up({ gui::MouseButton::Left, gutter_point(to), {}, 1 });
    f.settle();
    ASSERT_TRUE(f.state().new_range);
    EXPECT_EQ(f.state().new_range->start_line, 3u);
    EXPECT_EQ(f.state().new_range->line, 5u);
    ASSERT_TRUE(f.window.find("review-comment-create-save"));
    EXPECT_TRUE(f.header_row(kNewReviewCommentRowId));

    // Only white space: nothing is sent and the box stays.
    f.type_into(f.state().create_input, "  \n ");
    f.window.simulate_click("review-comment-create-save");
    EXPECT_FALSE(f.state().create_submitting);

    // Two quick submissions, before the page has run the first request: one request.
    f.type_into(f.state().create_input, "  Budget per client?\n");
    f.with_window([](Editor& e, gui::Window& w) {
        e.save_review_comment_create(w);
        EXPECT_TRUE(e.review_comments().create_submitting);
        e.save_review_comment_create(w);
    });
    f.settle();
    EXPECT_EQ(f.requests("POST", "/github/pr/42/comments"), 1u);
    EXPECT_FALSE(f.state().create_submitting);
    EXPECT_FALSE(f.state().new_range);
    ASSERT_TRUE(f.state().find(9004));
    EXPECT_EQ(f.state().find(9004)->body.view(), "Budget per client?");
    EXPECT_EQ(f.state().find(9004)->line_label->view(), "L4-L6");
    EXPECT_TRUE(f.header_row(9004));
    EXPECT_FALSE(f.header_row(kNewReviewCommentRowId));
}

TEST(EditorReview, ReplyEditAndAFailedDelete)
{
    Fixture f(DiffViewMode::Inline);
    f.backend.clear_requests();

    // Reply from the last comment of the thread: the reply row closes the thread.
    f.window.simulate_click("review-comment-reply-9002");
    f.settle();
    ASSERT_EQ(f.state().replying_to_id, 9002u);
    uint64_t reply_rows = 0;
    for (const auto& line : f.rows().lines)
        if (const auto* row = std::get_if<projection::ReviewCommentRow>(&line); row && row->comment_id == 9001)
            ++reply_rows;
    EXPECT_GT(reply_rows, 188 / 20u);
    EXPECT_FALSE(f.window.find("review-comment-reply-9002")->enabled) << "no second Reply while a reply box is open";
    f.type_into(f.state().reply_input, "Thanks!");
    f.window.simulate_click("review-comment-reply-save-9002");
    f.settle();
    EXPECT_FALSE(f.state().reply_error) << f.state().reply_error->view();
    EXPECT_EQ(f.requests("POST", "/github/pr/42/comments/9002/replies"), 1u);
    EXPECT_FALSE(f.state().replying_to_id);
    ASSERT_TRUE(f.state().find(9005));
    EXPECT_EQ(f.state().root_of(9005), 9001u);

    // Edit: a failure keeps the box, the text and shows the message; the next save sends
    // again and clears it.
    f.backend.respond("PATCH", "/github/pr/42/comments/9002", 422, R"({"error":"Body is too long"})");
    f.window.simulate_click("review-comment-edit-9002");
    f.settle();
    ASSERT_EQ(f.state().editing_id, 9002u);
    EXPECT_EQ(f.state().edit_input->read(f.t).value(), "Will do.\n");
    // The stored body ends in a newline: its trimmed text is a change and is sent.
    f.window.simulate_click("review-comment-edit-save-9002");
    f.settle();
    EXPECT_EQ(f.requests("PATCH", "/github/pr/42/comments/9002"), 1u);
    ASSERT_TRUE(f.state().edit_error);
    EXPECT_NE(f.state().edit_error->second.view().find("422"), std::string_view::npos)
        << f.state().edit_error->second.view();
    EXPECT_EQ(f.state().editing_id, 9002u);
    EXPECT_TRUE(f.window.find("review-comment-edit-save-9002"));
    f.backend.respond("PATCH", "/github/pr/42/comments/9002", 200,
        R"({"comment": {"id": 9002, "path": "src/retry.rs", "commit_id": "c1", "original_commit_id": "c1",
            "diff_hunk": "", "in_reply_to_id": 9001, "user": {"login": "mira-dev"}, "body": "Done.",
            "created_at": "1 day ago", "updated_at": "", "line": 8, "side": "RIGHT"}})");
    f.type_into(f.state().edit_input, "Done.");
    f.window.simulate_click("review-comment-edit-save-9002");
    EXPECT_FALSE(f.state().edit_error);
    f.settle();
    EXPECT_FALSE(f.state().editing_id);
    EXPECT_EQ(f.state().find(9002)->body.view(), "Done.");

    // A delete the backend refuses: the comment comes back and nothing stays pending.
    f.backend.respond("DELETE", "/github/pr/42/comments/9002", 500, R"({"error":"Server error"})");
    f.window.simulate_click("review-comment-delete-9002");
    f.settle();
    EXPECT_EQ(f.requests("DELETE", "/github/pr/42/comments/9002"), 1u);
    ASSERT_TRUE(f.state().find(9002));
    EXPECT_FALSE(f.state().deleting_id);
    EXPECT_TRUE(f.state().editable_ids.contains(9002));
    EXPECT_TRUE(f.header_row(9001));
}

// Reply and Edit open a box in the card; every control of the card keeps its place, so
// that a second click lands where the first did: after Reply on one's own comment, Delete
// slid under the pointer.
TEST(EditorReview, ReplyAndEditMoveNoControlOfTheCard)
{
    Fixture f(DiffViewMode::Inline);
    // One's own comment on a range of lines, alone in its thread.
    const uint64_t from = *f.editor.read(f.t).display_row_for_line(5);
    const uint64_t to = *f.editor.read(f.t).display_row_for_line(3);
    f.with_window([&](Editor& e, gui::Window& w) {
        e.start_review_comment_create_drag(from);
        e.update_review_comment_create_drag_from_display_line(true, to);
        e.finish_review_comment_create_drag(w);
    });
    f.type_into(f.state().create_input, "Budget per client?");
    f.with_window([](Editor& e, gui::Window& w) { e.save_review_comment_create(w); });
    f.settle();
    ASSERT_TRUE(f.state().find(9004));
    ASSERT_TRUE(f.state().editable_ids.contains(9004));

    struct Case {
        const char* what;
        uint64_t message;
        uint64_t thread;
        const char* pressed; // the control's id without the message's
        const char* cancel; // the box's Cancel, likewise
    };
    const Case cases[] = {
        { "Reply on one's own range comment", 9004, 9004, "review-comment-reply-", "review-comment-reply-cancel-" },
        { "Edit on one's own range comment", 9004, 9004, "review-comment-edit-", "review-comment-edit-cancel-" },
        { "Reply on one's own reply", 9002, 9001, "review-comment-reply-", "review-comment-reply-cancel-" },
        { "Edit on one's own reply", 9002, 9001, "review-comment-edit-", "review-comment-edit-cancel-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = std::to_string(c.message);
        const std::string controls[] = { "review-comment-edit-" + message, "review-comment-delete-" + message,
            "review-comment-reply-" + message, "review-comment-toggle-" + std::to_string(c.thread) };
        std::map<std::string, float> before;
        for (const auto& id : controls) {
            auto found = f.window.find(id);
            ASSERT_TRUE(found) << id;
            before[id] = found->bounds.left();
        }
        f.window.simulate_click(c.pressed + message);
        f.settle();
        ASSERT_TRUE(f.window.find(c.cancel + message)) << "no box opened";
        for (const auto& [id, x] : before) {
            auto found = f.window.find(id);
            ASSERT_TRUE(found) << id << " went away";
            EXPECT_EQ(found->bounds.left(), x) << id << " moved";
        }
        EXPECT_FALSE(f.window.find(c.pressed + message)->enabled) << "a second press opens nothing";
        f.window.simulate_click(c.cancel + message);
        f.settle();
    }
}

// A person looks at these: both threads open in the split view, and in the inline view a
// thread beside the box of a new comment on a dragged range.
// The rows a new comment's box takes end under the box, not a blank band lower.
TEST(EditorReview, TheNewCommentBoxTakesTheRowsItDraws)
{
    for (auto mode : { DiffViewMode::Inline, DiffViewMode::Split }) {
        Fixture f(mode);
        uint64_t row = *f.editor.read(f.t).display_row_for_line(12);
        f.with_window([&](Editor& e, gui::Window&) {
            e.update_review_comment_create_drag_from_display_line(true, row);
            e.start_review_comment_create_drag(row);
        });
        f.window.window().dispatch_mouse_up({ gui::MouseButton::Left, { 600, 100 }, {}, 1 });
        f.settle();
        auto box = f.window.find("review-comment-create-box");
        ASSERT_TRUE(box);
        uint64_t rows = 0;
        for (const auto& line : f.rows().lines)
            if (const auto* review = std::get_if<projection::ReviewCommentRow>(&line))
                rows += review->comment_id == kNewReviewCommentRowId;
        const float lh = f.editor.read(f.t).metrics().line_height;
        const float taken = static_cast<float>(rows) * lh;
        EXPECT_GE(taken, box->bounds.size.height) << "the box is never cut off";
        EXPECT_LT(taken - box->bounds.size.height, lh)
            << rows << " rows of " << lh << " px under a box of " << box->bounds.size.height << " px";
    }
}

TEST(EditorReview, Screenshots)
{
    {
        Fixture f(DiffViewMode::Split);
        ASSERT_TRUE(f.window.find("review-comment-toggle-9003"));
        ASSERT_TRUE(kit::test::capture_light_and_dark(f.t, f.window, "editor", "review-threads-split"));
    }
    {
        Fixture f(DiffViewMode::Inline);
        uint64_t from = *f.editor.read(f.t).display_row_for_line(12);
        uint64_t to = *f.editor.read(f.t).display_row_for_line(13);
        f.with_window([&](Editor& e, gui::Window&) {
            e.update_review_comment_create_drag_from_display_line(true, from);
            e.start_review_comment_create_drag(from);
            e.update_review_comment_create_drag_from_display_line(true, to);
        });
        f.window.window().dispatch_mouse_up({ gui::MouseButton::Left, { 600, 100 }, {}, 1 });
        f.settle();
        f.type_into(f.state().create_input, "Should the delay grow with each attempt?");
        f.with_window([](Editor& e, gui::Window&) { e.set_scroll_top(6); });
        f.settle();
        ASSERT_TRUE(f.window.find("review-comment-create-save"));
        ASSERT_TRUE(kit::test::capture_light_and_dark(f.t, f.window, "editor", "review-comment-box"));
    }
}

} // namespace
} // namespace editor
