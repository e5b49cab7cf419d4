// The Overview's comment forms (conversation_forms.h): the composer and its drafts, the
// description editor, the edit and reply boxes, the deletes, and their drawing.

#include "pages/github_pr_details_page/conversation_forms.h"

#include "gfm_markdown_viewer/preview_segments.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/spinner.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "ui/confirm_dialog.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// Runs the Overview's comment forms: writing a new comment, editing the description, and editing,
// replying to and deleting comments. A `start_` method opens a form by filling its input and
// noting what it is for; the matching `submit_` method checks the state again, starts a `PrWrite`
// and handles the answer in a callback on the page. `busy` covers all four write slots, so these
// forms let one write through at a time. Callbacks get `same`, which tells whether the page still
// shows the pull request written to; when it does not, they leave the lists and open forms alone.
api::GithubPullRequestIssueComment conversation_comment(const api::GithubIssueDetailsComment& created)
{
    api::GithubPullRequestIssueComment comment;
    comment.id = created.id;
    comment.created_at = created.created_at;
    comment.updated_at = created.updated_at;
    comment.body = created.body.value_or("");
    if (created.user)
        comment.user = api::GithubPullRequestIssueCommentUser { .login = created.user->login,
            .avatar_url = created.user->avatar_url };
    return comment;
}

// The input in `slot`, made on first use.
gui::Entity<kit::InputState> ensure_input(
    std::optional<gui::Entity<kit::InputState>>& slot, const char* placeholder, gui::Window& window, gui::App& app)
{
    // The placeholder and the `multi_line(6)` setting are applied only at creation; later openings
    // reuse the same input and have to set its text themselves, or the text of the last use would
    // show.
    if (!slot) {
        auto input = kit::InputState::create(window, app);
        input.update(app, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) {
            state.set_placeholder(placeholder, icx);
            state.multi_line(6);
        });
        slot = std::move(input);
    }
    return *slot;
}

} // namespace

void ConversationForms::reset_for_load()
{
    // The composer's text, the drafts and the write slots are left alone: `swap_comment_draft`
    // handles the text, and a write under way still has to report back.
    comment_error_.reset();
    close_edit();
    reply_target_.reset();
    reply_error_.reset();
    close_description();
}

bool ConversationForms::busy() const
{
    // The deletes have no slot of their own. They run in `comment_write_` or `edit_write_`, so
    // they count here too.
    return comment_write_.in_flight() || edit_write_.in_flight() || reply_write_.in_flight()
        || description_write_.in_flight();
}

void ConversationForms::swap_comment_draft(
    const Page& page, const std::optional<CurrentPrContext>& previous, PageContext& cx)
{
    // Copied out first, because the composer is overwritten at the end. `previous` is the pull
    // request being left; without one the text is not stored.
    std::string text = composer_.read(cx).value();
    if (previous) {
        if (trim_unicode_whitespace(text).empty())
            drafts_.erase(comment_draft_key(*previous));
        else
            drafts_.insert_or_assign(comment_draft_key(*previous), std::move(text));
    }
    std::string shown;
    if (const auto& current = page.current_pr())
        if (auto draft = drafts_.find(comment_draft_key(*current)); draft != drafts_.end()) {
            // The draft moves out of the map, so a text lives either in the composer or among the
            // drafts. Leaving one pull request with "abc" typed for another without a draft stores
            // "abc" and empties the composer; coming back moves "abc" in again.
            shown = std::move(draft->second);
            drafts_.erase(draft);
        }
    // Runs without a draft as well: `shown` is then empty and clears the text of the pull request
    // that was left.
    composer_.update(cx,
        [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(std::move(shown), icx); });
}

// ---- the composer ----

