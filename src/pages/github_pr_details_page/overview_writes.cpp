// The Overview's conversation composer and description editing. Each write keeps its own
// slot: a refresh or a details reload never drops its outcome, and an outcome for a pull
// request no longer shown only clears its busy flag, save that a failed conversation
// comment is told in a notification and its text kept as that pull request's draft.

#include "gfm_markdown_viewer/preview_segments.h"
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

// Maps the backend's reply for a written conversation comment onto the type held in
// record.issue_comments. Both the composer and the comment editor use it, so a posted and an
// edited comment reach the list in the same shape. A reply without a body gives an empty string,
// and one without a user leaves comment.user as it was default-constructed.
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

} // namespace

// ---- the composer ----

gui::AnyElement GithubPrDetailsPage::render_overview_add_comment_section(gui::Window&, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // Text made of white space alone counts as empty, so " \n " leaves the button disabled.
    // submit_overview_issue_comment_create applies the same trim again, because it can also be
    // called without the button.
    const bool empty = trim_unicode_whitespace(inputs_.comment_input.read(app).value()).empty();
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("pr-overview-add-comment")
                      .gap(rems(0.5f))
                      .pl(px(52))
                      .child(kit::text_input(inputs_.comment_input).id("pr-overview-comment-input"));
    if (forms.comment_error)
        column.child(gui::div()
                         .id("pr-overview-comment-error")
                         .text_size(rems(0.75f))
                         .text_color(OverviewColors::of(theme).danger)
                         .child(*forms.comment_error));
    // The busy check is the same one that guards editing, replying, deleting and the description,
    // so a new comment cannot be started while it reports a write.
    const bool disabled = forms.overview_comment_busy() || empty;
    // The handler goes through a weak handle, so a drawn button does not keep the page alive.
    auto send = on_page_click(
        weak, [](Page& page, gui::Window&, PageContext& cx) { page.submit_overview_issue_comment_create(cx); });
    // The key binding takes its copy of the handler here; the button below moves the original
    // away, so this call has to stay first.
    kit::press_on_secondary_enter(column, !disabled, send);
    column.child(gui::h_flex().justify_end().child(kit::button("pr-overview-issue-comment-save")
                                                       .small()
                                                       .primary()
                                                       .label("Comment")
                                                       .disabled(disabled)
                                                       .on_click(std::move(send))));
    return column;
}

// Posts the composer's trimmed text to the pull request shown now. Everything the reply needs is
// captured by value, because the user may have moved to another pull request before it arrives.
// The input keeps its text until the post succeeds, so a failure costs the user nothing.
void GithubPrDetailsPage::submit_overview_issue_comment_create(PageContext& cx)
{
    // A second press while a write runs is dropped silently; starting again would reuse a slot
    // whose outcome is still due.
    if (forms.overview_comment_busy())
        return;
    if (!record.details) {
        forms.comment_error = "No pull request selected";
        cx.notify();
        return;
    }
    // An owned copy, since the request and its outcome handler both run after this function has
    // returned. The handler also compares it with the stored draft.
    const std::string text(trim_unicode_whitespace(inputs_.comment_input.read(cx).value()));
    if (text.empty())
        return;
    // Fixed before the write starts: the handler uses it to find the right draft and to name the
    // pull request in the notification, even when record describes another one by then.
    const CurrentPrContext target = write_target(*record.details);
    forms.comment_error.reset();
    cx.notify();
    // The slot is given as a function of the page rather than as a reference, so whoever finishes
    // the write can find it again from the page it is handed. The handler's flag same says whether
    // the page still shows the pull request the write was sent for.
    forms.issue_comment_write.start([](Page& page) -> PrWrite& { return page.forms.issue_comment_write; }, api_client_,
        target, cx,
        [text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.create_issue_comment(pr.owner, pr.repo, pr.number, text);
        },
        [target, text](Page& page, api::ApiResult<api::GithubIssueDetailsComment> result, bool same, PageContext& cx) {
            // Drafts are keyed by pull request. After a successful late post, the draft is
            // compared trimmed because the sent text was trimmed: a draft of "  Ship it\n" matches
            // "Ship it" and is erased, while "Ship it, please" differs and stays.
            auto& drafts = page.forms.comment_drafts;
            if (!result) {
                const std::string error = result.error().summary();
                if (same) {
                    // The composer still holds the text, so showing the error next to it is enough
                    // and no draft or notification is needed.
                    page.forms.comment_error = error;
                } else {
                    // The user is elsewhere: the text waits with its own pull request (the
                    // draft the user left there, else what was sent).
                    drafts.try_emplace(comment_draft_key(target), text);
                    page.push_page_notification(kit::Notification { .type = kit::NotificationType::Error,
                                                    .title = "Comment on " + comment_draft_key(target) + " failed",
                                                    .message = error + " (its text is kept with that pull request)" },
                        cx);
                }
                // Recorded whether or not the pull request is still shown, so a late failure is
                // not lost here either.
                page.record_pr_error("github.pr.issue_comment.create", error);
            } else if (!same) {
                // Posted: its text is no draft any more, unless the user changed it.
                if (auto draft = drafts.find(comment_draft_key(target));
                    draft != drafts.end() && trim_unicode_whitespace(draft->second) == text)
                    drafts.erase(draft);
            } else {
                auto comment = conversation_comment(*result);
                auto& list = page.record.issue_comments;
                // A refresh that ran during the post may already have loaded the new comment.
                // Looking it up by id replaces that entry instead of listing the comment twice.
                auto found = std::ranges::find(list, comment.id, &api::GithubPullRequestIssueComment::id);
                if (found != list.end())
                    *found = std::move(comment);
                else
                    list.push_back(std::move(comment));
                // Each change this code makes to a comment list is paired with a bump of this
                // revision. A new path that changes either list has to do the same, or whatever
                // compares revisions will not notice it.
                ++page.record.timeline_revision;
                page.forms.comment_error.reset();
                clear_input(page.inputs_.comment_input, cx);
            }
        });
}

