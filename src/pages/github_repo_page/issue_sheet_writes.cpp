// The sheet's writes: adding, editing and deleting comments and saving the description.
// Each write runs without an owner, so a load or closing the sheet never drops it: it
// always clears its busy flag and reports; its result lands only on the issue it was
// made for.

#include "pages/github_repo_page/issue_sheet.h"

#include <algorithm>

#include "kit/root.h"
#include "pages/github_repo_page/write_task.h"
#include "pages/github_shared/comment_lists.h"
#include "ui/confirm_dialog.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using View = GithubIssueDetailsSheetView;
using ViewContext = GithubIssueDetailsSheetView::Context;

// Creates the input on first use and keeps it in `slot`, so later calls return the same entity.
// The placeholder therefore takes effect only at creation, and text from an earlier edit is still
// there until the caller sets a new value, as `fill_and_focus` does.
gui::Entity<kit::InputState> ensure_input(
    std::optional<gui::Entity<kit::InputState>>& slot, std::string_view placeholder, gui::Window& window, gui::App& app)
{
    if (!slot) {
        auto input = kit::InputState::create(window, app);
        input.update(app, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) {
            state.set_placeholder(std::string(placeholder), icx);
            state.multi_line(6);
        });
        slot = std::move(input);
    }
    return *slot;
}

// Fills `input` with `text` and gives it the keyboard on the next frame.
void fill_and_focus(const gui::Entity<kit::InputState>& input, std::string text, gui::Window& window, gui::App& app)
{
    input.update(app,
        [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(std::move(text), icx); });
    // Focus waits a frame because the callers switch the editor on only after this returns. The
    // closure holds its own copy of the input handle, not the reference parameter, which may be
    // gone by then.
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
}

// Takes a window id, not a window, because an answer can arrive after the window has closed; the
// lookup then yields null and nothing is shown. With "Saving a comment" and number 12 the message
// starts "Saving a comment on issue #12 failed: ".
void notify_write_failure(
    gui::App& app, gui::WindowId window_id, std::string_view what, std::uint64_t number, const std::string& text)
{
    if (auto* window = app.window(window_id))
        kit::push_notification(*window, app,
            kit::Notification { .type = kit::NotificationType::Error,
                .message = std::string(what) + " on issue #" + std::to_string(number) + " failed: " + text });
}

// What a write does once the sheet is gone: a failure still reaches the user.
auto report_if_failed(gui::WindowId window_id, std::string what, std::uint64_t number)
{
    // The generic parameter lets one closure type serve answers that carry a comment, a
    // description update or nothing. It captures only values, so it needs nothing from the sheet.
    return [window_id, what = std::move(what), number](const auto& answer) {
        if (!answer)
            notify_write_failure(gui::App::current(), window_id, what, number, answer.error().to_string());
    };
}

// An input that was never created reads as empty text. The result is an owned string, which the
// writes can copy into their closures.
std::string trimmed_value(const std::optional<gui::Entity<kit::InputState>>& input, gui::App& app)
{
    return input ? std::string(trim_unicode_whitespace(input->read(app).value())) : std::string();
}

} // namespace

// True only when an issue is loaded, no load is running and the sheet's current target equals the
// one the write was made for. Result handlers rely on this: once `shown` is true they dereference
// `view.issue` without another check.
bool GithubIssueDetailsSheetView::shows(const WriteTarget& target) const
{
    return issue && !loading && write_target() == target;
}

// Sends a failure to exactly one place: the sheet's own error field when the issue is still shown,
// otherwise a notification that names the issue number.
void GithubIssueDetailsSheetView::report_write_failure(
    bool shown, const WriteTarget& target, std::optional<std::string>& field, std::string_view what, std::string text)
{
    if (shown) {
        field = std::move(text);
        return;
    }
    // The sheet moved on to another issue: the failure must still reach the user.
    notify_write_failure(gui::App::current(), window_id_, what, target.number, text);
}

// Resets the edit state but keeps `comment_edit_input` and its text, which the next edit
// overwrites. It does not call `notify`, so callers outside a write's result handler do that
// themselves.
void GithubIssueDetailsSheetView::close_comment_editor()
{
    editing_comment_id.reset();
    comment_edit_initial_body.reset();
    comment_edit_error.reset();
}

void GithubIssueDetailsSheetView::close_description_editor()
{
    description_editing = false;
    description_edit_initial_body.reset();
    description_edit_error.reset();
}

// ---- adding ----