gui::AnyElement ConversationForms::render_composer(PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // Judged at each draw from the text as it stands, with the same trimming `submit_comment`
    // uses, so a text of blanks leaves the button disabled.
    const bool empty = trim_unicode_whitespace(composer_.read(app).value()).empty();
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("pr-overview-add-comment")
                      .gap(rems(0.5f))
                      .pl(px(52))
                      .child(kit::text_input(composer_).id("pr-overview-comment-input"));
    if (comment_error_)
        column.child(gui::div()
                         .id("pr-overview-comment-error")
                         .text_size(rems(0.75f))
                         .text_color(OverviewColors::of(theme).danger)
                         .child(*comment_error_));
    const bool disabled = busy() || empty;
    auto send = on_page_click(
        weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().submit_comment(page, cx); });
    // Ctrl+Enter gets a copy of the button's own handler and its enabled state, so both send under
    // the same conditions. The handler is moved into the button afterwards, so this call must come
    // first.
    kit::press_on_secondary_enter(column, !disabled, send);
    column.child(gui::h_flex().justify_end().child(kit::button("pr-overview-issue-comment-save")
                                                       .small()
                                                       .primary()
                                                       .label("Comment")
                                                       .disabled(disabled)
                                                       .on_click(std::move(send))));
    return column;
}

void ConversationForms::submit_comment(Page& page, PageContext& cx)
{
    // Checked again although the button is disabled while busy: the handler may come from a frame
    // drawn before the write began.
    if (busy())
        return;
    if (!page.record().details) {
        comment_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string text(trim_unicode_whitespace(composer_.read(cx).value()));
    if (text.empty())
        return;
    // The target is taken now and copied into the callback, because the page may show another pull
    // request by the time the answer arrives.
    const CurrentPrContext target = write_target(*page.record().details);
    comment_error_.reset();
    cx.notify();
    comment_write_.start([](Page& page) -> PrWrite& { return page.conversation().comment_write_; }, page.api_client(),
        target, cx,
        [text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.create_issue_comment(pr.owner, pr.repo, pr.number, text);
        },
        [target, text](Page& page, api::ApiResult<api::GithubIssueDetailsComment> result, bool same, PageContext& cx) {
            auto& drafts = page.conversation().drafts_;
            if (!result) {
                const std::string error = result.error().summary();
                if (same) {
                    // The composer still holds the text, as it is cleared only on success, so the
                    // user can simply send again.
                    page.conversation().comment_error_ = error;
                } else {
                    // The user is elsewhere: the text waits with its own pull request (the
                    // draft the user left there, else what was sent).
                    drafts.try_emplace(comment_draft_key(target), text);
                    page.push_page_notification(kit::Notification { .type = kit::NotificationType::Error,
                                                    .title = "Comment on " + comment_draft_key(target) + " failed",
                                                    .message = error + " (its text is kept with that pull request)" },
                        cx);
                }
                page.record_pr_error("github.pr.issue_comment.create", error);
            } else if (!same) {
                // Posted: its text is no draft any more, unless the user changed it.
                if (auto draft = drafts.find(comment_draft_key(target));
                    draft != drafts.end() && trim_unicode_whitespace(draft->second) == text)
                    drafts.erase(draft);
            } else {
                page.change_issue_comments(
                    [&](auto& comments) { replace_or_append(comments, conversation_comment(*result)); });
                page.conversation().comment_error_.reset();
                clear_input(page.conversation().composer_, cx);
            }
        });
}

// ---- description editing ----

void ConversationForms::start_description_edit(const Page& page, gui::Window& window, PageContext& cx)
{
    if (busy() || !page.record().details)
        return;
    const std::string body = page.record().details->body.value_or("");
    auto input = ensure_input(description_input_, "Edit description...", window, cx);
    input.update(cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(body, icx); });
    // The input is not drawn until the editor appears with the next frame, so the focus waits for
    // it. The lambda holds the input itself, not this object.
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    description_editing_ = true;
    // Kept to tell later whether anything was changed, even if the record's description is updated
    // meanwhile.
    description_base_ = body;
    description_error_.reset();
    cx.notify();
}