// ---- description editing ----

void GithubPrDetailsPage::start_pr_description_edit(gui::Window& window, PageContext& cx)
{
    // Opening replaces the input's text and the base, so it is refused while a write is running;
    // otherwise a description being saved could lose the text it was sent from.
    if (forms.overview_comment_busy() || !record.details)
        return;
    // A pull request without a description is edited as an empty text.
    const std::string body = record.details->body.value_or("");
    // The input is created on first use and then kept, so later edits reuse it and just replace
    // its value below. That is why an abandoned edit does not show up the next time.
    if (!forms.description_input) {
        auto input = kit::InputState::create(window, cx);
        input.update(cx, [](kit::InputState& state, gui::Context<kit::InputState>& icx) {
            state.set_placeholder("Edit description...", icx);
            state.multi_line(6);
        });
        forms.description_input = std::move(input);
    }
    forms.description_input->update(
        cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(body, icx); });
    // The editor is not drawn until description_editing is set and the page redraws, so focusing
    // waits for the next frame. The lambda holds its own handle to the input.
    window.on_next_frame([input = *forms.description_input](
                             gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    forms.description_editing = true;
    // The base is the text the edit began from. Submitting compares against it rather than against
    // record.details, which a reload may have changed meanwhile.
    forms.description_base = body;
    forms.description_error.reset();
    cx.notify();
}

// Cancelling is refused while the save is in flight, because its outcome still has to close the
// editor or show an error in it. The typed text stays in the input, but the next start overwrites
// it.
void GithubPrDetailsPage::cancel_pr_description_edit(PageContext& cx)
{
    if (forms.description_write.in_flight() || !forms.description_editing)
        return;
    forms.description_editing = false;
    forms.description_base.reset();
    forms.description_error.reset();
    cx.notify();
}

// Saves the description if it differs from the base, and closes the editor without a request if it
// does not. Unlike a comment, a description may be emptied: blank text over a base of "Fix" counts
// as a change and is sent.
void GithubPrDetailsPage::submit_pr_description_edit(PageContext& cx)
{
    if (!forms.description_editing || forms.overview_comment_busy())
        return;
    if (!record.details) {
        forms.description_error = "No pull request selected";
        cx.notify();
        return;
    }
    if (!forms.description_input)
        return;
    const std::string text(trim_unicode_whitespace(forms.description_input->read(cx).value()));
    // Both sides are trimmed, so a base of "Fix\n" and an input of "  Fix" are equal and nothing
    // is sent. The three fields are reset together, as in cancelling, so no stale base or error is
    // left behind.
    if (text == trim_unicode_whitespace(forms.description_base.value_or(""))) {
        forms.description_editing = false;
        forms.description_base.reset();
        forms.description_error.reset();
        cx.notify();
        return;
    }
    forms.description_error.reset();
    cx.notify();
    // The write has its own slot, apart from those of the comments, so its in_flight() can drive
    // the editor's loading state alone.
    forms.description_write.start([](Page& page) -> PrWrite& { return page.forms.description_write; }, api_client_,
        write_target(*record.details), cx,
        [text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.update_pull_request_description(pr.owner, pr.repo, pr.number, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestDescriptionUpdate> result, bool same, PageContext& cx) {
            if (!result) {
                const std::string text = result.error().summary();
                // On failure description_editing and the base are left alone: the editor stays
                // open with the user's text, ready for another try.
                if (same)
                    page.forms.description_error = text;
                page.record_pr_error("github.pr.description.update", text);
                return;
            }
            // By now record and the editor fields belong to another pull request, so they must not
            // be touched.
            if (!same)
                return;
            // The details may be absent when the reply comes. Then there is nothing to update, but
            // the editor is still closed below.
            if (page.record.details) {
                // The body is taken from the reply, not from the text sent, so the page shows what
                // the backend stored.
                page.record.details->body = result->body;
                page.record.details->updated_at = result->updated_at;
                // The code references belong to the old body and have to be rebuilt with it. A
                // reply without a body clears them.
                page.record.description_code_references = result->body
                    ? gfm_markdown_viewer::extract_github_blob_line_references(*result->body)
                    : std::vector<gfm_markdown_viewer::GithubBlobLineReference> {};
                // A copy is handed over, so the call does not depend on the list inside record
                // staying unchanged while it runs.
                const auto references = page.record.description_code_references;
                page.schedule_code_reference_fetches(references, cx);
            }
            page.forms.description_editing = false;
            page.forms.description_base.reset();
            page.forms.description_error.reset();
        });
}

// Draws the editor from the state that the start, cancel and submit methods keep. It needs
// record.details to be loaded, since the pull request's number goes into the button ids, as in
// "pr-description-edit-save-42".
gui::AnyElement GithubPrDetailsPage::render_description_editor(PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    if (!forms.description_input)
        return gui::div();
    const std::string number = std::to_string(record.details->number);
    // The same comparison as in submit_pr_description_edit, so Save is enabled just when there is
    // a change to send. The two have to be kept in step.
    const bool unchanged = trim_unicode_whitespace(forms.description_input->read(app).value())
        == trim_unicode_whitespace(forms.description_base.value_or(""));
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("pr-description-editor")
                      .gap(rems(0.5f))
                      .child(kit::text_input(*forms.description_input)
                                 .id("pr-description-input")
                                 .disabled(forms.description_write.in_flight()));
    if (forms.description_error)
        column.child(gui::div()
                         .text_size(rems(0.75f))
                         .text_color(OverviewColors::of(theme).danger)
                         .child(*forms.description_error));
    // The button is disabled for any write the busy check reports, but shows loading for the
    // description's own save alone.
    ConfirmButton save { .id = "pr-description-edit-save-" + number,
        .label = "Save",
        .disabled = unchanged || forms.overview_comment_busy(),
        .loading = forms.description_write.in_flight(),
        .on_click
        = on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.submit_pr_description_edit(cx); }) };
    // This has to come before save is moved into the button row, because the key binding reads it.
    confirm_on_secondary_enter(column, save);
    column.child(form_buttons("pr-description-edit-cancel-" + number, forms.description_write.in_flight(),
        on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.cancel_pr_description_edit(cx); }),
        std::move(save)));
    return column;
}

} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {

// ---- editing, replying to and deleting Overview comments ----

std::optional<std::string> next_overview_comment_body(std::string_view text, std::string_view base)
{
    // Gives the body to send, or nothing when there is no reason to send one. With a base of
    // "old", "  new \n" gives "new", while " old " and " \n" both give nothing. The result is a
    // copy, as trimmed merely points into the caller's text.
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty() || trimmed == trim_unicode_whitespace(base))
        return std::nullopt;
    return std::string(trimmed);
}