void GithubIssueDetailsSheetView::submit_issue_comment_create(gui::Window&, ViewContext& cx)
{
    if (busy() || !comment_input || !issue)
        return;
    const std::string text = trimmed_value(comment_input, cx);
    if (text.empty())
        return;
    comment_action_error.reset();
    // The target is taken once, before the request starts, and is used for the call, the `shown`
    // check and the failure message. Moving to another issue meanwhile cannot redirect any of
    // them.
    const WriteTarget target = write_target();
    // The request closure copies the client, target and text and never touches the sheet. Adding
    // and deleting share `comment_mutation_in_flight`, while comment edits and description saves
    // each have their own flag.
    start_write(
        *this, cx, [](View& view) -> bool& { return view.comment_mutation_in_flight; }, target,
        [client = api, target, text] {
            return client.create_issue_comment(target.owner, target.repo, target.number, text);
        },
        [target](View& view, api::ApiResult<api::GithubIssueDetailsComment> result, bool shown, ViewContext& cx) {
            if (!result) {
                view.report_write_failure(
                    shown, target, view.comment_action_error, "Adding a comment", result.error().to_string());
            } else if (shown) {
                view.upsert_issue_comment(std::move(*result));
                view.comment_action_error.reset();
                // The draft is cleared only after success on the same issue, so a failed comment
                // stays in the input and can be sent again.
                if (view.comment_input)
                    view.comment_input->update(cx, [](kit::InputState& state, auto& icx) { state.set_value("", icx); });
            }
        },
        report_if_failed(window_id_, "Adding a comment", target.number));
}

// ---- editing ----

void GithubIssueDetailsSheetView::start_issue_comment_edit(
    std::uint64_t comment_id, gui::Window& window, ViewContext& cx)
{
    if (busy() || !issue || !editable_issue_comment_ids(cx).contains(comment_id))
        return;
    const auto found = std::ranges::find(issue->comments, comment_id, &api::GithubIssueDetailsComment::id);
    if (found == issue->comments.end())
        return;
    std::string body = found->body.value_or("");
    // `body` is passed as a copy here because it is moved into the baseline below. All comments
    // share one edit input, so starting on a second comment replaces the unsaved text of the
    // first.
    fill_and_focus(ensure_input(comment_edit_input, "Edit comment...", window, cx), body, window, cx);
    editing_comment_id = comment_id;
    comment_edit_initial_body = std::move(body);
    comment_edit_error.reset();
    cx.notify();
}

void GithubIssueDetailsSheetView::cancel_issue_comment_edit(ViewContext& cx)
{
    // Only the edit's own flag blocks cancelling, so the editor can still be closed while a
    // different write runs. During a save it stays open, which leaves the text and any error in
    // place.
    if (comment_edit_in_flight || !editing_comment_id)
        return;
    close_comment_editor();
    cx.notify();
}

void GithubIssueDetailsSheetView::submit_issue_comment_edit(ViewContext& cx)
{
    if (busy() || !editing_comment_id || !editable_issue_comment_ids(cx).contains(*editing_comment_id))
        return;
    if (!comment_edit_input || !comment_edit_initial_body)
        return;
    // Both sides are trimmed before comparing: a comment stored as "Done " with the input at
    // "Done" counts as unchanged, and the editor closes without a request.
    const std::string text = trimmed_value(comment_edit_input, cx);
    // An emptied edit never deletes the comment, and an unchanged one sends nothing.
    if (text.empty() || text == trim_unicode_whitespace(*comment_edit_initial_body)) {
        close_comment_editor();
        cx.notify();
        return;
    }
    comment_edit_error.reset();
    const WriteTarget target = write_target();
    // The comment id is captured by value in both closures because `editing_comment_id` can be
    // reset or changed before the answer arrives.
    start_write(
        *this, cx, [](View& view) -> bool& { return view.comment_edit_in_flight; }, target,
        [client = api, target, id = *editing_comment_id, text] {
            return client.update_issue_comment(target.owner, target.repo, target.number, id, text);
        },
        [target, id = *editing_comment_id](
            View& view, api::ApiResult<api::GithubIssueDetailsComment> result, bool shown, ViewContext&) {
            if (!result) {
                view.report_write_failure(
                    shown, target, view.comment_edit_error, "Saving a comment", result.error().to_string());
            } else if (shown) {
                view.upsert_issue_comment(std::move(*result));
                // Closes the editor only if it is still on the comment this save was for. After a
                // failure it stays open with the typed text.
                if (view.editing_comment_id == id)
                    view.close_comment_editor();
            }
        },
        report_if_failed(window_id_, "Saving a comment", target.number));
}

// ---- deleting ----

void GithubIssueDetailsSheetView::confirm_issue_comment_delete(
    std::uint64_t comment_id, gui::Window& window, ViewContext& cx)
{
    if (busy() || !editable_issue_comment_ids(cx).contains(comment_id))
        return;
    // The dialog holds a weak handle, so it does not keep the sheet alive, and confirming after
    // the sheet is gone does nothing.
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::delete_comment_dialog().on_confirm(
            [weak, comment_id](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](View& view, ViewContext& cx) { view.submit_issue_comment_delete(comment_id, cx); });
                return true;
            }));
}