void ConversationForms::cancel_description_edit(PageContext& cx)
{
    // Refused while a save is under way, so the editor and its text are still there if the save
    // fails.
    if (description_write_.in_flight() || !description_editing_)
        return;
    close_description();
    cx.notify();
}

void ConversationForms::close_description()
{
    description_editing_ = false;
    description_base_.reset();
    description_error_.reset();
}

void ConversationForms::submit_description_edit(Page& page, PageContext& cx)
{
    if (!description_editing_ || busy())
        return;
    if (!page.record().details) {
        description_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    if (!description_input_)
        return;
    // Empty text is not turned away here: clearing a description is an edit and is sent as such.
    const std::string text(trim_unicode_whitespace(description_input_->read(cx).value()));
    // Both sides are trimmed, so from a base of "Fix" the text "Fix " counts as unchanged and
    // closes the editor without a request.
    if (text == trim_unicode_whitespace(description_base_.value_or(""))) {
        close_description();
        cx.notify();
        return;
    }
    description_error_.reset();
    cx.notify();
    description_write_.start([](Page& page) -> PrWrite& { return page.conversation().description_write_; },
        page.api_client(), write_target(*page.record().details), cx,
        [text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.update_pull_request_description(pr.owner, pr.repo, pr.number, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestDescriptionUpdate> result, bool same, PageContext& cx) {
            if (!result) {
                const std::string text = result.error().summary();
                if (same)
                    page.conversation().description_error_ = text;
                page.record_pr_error("github.pr.description.update", text);
                return;
            }
            // Another pull request is shown by now; its description and editor must not take this
            // answer.
            if (!same)
                return;
            page.apply_description(*result, cx);
            page.conversation().close_description();
        });
}

gui::AnyElement ConversationForms::render_description(Page& page, gui::Window& window, PageContext& cx) const
{
    gui::App& app = cx;
    // Needs loaded details: they are read here without a check, so the caller must not draw the
    // section before they arrive.
    const api::GithubPullRequestDetails& details = *page.record().details;
    const std::string number = std::to_string(details.number);
    const bool writing = busy();
    auto weak = cx.weak_entity();

    auto heading = gui::h_flex()
                       .items_center()
                       .justify_between()
                       .child(gui::div().font_weight(gui::FontWeight::Medium).child("Description"))
                       .child(kit::icon_button("pr-description-edit-" + number, "icons/square-pen.svg")
                                  .ghost()
                                  .xsmall()
                                  .tooltip("Edit description")
                                  .disabled(description_editing_ || writing)
                                  .on_click(on_page_click(weak, [](Page& page, gui::Window& window, PageContext& cx) {
                                      page.conversation().start_description_edit(page, window, cx);
                                  })));
    auto section = gui::v_flex().id("pr-description").gap(rems(0.5f)).child(std::move(heading));
    if (description_editing_) {
        section.child(render_description_editor(page, cx));
        return section;
    }
    const std::string_view trimmed = details.body ? trim_unicode_whitespace(*details.body) : std::string_view();
    // Trimming only decides whether there is anything to show. A description with text is passed
    // on as written, since leading spaces can matter in Markdown.
    const std::string text = trimmed.empty() ? "No description provided." : *details.body;
    auto options = page.code_links().comment_markdown_options(page, description_markdown_key(details.number), text, cx);
    section.child(
        gui::div().text_size(rems(0.875f)).child(gfm_markdown_viewer::render_markdown(text, options, window, app)));
    return section;
}

gui::AnyElement ConversationForms::render_description_editor(const Page& page, PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    if (!description_input_)
        return gui::div();
    const std::string number = std::to_string(page.record().details->number);
    // The same trimmed comparison as in `submit_description_edit`, so Save is disabled where a
    // submit would just close the editor.
    const bool unchanged = trim_unicode_whitespace(description_input_->read(app).value())
        == trim_unicode_whitespace(description_base_.value_or(""));
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("pr-description-editor")
                      .gap(rems(0.5f))
                      .child(kit::text_input(*description_input_)
                                 .id("pr-description-input")
                                 .disabled(description_write_.in_flight()));
    if (description_error_)
        column.child(
            gui::div().text_size(rems(0.75f)).text_color(OverviewColors::of(theme).danger).child(*description_error_));
    ConfirmButton save { .id = "pr-description-edit-save-" + number,
        .label = "Save",
        .disabled = unchanged || busy(),
        .loading = description_write_.in_flight(),
        .on_click = on_page_click(weak,
            [](Page& page, gui::Window&, PageContext& cx) { page.conversation().submit_description_edit(page, cx); }) };
    // Reads `save` before it is moved into the row of buttons below; swapping the two would leave
    // the key handler an emptied button.
    confirm_on_secondary_enter(column, save);
    column.child(form_buttons("pr-description-edit-cancel-" + number, description_write_.in_flight(),
        on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().cancel_description_edit(cx); }),
        std::move(save)));
    return column;
}