namespace {

// Creates the input on first use and returns a handle to the same one afterwards. The placeholder
// is therefore set once, and callers must set the value each time they open a box, or the previous
// text would reappear.
gui::Entity<kit::InputState> ensure_input(
    std::optional<gui::Entity<kit::InputState>>& slot, const char* placeholder, gui::Window& window, gui::App& app)
{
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

// Resets the three fields that describe an open edit, which must go together: a target without its
// base makes submitting return early. The input itself is kept for reuse. It does not ask for a
// redraw.
void GithubPrDetailsPage::clear_overview_edit_state()
{
    forms.overview_edit_target.reset();
    forms.overview_edit_base_body.reset();
    forms.overview_edit_error.reset();
}

// Opens the edit box on a comment of either list. The flag picks the list to search, and it is
// stored with the id because submitting needs it again to choose the backend call.
void GithubPrDetailsPage::start_overview_comment_edit(
    std::uint64_t id, bool is_review_comment, gui::Window& window, PageContext& cx)
{
    if (forms.overview_comment_busy())
        return;
    // The optional tells a missing comment from an empty one: an id that is not in the list opens
    // nothing, while a comment with an empty body can still be edited.
    std::optional<std::string> body;
    if (is_review_comment) {
        if (auto found = std::ranges::find(record.review_comments, id, &api::GithubPullRequestReviewComment::id);
            found != record.review_comments.end())
            body = found->body;
    } else if (auto found = std::ranges::find(record.issue_comments, id, &api::GithubPullRequestIssueComment::id);
               found != record.issue_comments.end()) {
        body = found->body;
    }
    if (!body)
        return;
    // One box is open at a time: starting an edit closes a reply, and starting a reply closes an
    // edit. This comes after the lookup, so a failed start leaves the open reply alone.
    forms.overview_reply_target.reset();
    forms.overview_reply_error.reset();
    auto input = ensure_input(forms.overview_edit_input, "Edit comment...", window, cx);
    input.update(cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(*body, icx); });
    // Focus waits a frame because the box is not drawn until the target below is set.
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    forms.overview_edit_target = OverviewForms::EditTarget { id, is_review_comment };
    forms.overview_edit_base_body = *body;
    forms.overview_edit_error.reset();
    cx.notify();
}

// Refused while comment_edit_write runs. That slot also carries the deletion of a review comment,
// so an edit cannot be cancelled during one either.
void GithubPrDetailsPage::cancel_overview_comment_edit(PageContext& cx)
{
    if (forms.comment_edit_write.in_flight() || !forms.overview_edit_target)
        return;
    clear_overview_edit_state();
    cx.notify();
}

// Sends the edited body through the call that fits the kind of comment, and shares one outcome
// handler between both. The box stays open on failure, so the text can be sent again.
void GithubPrDetailsPage::submit_overview_comment_edit(PageContext& cx)
{
    if (forms.overview_comment_busy() || !forms.overview_edit_target)
        return;
    if (!record.details) {
        forms.overview_edit_error = "No pull request selected";
        cx.notify();
        return;
    }
    if (!forms.overview_edit_base_body || !forms.overview_edit_input)
        return;
    const auto body
        = next_overview_comment_body(forms.overview_edit_input->read(cx).value(), *forms.overview_edit_base_body);
    // Unchanged and blank texts both end here: the box closes and the comment keeps its body.
    // Emptying the text is thus no way to delete a comment.
    if (!body) {
        clear_overview_edit_state();
        cx.notify();
        return;
    }
    // The checks that can return early stand before the claim below. Once an id is claimed it is
    // the outcome handler that releases it, so a return added between the claim and the start
    // would leave the comment blocked.
    const auto target_comment = *forms.overview_edit_target;
    // The diff editor may be saving or deleting the same comment.
    if (target_comment.is_review_comment && !review_comment_writes_.claim(target_comment.comment_id)) {
        // The box stays open with its text, so the user can save again once the other write is
        // done.
        forms.overview_edit_error = "This comment is still being saved";
        cx.notify();
        return;
    }
    forms.overview_edit_error.reset();
    cx.notify();
    // The result parameter is generic because the two calls answer with different types; the same
    // handler is instantiated for each. It captures the id itself, since the edit target may be
    // gone when it runs.
    auto done = [review = target_comment.is_review_comment, id = target_comment.comment_id](
                    Page& page, auto result, bool same, PageContext& cx) {
        // Released before anything else, so the claim is given up on success, on failure and when
        // another pull request is shown.
        if (review)
            page.review_comment_writes_.release(id);
        if (!result) {
            const std::string text = result.error().summary();
            if (same)
                page.forms.overview_edit_error = text;
            page.record_pr_error(
                review ? "github.pr.review_comment.update_overview" : "github.pr.issue_comment.update", text);
            return;
        }
        if (!same)
            return;
        // The reply's type decides at compile time which list is updated. Review comments are
        // shown in the changes tab too, so that tab is synced; a conversation comment has to be
        // converted first.
        if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, api::GithubPullRequestReviewComment>) {
            replace_or_append(page.record.review_comments, std::move(*result));
            page.changes_tab().sync_review_comments(page, cx);
        } else {
            replace_or_append(page.record.issue_comments, conversation_comment(*result));
        }
        ++page.record.timeline_revision;
        page.clear_overview_edit_state();
    };
    auto slot = [](Page& page) -> PrWrite& { return page.forms.comment_edit_write; };
    const CurrentPrContext target = write_target(*record.details);
    const std::uint64_t id = target_comment.comment_id;
    // Conversation comments take no claim, so nothing is released for them. Each branch copies the
    // body into its request, which outlives this function.
    if (target_comment.is_review_comment)
        forms.comment_edit_write.start(
            slot, api_client_, target, cx,
            [id, body = *body](const api::ApiClient& client, const CurrentPrContext& pr) {
                return client.update_pull_request_review_comment(pr.owner, pr.repo, pr.number, id, body);
            },
            done);
    else
        forms.comment_edit_write.start(
            slot, api_client_, target, cx,
            [id, body = *body](const api::ApiClient& client, const CurrentPrContext& pr) {
                return client.update_issue_comment(pr.owner, pr.repo, pr.number, id, body);
            },
            done);
}