// Removes the comment from the list before the request and restores it on failure. For A, B, C,
// deleting B shows A, C at once; if the request fails, B is put back with index 1. The busy check
// and lookup run again because the sheet may have changed while the dialog was open.
void GithubIssueDetailsSheetView::submit_issue_comment_delete(std::uint64_t comment_id, ViewContext& cx)
{
    if (busy() || !issue)
        return;
    auto& comments = issue->comments;
    const auto found = std::ranges::find(comments, comment_id, &api::GithubIssueDetailsComment::id);
    if (found == comments.end())
        return;
    // The index and the comment must be taken before `erase`, which invalidates `found`.
    const std::size_t index = std::size_t(found - comments.begin());
    auto removed = std::move(*found);
    comments.erase(found);
    comment_action_error.reset();
    const WriteTarget target = write_target();
    start_write(
        *this, cx, [](View& view) -> bool& { return view.comment_mutation_in_flight; }, target,
        [client = api, target, comment_id] {
            return client.delete_issue_comment(target.owner, target.repo, target.number, comment_id);
        },
        [target, index, removed = std::move(removed)](
            View& view, api::ApiResult<void> result, bool shown, ViewContext&) {
            if (!result) {
                // When the issue is no longer shown, the list is not the one the comment was taken
                // from, so nothing is put back and only the failure is reported.
                if (shown)
                    github_shared::put_back(view.issue->comments, index, removed);
                view.report_write_failure(
                    shown, target, view.comment_action_error, "Deleting a comment", result.error().to_string());
            } else if (shown && view.editing_comment_id == removed.id) {
                // An editor open on the deleted comment closes only once the deletion succeeds, so
                // a failed one leaves the edit intact.
                view.close_comment_editor();
            }
        },
        report_if_failed(window_id_, "Deleting a comment", target.number));
}

// ---- the description ----

void GithubIssueDetailsSheetView::start_issue_description_edit(gui::Window& window, ViewContext& cx)
{
    if (busy() || !issue)
        return;
    // A missing body opens as empty text, and that empty text also becomes the baseline for
    // detecting changes.
    std::string body = issue->body.value_or("");
    fill_and_focus(ensure_input(description_input, "Edit description...", window, cx), body, window, cx);
    description_editing = true;
    description_edit_initial_body = std::move(body);
    description_edit_error.reset();
    cx.notify();
}

void GithubIssueDetailsSheetView::cancel_issue_description_edit(ViewContext& cx)
{
    if (description_save_in_flight || !description_editing)
        return;
    close_description_editor();
    cx.notify();
}

void GithubIssueDetailsSheetView::submit_issue_description_edit(ViewContext& cx)
{
    if (busy() || !description_editing || !description_input || !issue)
        return;
    // Clearing "Old text" gives "" against "Old text", so it is sent. An issue without a
    // description left blank gives "" on both sides and just closes the editor.
    const std::string text = trimmed_value(description_input, cx);
    // An emptied description differs from a written one and is saved: it clears it.
    if (text == trim_unicode_whitespace(description_edit_initial_body.value_or(""))) {
        close_description_editor();
        cx.notify();
        return;
    }
    description_edit_error.reset();
    const WriteTarget target = write_target();
    start_write(
        *this, cx, [](View& view) -> bool& { return view.description_save_in_flight; }, target,
        [client = api, target, text] {
            return client.update_issue_description(target.owner, target.repo, target.number, text);
        },
        [target](View& view, api::ApiResult<api::GithubIssueDescriptionUpdate> result, bool shown, ViewContext& cx) {
            if (!result) {
                view.report_write_failure(
                    shown, target, view.description_edit_error, "Saving the description", result.error().to_string());
                // The editor stays open here, so the typed description survives a failed save.
                return;
            }
            if (shown) {
                // The stored body comes from the answer, not from the text that was sent. What
                // derives from it must follow: the code references are rebuilt and the cached
                // preview for this issue is dropped, or both would still reflect the old
                // description. The references are replaced before the fetches are scheduled.
                view.issue->body = result->body;
                view.issue->updated_at = result->updated_at;
                view.description_references = issue_description_code_references(result->body);
                view.body_previews_.erase(issue_description_markdown_key(view.issue->id));
                view.schedule_issue_code_reference_fetches(view.generation, cx);
                view.close_description_editor();
            }
        },
        report_if_failed(window_id_, "Saving the description", target.number));
}

} // namespace workspace::github_repo_page