// ---- editing, replying to and deleting Overview comments ----

std::optional<std::string> next_overview_comment_body(std::string_view text, std::string_view base)
{
    // Gives the trimmed text to send, or nothing if there is nothing to save. From the base "Looks
    // good", the text " Looks good " and a blank one give nothing, while "Looks good!" gives
    // "Looks good!". The Save button and `submit_edit` both ask here, so they agree on what can be
    // saved.
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty() || trimmed == trim_unicode_whitespace(base))
        return std::nullopt;
    return std::string(trimmed);
}

void ConversationForms::close_edit()
{
    // `edit_input_` stays for the next edit. Without a target `editing` is false for each comment,
    // whatever the input still holds.
    edit_target_.reset();
    edit_base_body_.reset();
    edit_error_.reset();
}

bool ConversationForms::editing(std::uint64_t id, bool is_review_comment) const
{
    // Id and kind must both match, as review comments and issue comments live in separate lists
    // and are looked up separately. With no target the comparison is false.
    return edit_target_ == EditTarget { id, is_review_comment };
}

void ConversationForms::start_edit(
    const Page& page, std::uint64_t id, bool is_review_comment, gui::Window& window, PageContext& cx)
{
    if (busy())
        return;
    // Stays empty if the comment is no longer in its list, and then no form opens. A comment found
    // with an empty body still counts as found.
    std::optional<std::string> body;
    if (is_review_comment) {
        if (auto found = std::ranges::find(page.record().review_comments, id, &api::GithubPullRequestReviewComment::id);
            found != page.record().review_comments.end())
            body = found->body;
    } else if (auto found
               = std::ranges::find(page.record().issue_comments, id, &api::GithubPullRequestIssueComment::id);
               found != page.record().issue_comments.end()) {
        body = found->body;
    }
    if (!body)
        return;
    // Opening an edit closes the reply box, and `start_reply` does the reverse, so at most one of
    // the two is open.
    reply_target_.reset();
    reply_error_.reset();
    auto input = ensure_input(edit_input_, "Edit comment...", window, cx);
    input.update(cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(*body, icx); });
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    edit_target_ = EditTarget { id, is_review_comment };
    edit_base_body_ = *body;
    edit_error_.reset();
    cx.notify();
}

void ConversationForms::cancel_edit(PageContext& cx)
{
    // Refused while `edit_write_` runs, which covers a save and also the delete of a review
    // comment, as both use that slot.
    if (edit_write_.in_flight() || !edit_target_)
        return;
    close_edit();
    cx.notify();
}