// Opens an empty reply box under a review comment. The comment must still be in the list;
// otherwise the call does nothing and any open box stays.
void GithubPrDetailsPage::start_overview_review_comment_reply(std::uint64_t id, gui::Window& window, PageContext& cx)
{
    if (forms.overview_comment_busy())
        return;
    if (std::ranges::find(record.review_comments, id, &api::GithubPullRequestReviewComment::id)
        == record.review_comments.end())
        return;
    auto input = ensure_input(forms.overview_reply_input, "Reply to review comment...", window, cx);
    // The input is shared by successive replies, so it is emptied here, or the text of an earlier
    // reply would be offered under another comment.
    input.update(cx, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
    window.on_next_frame([input](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    forms.overview_edit_target.reset();
    forms.overview_edit_base_body.reset();
    forms.overview_edit_error.reset();
    forms.overview_reply_target = id;
    forms.overview_reply_error.reset();
    cx.notify();
}

void GithubPrDetailsPage::cancel_overview_review_comment_reply(PageContext& cx)
{
    if (forms.reply_write.in_flight() || !forms.overview_reply_target)
        return;
    forms.overview_reply_target.reset();
    forms.overview_reply_error.reset();
    cx.notify();
}

// Posts the reply and adds the returned comment to the list. The list is not touched before the
// backend has answered, so a failure needs no undoing.
void GithubPrDetailsPage::submit_overview_review_comment_reply(PageContext& cx)
{
    if (forms.overview_comment_busy() || !forms.overview_reply_target)
        return;
    if (!record.details) {
        forms.overview_reply_error = "No pull request selected";
        cx.notify();
        return;
    }
    if (!forms.overview_reply_input)
        return;
    const std::string text(trim_unicode_whitespace(forms.overview_reply_input->read(cx).value()));
    // Blank text leaves the reply box open, unlike an edit, where it closes the box.
    if (text.empty())
        return;
    forms.overview_reply_error.reset();
    cx.notify();
    // The id is copied out of the target now, since the request must not depend on the form's
    // state later.
    forms.reply_write.start([](Page& page) -> PrWrite& { return page.forms.reply_write; }, api_client_,
        write_target(*record.details), cx,
        [id = *forms.overview_reply_target, text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.reply_pull_request_review_comment(pr.owner, pr.repo, pr.number, id, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestReviewComment> result, bool same, PageContext& cx) {
            if (!result) {
                const std::string text = result.error().summary();
                // The target is kept, so the box comes back with the typed text and this error.
                if (same)
                    page.forms.overview_reply_error = text;
                page.record_pr_error("github.pr.review_comment.reply_overview", text);
                return;
            }
            if (!same)
                return;
            replace_or_append(page.record.review_comments, std::move(*result));
            ++page.record.timeline_revision;
            // The changes tab shows the same review comments, so it is synced after the list has
            // the new one.
            page.changes_tab().sync_review_comments(page, cx);
            page.forms.overview_reply_target.reset();
            page.forms.overview_reply_error.reset();
        });
}

// Asks before deleting. The dialog can stay open while the page changes, so it holds a weak handle
// and the comment's id, not a pointer into the list, and submit_overview_comment_delete checks the
// state afresh on confirmation.
void GithubPrDetailsPage::confirm_overview_comment_delete(
    std::uint64_t id, bool is_review_comment, gui::Window& window, PageContext& cx)
{
    if (forms.overview_comment_busy())
        return;
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog("Delete comment?", std::string("This comment will be permanently deleted."))
            .confirm_label("Delete")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger)
            .on_confirm([weak, id, is_review_comment](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.submit_overview_comment_delete(id, is_review_comment, cx);
                });
                return true;
            }));
}

