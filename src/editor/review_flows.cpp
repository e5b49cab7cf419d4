// The review-comment flows: editing, replying and deleting through the page's handlers,
// and a new comment on a range made by dragging from the gutter's "+". A handler call
// leaves its box open and waiting; only the page's finish call ends it, so a request in
// flight blocks every other one and a second Save cannot send twice.

#include "editor/editor.h"
#include "editor/review_comments.h"
#include "gui/window.h"

namespace editor {

namespace {

// The side and line a row stands for when commented: document and paired rows their
// document line on the new side, removed rows their base line on the old side.
struct RowLine {
    // Counted from zero, as the card header's fallback label adds one to a comment's line before
    // showing it.
    uint64_t line = 0;
    bool is_new_side = true;
};

// Row kinds other than these three, and a missing row, give nullopt. The drag code takes that as a
// row where a comment can neither start nor end.
std::optional<RowLine> commentable(const std::optional<DisplayLine>& row)
{
    if (!row)
        return std::nullopt;
    if (const auto* doc = std::get_if<projection::DocumentLine>(&*row))
        return RowLine { doc->doc_line, true };
    if (const auto* pair = std::get_if<projection::SplitPair>(&*row))
        return RowLine { pair->doc_line, true };
    if (const auto* removed = std::get_if<projection::RemovedLine>(&*row))
        return RowLine { removed->old_line, false };
    return std::nullopt;
}

gui::Entity<kit::InputState> make_input(gui::Window& window, gui::App& app, const char* placeholder)
{
    auto input = kit::InputState::create(window, app);
    input.update(app, [&](kit::InputState& state, gui::Context<kit::InputState>& cx) {
        state.multi_line(6);
        state.set_placeholder(placeholder, cx);
    });
    return input;
}

// Sets the text and focuses the input on the next frame.
void open_input(gui::Entity<kit::InputState>& input, std::string text, gui::Window& window, gui::App& app)
{
    input.update(
        app, [&](kit::InputState& state, gui::Context<kit::InputState>& cx) { state.set_value(std::move(text), cx); });
    // Focus waits a frame because the callers open the input before the rebuild that first draws
    // its box.
    window.on_next_frame([input](gui::Window& window, gui::App& app) { input.read(app).focus(window); });
}

// An input that was never created reads as empty text.
std::string input_text(const std::optional<gui::Entity<kit::InputState>>& input, gui::App& app)
{
    return input ? input->read(app).value() : std::string();
}

} // namespace

// ---- edit ----

void Editor::start_review_comment_edit(uint64_t id, SharedText body, gui::Window& window)
{
    ReviewCommentsState& r = review_;
    if (r.busy() || !r.editable_ids.contains(id))
        return;
    // The new-comment range and the reply box close first, so that one box at a time is open.
    r.clear_new_range();
    r.close_reply();
    if (!r.edit_input)
        r.edit_input = make_input(window, *app_, "Edit review comment...");
    open_input(*r.edit_input, body.str(), window, *app_);
    r.editing_id = id;
    // The text the edit began with is kept because the save passes it to next_review_comment_body
    // beside what the input holds.
    r.editing_body = std::move(body);
    r.edit_error.reset();
    rebuild_or_notify();
}

void Editor::save_review_comment_edit(uint64_t id, gui::Window& window)
{
    ReviewCommentsState& r = review_;
    // A save for a comment other than the one being edited is dropped, as is one made while a save
    // or delete is under way.
    if (r.saving_id || r.deleting_id || r.editing_id != id)
        return;
    if (!r.editing_body || !r.edit_input) {
        r.close_edit();
        rebuild_or_notify();
        return;
    }
    auto body = next_review_comment_body(input_text(r.edit_input, *app_), r.editing_body->view());
    // With no body to send, or no handler to send it, the edit ends here without a request. The
    // reply and create saves differ: they leave their box open.
    if (!body || !r.edit_handler) {
        r.close_edit();
        rebuild_or_notify();
        return;
    }
    r.edit_error.reset();
    // The id is set before the handler runs. A handler that calls the finish function at once then
    // finds its id here; set afterwards, the id would stay behind and block later requests.
    r.saving_id = id;
    // The call goes through a local copy, which stays valid if the handler replaces the stored one
    // while it runs.
    auto handler = r.edit_handler;
    (*handler)(id, *body, window, *app_);
    rebuild_or_notify();
}

void Editor::cancel_review_comment_edit()
{
    // A save under way refuses the cancel, so the box is still there to show an error if the
    // request fails.
    if (review_.saving_id || !review_.editing_id)
        return;
    review_.close_edit();
    rebuild_or_notify();
}

// Closes the edit without the checks of the cancel function, and asks for no rebuild or repaint,
// which is left to the caller.
void Editor::clear_review_comment_edit_state()
{
    review_.close_edit();
}

// An answer for an id that is not being saved is dropped. An error keeps the box open with the
// typed text, so the user can try again; success closes it.
void Editor::finish_review_comment_edit_submission(uint64_t id, std::optional<SharedText> error)
{
    ReviewCommentsState& r = review_;
    if (r.saving_id != id)
        return;
    r.saving_id.reset();
    if (error)
        r.edit_error = std::pair { id, std::move(*error) };
    else
        r.close_edit();
    rebuild_or_notify();
}

// ---- reply ----

void Editor::start_review_comment_reply(uint64_t id, gui::Window& window)
{
    ReviewCommentsState& r = review_;
    if (!r.create_handler || r.dragging || r.busy())
        return;
    // A reply can be opened only on the last comment of its thread. In a thread of 5, 8 and 9, a
    // call with 9 goes on and one with 5 or 8 returns.
    auto thread = r.threads.find(r.root_of(id));
    if (thread == r.threads.end() || thread->second.empty() || thread->second.back() != id || !r.find(id))
        return;
    r.close_edit();
    r.clear_new_range();
    if (!r.reply_input)
        r.reply_input = make_input(window, *app_, "Reply to review comment...");
    open_input(*r.reply_input, {}, window, *app_);
    r.replying_to_id = id;
    r.reply_error.reset();
    rebuild_or_notify();
}

void Editor::save_review_comment_reply(gui::Window& window)
{
    ReviewCommentsState& r = review_;
    if (r.dragging || r.busy() || !r.replying_to_id)
        return;
    // The target is looked up again at save time, since the comments may have changed while the
    // box was open. If it is gone, the reply box closes and nothing is sent.
    const ReviewComment* target = r.find(*r.replying_to_id);
    if (!target || !r.reply_input) {
        r.close_reply();
        rebuild_or_notify();
        return;
    }
    auto body = next_review_comment_body(input_text(r.reply_input, *app_), {});
    if (!body || !r.create_handler)
        return;
    // The reply takes its line and side from the comment it answers and leaves both start fields
    // empty, so it names a single line.
    ReviewCommentCreateRequest request {
        .start_line = std::nullopt,
        .in_reply_to_id = target->id,
        .body = *body,
        .line = target->line,
        .is_new_side = target->is_new_side,
        .start_side = std::nullopt,
    };
    r.reply_error.reset();
    r.reply_submitting = true;
    auto handler = r.create_handler;
    (*handler)(request, window, *app_);
    rebuild_or_notify();
}

void Editor::cancel_review_comment_reply()
{
    if (review_.reply_submitting || !review_.replying_to_id)
        return;
    review_.close_reply();
    rebuild_or_notify();
}

// Replies and new comments go out through the same handler, so one finish function serves both,
// and the submitting flags tell which request ended. With neither flag set, the call changes
// nothing.
void Editor::finish_review_comment_create_submission(std::optional<SharedText> error)
{
    ReviewCommentsState& r = review_;
    if (r.reply_submitting) {
        r.reply_submitting = false;
        if (error)
            r.reply_error = std::move(error);
        else
            r.close_reply();
    } else if (r.create_submitting) {
        r.create_submitting = false;
        if (error)
            r.create_error = std::move(error);
        else
            r.clear_new_range();
    } else {
        return;
    }
    rebuild_or_notify();
}

// ---- delete ----

void Editor::request_review_comment_delete(uint64_t id, gui::Window& window)
{
    // This only passes the wish on to the page. Nothing is marked as being deleted until the start
    // function below is called with the id.
    ReviewCommentsState& r = review_;
    if (r.busy() || r.editable_ids.empty())
        return;
    if (r.editable_ids.contains(id) && r.find(id) && r.delete_handler) {
        auto handler = r.delete_handler;
        (*handler)(id, window, *app_);
    }
}

void Editor::start_review_comment_delete_submission(uint64_t id)
{
    ReviewCommentsState& r = review_;
    if (!r.editable_ids.contains(id) || !r.find(id))
        return;
    r.deleting_id = id;
    // An edit of the comment being deleted loses its purpose and closes; an edit of another
    // comment stays open.
    if (r.editing_id == id)
        r.close_edit();
    rebuild_or_notify();
}

// Carries no result: it only lifts the mark, and the comment itself is not removed from the list
// here.
void Editor::finish_review_comment_delete_submission(uint64_t id)
{
    if (review_.deleting_id != id)
        return;
    review_.deleting_id.reset();
    rebuild_or_notify();
}

// ---- new comment by gutter drag ----

void Editor::set_review_comment_create_handler(ReviewCommentCreateHandler handler)
{
    review_.create_handler = std::move(handler);
    if (review_.create_handler) {
        notify();
        return;
    }
    // New comments and replies both need this handler, so losing it closes both boxes. Edits have
    // their own handler and stay open.
    review_.clear_new_range();
    review_.close_reply();
    rebuild_or_notify();
}

// Without a drag, this moves the "+" to the row under the pointer; during one, it stretches the
// range from the anchor row to that row. The row counts only when over_rows is true.
void Editor::update_review_comment_create_drag_from_display_line(bool over_rows, uint64_t row)
{
    ReviewCommentsState& r = review_;
    if (!r.dragging) {
        // While a finished range waits for its text, the "+" no longer follows the pointer.
        if (r.new_range)
            return;
        std::optional<uint64_t> plus;
        if (over_rows && commentable(display_line(row)))
            plus = row;
        if (plus != r.plus_row) {
            r.plus_row = plus;
            notify();
        }
        return;
    }
    // A pointer that leaves the rows, or stands on one that takes no comment, leaves the range as
    // it last was.
    if (!over_rows || !r.drag_anchor_row)
        return;
    auto anchor = commentable(display_line(*r.drag_anchor_row));
    auto current = commentable(display_line(row));
    if (!anchor || !current)
        return;
    bool current_above = row < *r.drag_anchor_row;
    const RowLine& lower = current_above ? *anchor : *current;
    const RowLine& upper = current_above ? *current : *anchor;
    ReviewCommentRange range;
    range.start_row = std::min(row, *r.drag_anchor_row);
    range.end_row = std::max(row, *r.drag_anchor_row);
    range.line = lower.line;
    range.is_new_side = lower.is_new_side;
    // A start is given only when both ends are on one side and on different lines. Otherwise the
    // request names the lower line alone, though the range still covers all the dragged rows.
    if (upper.is_new_side == lower.is_new_side && upper.line != lower.line) {
        range.start_line = upper.line;
        range.start_side = upper.is_new_side;
    }
    if (r.new_range != range) {
        r.new_range = range;
        notify();
    }
}

void Editor::start_review_comment_create_drag(uint64_t row)
{
    ReviewCommentsState& r = review_;
    if (!r.create_handler || r.editing_id || r.replying_to_id || r.busy())
        return;
    auto line = commentable(display_line(row));
    if (!line)
        return;
    // Any text selection is dropped, so that the moves that follow shape the range and not a
    // selection.
    mouse_selecting_ = false;
    display_selection_.reset();
    r.drag_anchor_row = row;
    r.dragging = true;
    // A press without movement is already a full range of one row, with no start line.
    r.new_range
        = ReviewCommentRange { .start_row = row, .end_row = row, .line = line->line, .is_new_side = line->is_new_side };
    r.plus_row = row;
    r.create_error.reset();
    notify();
}

void Editor::finish_review_comment_create_drag(gui::Window& window)
{
    ReviewCommentsState& r = review_;
    if (r.create_submitting || !r.dragging)
        return;
    // The range outlives the drag: it stays tinted and supplies the lines of the request until the
    // box is closed.
    r.dragging = false;
    r.drag_anchor_row.reset();
    if (!r.new_range) {
        r.clear_new_range();
        rebuild_or_notify();
        return;
    }
    if (!r.create_input)
        r.create_input = make_input(window, *app_, "Add review comment...");
    open_input(*r.create_input, {}, window, *app_);
    rebuild_or_notify();
}

void Editor::save_review_comment_create(gui::Window& window)
{
    ReviewCommentsState& r = review_;
    if (r.dragging || r.busy() || !r.new_range)
        return;
    if (!r.create_input) {
        r.clear_new_range();
        rebuild_or_notify();
        return;
    }
    auto body = next_review_comment_body(input_text(r.create_input, *app_), {});
    // With nothing to send, the box and its range stay open for more typing.
    if (!body || !r.create_handler)
        return;
    ReviewCommentCreateRequest request {
        .start_line = r.new_range->start_line,
        .in_reply_to_id = std::nullopt,
        .body = *body,
        .line = r.new_range->line,
        .is_new_side = r.new_range->is_new_side,
        .start_side = r.new_range->start_side,
    };
    r.create_error.reset();
    r.create_submitting = true;
    auto handler = r.create_handler;
    (*handler)(request, window, *app_);
    rebuild_or_notify();
}

void Editor::cancel_review_comment_create()
{
    // Refused while the request runs, since its finish call needs the range and box to show an
    // error.
    if (review_.create_submitting || !review_.new_range)
        return;
    review_.clear_new_range();
    rebuild_or_notify();
}

} // namespace editor