void ConversationForms::submit_edit(Page& page, PageContext& cx)
{
    if (busy() || !edit_target_)
        return;
    if (!page.record().details) {
        edit_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    if (!edit_base_body_ || !edit_input_)
        return;
    // No text to save means the form just closes. Blanking a comment therefore leaves it as it was
    // and deletes nothing.
    const auto body = next_overview_comment_body(edit_input_->read(cx).value(), *edit_base_body_);
    if (!body) {
        close_edit();
        cx.notify();
        return;
    }
    // The target is copied for the callback. The claim that follows comes after the other checks:
    // once it succeeds nothing returns before the write starts, so no review comment stays claimed
    // without a write to release it.
    const auto target_comment = *edit_target_;
    // The diff editor may be saving or deleting the same comment.
    if (target_comment.is_review_comment && !page.review_comment_writes().claim(target_comment.comment_id)) {
        edit_error_ = "This comment is still being saved";
        cx.notify();
        return;
    }
    edit_error_.reset();
    cx.notify();
    // One callback for both kinds: `auto result` is the answer of either call. It owns copies of
    // the id and kind, because `edit_target_` may be another by then.
    auto done = [review = target_comment.is_review_comment, id = target_comment.comment_id](
                    Page& page, auto result, bool same, PageContext& cx) {
        // Released before any return, for a failure and for a page that has moved on alike;
        // otherwise later claims on this comment would be refused.
        if (review)
            page.review_comment_writes().release(id);
        if (!result) {
            const std::string text = result.error().summary();
            if (same)
                page.conversation().edit_error_ = text;
            page.record_pr_error(
                review ? "github.pr.review_comment.update_overview" : "github.pr.issue_comment.update", text);
            return;
        }
        if (!same)
            return;
        // The result's type picks the list at compile time. `if constexpr` keeps each branch out
        // of the version for the other type, whose result would not fit its list.
        if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, api::GithubPullRequestReviewComment>) {
            page.change_review_comments([&](auto& comments) { replace_or_append(comments, std::move(*result)); });
            // The diff editor shows review comments too, so it is brought up to date with the new
            // text; conversation comments have no part in it.
            page.changes_tab().sync_review_comments(page, cx);
        } else {
            page.change_issue_comments(
                [&](auto& comments) { replace_or_append(comments, conversation_comment(*result)); });
        }
        page.conversation().close_edit();
    };
    auto slot = [](Page& page) -> PrWrite& { return page.conversation().edit_write_; };
    const CurrentPrContext target = write_target(*page.record().details);
    const std::uint64_t id = target_comment.comment_id;
    if (target_comment.is_review_comment)
        edit_write_.start(
            slot, page.api_client(), target, cx,
            [id, body = *body](const api::ApiClient& client, const CurrentPrContext& pr) {
                return client.update_pull_request_review_comment(pr.owner, pr.repo, pr.number, id, body);
            },
            done);
    else
        edit_write_.start(
            slot, page.api_client(), target, cx,
            [id, body = *body](const api::ApiClient& client, const CurrentPrContext& pr) {
                return client.update_issue_comment(pr.owner, pr.repo, pr.number, id, body);
            },
            done);
}