// Removes the comment from the list at once and sends the request afterwards; a failure puts it
// back at its old index. The two kinds use different slots and error fields: review comments share
// those of the comment editor, conversation comments those of the composer.
void GithubPrDetailsPage::submit_overview_comment_delete(std::uint64_t id, bool is_review_comment, PageContext& cx)
{
    if (forms.overview_comment_busy() || !record.details)
        return;
    const CurrentPrContext target = write_target(*record.details);
    // One callable serves both kinds, so it captures the flag and picks the call when it runs.
    auto call = [id, is_review_comment](const api::ApiClient& client, const CurrentPrContext& pr) {
        return is_review_comment ? client.delete_pull_request_review_comment(pr.owner, pr.repo, pr.number, id)
                                 : client.delete_issue_comment(pr.owner, pr.repo, pr.number, id);
    };
    if (is_review_comment) {
        auto& list = record.review_comments;
        auto found = std::ranges::find(list, id, &api::GithubPullRequestReviewComment::id);
        if (found == list.end())
            return;
        // Claimed after the lookup, because the return for a missing comment would otherwise leave
        // the id claimed. A comment being saved elsewhere stays in the list.
        if (!review_comment_writes_.claim(id)) {
            forms.overview_edit_error = "This comment is still being saved";
            cx.notify();
            return;
        }
        // The position and the comment are kept before erase invalidates the iterator. Deleting c
        // from a, b, c, d remembers index 2, so a refused delete can restore that order.
        const std::size_t index = std::size_t(found - list.begin());
        auto removed = std::move(*found);
        list.erase(found);
        ++record.timeline_revision;
        forms.overview_edit_error.reset();
        changes_tab_.sync_review_comments(*this, cx);
        cx.notify();
        forms.comment_edit_write.start([](Page& page) -> PrWrite& { return page.forms.comment_edit_write; },
            api_client_, target, cx, call,
            [index, removed, id](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
                // The claim ends with the request, whatever its outcome and whichever pull request
                // is shown.
                page.review_comment_writes_.release(id);
                if (!result) {
                    const std::string text = result.error().summary();
                    // The index means something just for the list it was taken from, so the
                    // comment is not put back when another pull request is shown; the error is
                    // still recorded.
                    if (same) {
                        put_back(page.record.review_comments, index, removed);
                        ++page.record.timeline_revision;
                        page.forms.overview_edit_error = text;
                        // The tab was synced without the comment when it was removed, so it needs
                        // a second sync now that the comment is back.
                        page.changes_tab().sync_review_comments(page, cx);
                    }
                    page.record_pr_error("github.pr.review_comment.delete_overview", text);
                } else if (same && page.forms.overview_edit_target
                    && page.forms.overview_edit_target->comment_id == id) {
                    // The edit box may have been open on the comment that was deleted; left open,
                    // it would offer to save a comment that no longer exists. A box on another
                    // comment is not disturbed.
                    page.clear_overview_edit_state();
                }
            });
        return;
    }
    auto& list = record.issue_comments;
    auto found = std::ranges::find(list, id, &api::GithubPullRequestIssueComment::id);
    if (found == list.end())
        return;
    const std::size_t index = std::size_t(found - list.begin());
    auto removed = std::move(*found);
    list.erase(found);
    ++record.timeline_revision;
    // An earlier error would otherwise stand beside the composer as if it belonged to this delete.
    forms.comment_error.reset();
    cx.notify();
    // The composer's slot is used here, so a post and a conversation delete cannot overlap, and a
    // failed delete is shown in the composer's error line.
    forms.issue_comment_write.start([](Page& page) -> PrWrite& { return page.forms.issue_comment_write; }, api_client_,
        target, cx, call,
        [index, removed](Page& page, api::ApiResult<void> result, bool same, PageContext&) {
            if (!result) {
                const std::string text = result.error().summary();
                if (same) {
                    put_back(page.record.issue_comments, index, removed);
                    ++page.record.timeline_revision;
                    page.forms.comment_error = text;
                }
                page.record_pr_error("github.pr.issue_comment.delete", text);
            } else if (same) {
                page.forms.comment_error.reset();
            }
        });
}

} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {

// Draws the edit box with ids chosen by the caller, so that the buttons can be told apart by
// comment. Before the first edit there is no input, and an empty element is returned.
gui::AnyElement GithubPrDetailsPage::render_overview_edit_box(
    std::string cancel_id, std::string save_id, PageContext& cx)
{
    if (!forms.overview_edit_input)
        return gui::div();
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // Runs the very function that submitting uses, so Save is disabled for the texts that would
    // close the box without a request.
    const bool can_save = !forms.overview_comment_busy()
        && next_overview_comment_body(
            forms.overview_edit_input->read(app).value(), forms.overview_edit_base_body.value_or(""));
    auto weak = cx.weak_entity();
    auto box
        = gui::v_flex().gap(rems(0.5f)).child(kit::text_input(*forms.overview_edit_input).id("pr-overview-edit-input"));
    if (forms.overview_edit_error)
        box.child(gui::div()
                      .text_size(rems(0.75f))
                      .text_color(OverviewColors::of(theme).danger)
                      .child(*forms.overview_edit_error));
    ConfirmButton save { .id = std::move(save_id),
        .label = "Save",
        .disabled = !can_save,
        .loading = forms.comment_edit_write.in_flight(),
        .on_click = on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.submit_overview_comment_edit(cx); }) };
    // The shortcut gets the button's state and handler while save is still whole; the row below
    // moves it away.
    confirm_on_secondary_enter(box, save);
    box.child(form_buttons(std::move(cancel_id), false,
        on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.cancel_overview_comment_edit(cx); }),
        std::move(save)));
    return box;
}