void ConversationForms::start_reply(const Page& page, std::uint64_t id, gui::Window& window, PageContext& cx)
{
    if (busy())
        return;
    if (std::ranges::find(page.record().review_comments, id, &api::GithubPullRequestReviewComment::id)
        == page.record().review_comments.end())
        return;
    auto input = ensure_input(reply_input_, "Reply to review comment...", window, cx);
    // Emptied each time, as the input is reused and may hold the last reply.
    input.update(cx, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    edit_target_.reset();
    edit_base_body_.reset();
    edit_error_.reset();
    reply_target_ = id;
    reply_error_.reset();
    cx.notify();
}

void ConversationForms::cancel_reply(PageContext& cx)
{
    // Refused while the reply is being sent, so a failure finds the box and its text still there.
    if (reply_write_.in_flight() || !reply_target_)
        return;
    reply_target_.reset();
    reply_error_.reset();
    cx.notify();
}

void ConversationForms::submit_reply(Page& page, PageContext& cx)
{
    if (busy() || !reply_target_)
        return;
    if (!page.record().details) {
        reply_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    if (!reply_input_)
        return;
    const std::string text(trim_unicode_whitespace(reply_input_->read(cx).value()));
    if (text.empty())
        return;
    reply_error_.reset();
    cx.notify();
    // `reply_target_` is copied into the call here, and the form stays open until the answer.
    // Failure leaves the target and the text in place for another try; success clears the target,
    // which closes the box.
    reply_write_.start([](Page& page) -> PrWrite& { return page.conversation().reply_write_; }, page.api_client(),
        write_target(*page.record().details), cx,
        [id = *reply_target_, text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.reply_pull_request_review_comment(pr.owner, pr.repo, pr.number, id, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestReviewComment> result, bool same, PageContext& cx) {
            if (!result) {
                const std::string text = result.error().summary();
                if (same)
                    page.conversation().reply_error_ = text;
                page.record_pr_error("github.pr.review_comment.reply_overview", text);
                return;
            }
            if (!same)
                return;
            // The list is changed before the sync, which is given the page to read it from.
            page.change_review_comments([&](auto& comments) { replace_or_append(comments, std::move(*result)); });
            page.changes_tab().sync_review_comments(page, cx);
            page.conversation().reply_target_.reset();
            page.conversation().reply_error_.reset();
        });
}

void ConversationForms::confirm_delete(std::uint64_t id, bool is_review_comment, gui::Window& window, PageContext& cx)
{
    if (busy())
        return;
    // The dialog may stay open longer than the page lives, so it holds a weak handle and does
    // nothing if the page is gone.
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::delete_comment_dialog().on_confirm(
            [weak, id, is_review_comment](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.conversation().submit_delete(page, id, is_review_comment, cx);
                });
                return true;
            }));
}

void ConversationForms::submit_delete(Page& page, std::uint64_t id, bool is_review_comment, PageContext& cx)
{
    // The state was checked before the dialog opened and may have changed while it waited, so it
    // is checked again.
    if (busy() || !page.record().details)
        return;
    const CurrentPrContext target = write_target(*page.record().details);
    auto call = [id, is_review_comment](const api::ApiClient& client, const CurrentPrContext& pr) {
        return is_review_comment ? client.delete_pull_request_review_comment(pr.owner, pr.repo, pr.number, id)
                                 : client.delete_issue_comment(pr.owner, pr.repo, pr.number, id);
    };
    // The comment leaves the list before the request is sent and is put back if that fails, so the
    // page does not wait for the answer.
    if (is_review_comment) {
        const auto& list = page.record().review_comments;
        auto found = std::ranges::find(list, id, &api::GithubPullRequestReviewComment::id);
        if (found == list.end())
            return;
        // Claimed only once the comment is known to be in the list, so the return above holds no
        // claim.
        if (!page.review_comment_writes().claim(id)) {
            edit_error_ = "This comment is still being saved";
            cx.notify();
            return;
        }
        // Position and copy are taken before the removal, which invalidates `found`. Removing the
        // second of three comments keeps index 1, and a failure hands 1 and the copy to
        // `put_back`.
        const std::size_t index = std::size_t(found - list.begin());
        auto removed = *found;
        page.change_review_comments([&](auto& comments) { comments.erase(comments.begin() + std::ptrdiff_t(index)); });
        edit_error_.reset();
        page.changes_tab().sync_review_comments(page, cx);
        cx.notify();
        edit_write_.start([](Page& page) -> PrWrite& { return page.conversation().edit_write_; }, page.api_client(),
            target, cx, call,
            [index, removed, id](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
                page.review_comment_writes().release(id);
                if (!result) {
                    const std::string text = result.error().summary();
                    if (same) {
                        // Done only if the same pull request is shown: the index belongs to that
                        // list.
                        page.change_review_comments([&](auto& comments) { put_back(comments, index, removed); });
                        page.conversation().edit_error_ = text;
                        page.changes_tab().sync_review_comments(page, cx);
                    }
                    page.record_pr_error("github.pr.review_comment.delete_overview", text);
                } else if (same && page.conversation().edit_target_
                    && page.conversation().edit_target_->comment_id == id) {
                    // With the comment gone, an edit form open on it has nothing to save to. After
                    // a failed delete the form stays, as its comment is back.
                    page.conversation().close_edit();
                }
            });
        return;
    }
    // Conversation comments follow the same steps without a claim or a sync. They use the
    // composer's slot and error line, so a failed delete is reported under the composer.
    const auto& list = page.record().issue_comments;
    auto found = std::ranges::find(list, id, &api::GithubPullRequestIssueComment::id);
    if (found == list.end())
        return;
    const std::size_t index = std::size_t(found - list.begin());
    auto removed = *found;
    page.change_issue_comments([&](auto& comments) { comments.erase(comments.begin() + std::ptrdiff_t(index)); });
    comment_error_.reset();
    cx.notify();
    comment_write_.start([](Page& page) -> PrWrite& { return page.conversation().comment_write_; }, page.api_client(),
        target, cx, call,
        [index, removed](Page& page, api::ApiResult<void> result, bool same, PageContext&) {
            if (!result) {
                const std::string text = result.error().summary();
                if (same) {
                    page.change_issue_comments([&](auto& comments) { put_back(comments, index, removed); });
                    page.conversation().comment_error_ = text;
                }
                page.record_pr_error("github.pr.issue_comment.delete", text);
            } else if (same) {
                page.conversation().comment_error_.reset();
            }
        });
}

gui::AnyElement ConversationForms::render_edit_box(std::string cancel_id, std::string save_id, PageContext& cx) const
{
    // No input exists until the first edit has started, so there is nothing to draw before that.
    if (!edit_input_)
        return gui::div();
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const bool can_save
        = !busy() && next_overview_comment_body(edit_input_->read(app).value(), edit_base_body_.value_or(""));
    auto weak = cx.weak_entity();
    auto box = gui::v_flex().gap(rems(0.5f)).child(kit::text_input(*edit_input_).id("pr-overview-edit-input"));
    if (edit_error_)
        box.child(gui::div().text_size(rems(0.75f)).text_color(OverviewColors::of(theme).danger).child(*edit_error_));
    ConfirmButton save { .id = std::move(save_id),
        .label = "Save",
        .disabled = !can_save,
        .loading = edit_write_.in_flight(),
        .on_click = on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().submit_edit(page, cx); }) };
    confirm_on_secondary_enter(box, save);
    box.child(form_buttons(std::move(cancel_id), false,
        on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().cancel_edit(cx); }),
        std::move(save)));
    return box;
}

gui::AnyElement ConversationForms::render_reply_box(std::string cancel_id, std::string save_id, PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // The whole box gives way to the spinner during the send. The text stays in `reply_input_`, so
    // after a failure the box comes back with it and the error.
    if (reply_write_.in_flight())
        return gui::h_flex()
            .gap(rems(0.5f))
            .items_center()
            .text_size(rems(0.8125f))
            .text_color(theme.colors.muted_foreground)
            .child(kit::spinner().small())
            .child("Replying...");
    if (!reply_input_)
        return gui::div();
    // There is no earlier text to compare with, so any text that is not blank can be sent.
    const bool can_save = !busy() && !trim_unicode_whitespace(reply_input_->read(app).value()).empty();
    auto weak = cx.weak_entity();
    auto box = gui::v_flex().gap(rems(0.5f)).child(kit::text_input(*reply_input_).id("pr-overview-reply-input"));
    if (reply_error_)
        box.child(gui::div().text_size(rems(0.75f)).text_color(OverviewColors::of(theme).danger).child(*reply_error_));
    // No loading state is set, as the early return above already covers the time of the send.
    ConfirmButton save { .id = std::move(save_id),
        .label = "Save",
        .disabled = !can_save,
        .on_click = on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().submit_reply(page, cx); }) };
    confirm_on_secondary_enter(box, save);
    box.child(form_buttons(std::move(cancel_id), false,
        on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.conversation().cancel_reply(cx); }),
        std::move(save)));
    return box;
}

} // namespace workspace::github_pr_details_page