// Draws the reply box, or a spinner while the reply is being sent. The input lives in forms rather
// than in the drawn elements, so its text survives the spinner and is back if the reply fails.
gui::AnyElement GithubPrDetailsPage::render_overview_reply_box(
    std::string cancel_id, std::string save_id, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    if (forms.reply_write.in_flight())
        return gui::h_flex()
            .gap(rems(0.5f))
            .items_center()
            .text_size(rems(0.8125f))
            .text_color(theme.colors.muted_foreground)
            .child(kit::spinner().small())
            .child("Replying...");
    if (!forms.overview_reply_input)
        return gui::div();
    // Any text that is not blank can be sent; there is no base to compare a reply with.
    const bool can_save = !forms.overview_comment_busy()
        && !trim_unicode_whitespace(forms.overview_reply_input->read(app).value()).empty();
    auto weak = cx.weak_entity();
    auto box = gui::v_flex()
                   .gap(rems(0.5f))
                   .child(kit::text_input(*forms.overview_reply_input).id("pr-overview-reply-input"));
    if (forms.overview_reply_error)
        box.child(gui::div()
                      .text_size(rems(0.75f))
                      .text_color(OverviewColors::of(theme).danger)
                      .child(*forms.overview_reply_error));
    // No loading state is set, because a running reply has already returned the spinner above.
    ConfirmButton save { .id = std::move(save_id),
        .label = "Save",
        .disabled = !can_save,
        .on_click = on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.submit_overview_review_comment_reply(cx); }) };
    confirm_on_secondary_enter(box, save);
    box.child(form_buttons(std::move(cancel_id), false,
        on_page_click(
            weak, [](Page& page, gui::Window&, PageContext& cx) { page.cancel_overview_review_comment_reply(cx); }),
        std::move(save)));
    return box;
}

} // namespace workspace::github_pr_details_page
