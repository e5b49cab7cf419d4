// The Review popover (review_panel.h): its form, the review write and its drawing.

#include "pages/github_pr_details_page/review_panel.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/radio_group.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// Shared by choose_decision and submit, so an author reads the same refusal whether it comes from
// picking a decision or from sending the review.
constexpr std::string_view kAuthorRefusal
    = "Pull request authors cannot approve or request changes on their own pull requests.";

} // namespace

void ReviewPanel::reset_for_load()
{
    decision_ = ReviewDecision::Comment;
    popover_open_ = false;
    // No app context is passed in here, so the comment text can't be cleared yet. The flag leaves
    // that to the next opening in set_popover_open.
    form_reset_pending_ = true;
    error_.reset();
}

// Resets only what the user entered and the error. The popover's open state, the pending-reset
// flag and the write slot are left to the callers, which is why cancel and apply_result set the
// first two themselves.
void ReviewPanel::clear_form(gui::App& app)
{
    decision_ = ReviewDecision::Comment;
    error_.reset();
    clear_input(body_, app);
}

// Closing through here only records the state, so a half-written comment and its decision are
// still there at the next opening. cancel is the path that discards them.
void ReviewPanel::set_popover_open(const Page& page, bool open, gui::Window& window, PageContext& cx)
{
    popover_open_ = open;
    if (open) {
        // The flag drops before the clearing, so one load causes one reset and later openings keep
        // the draft.
        if (form_reset_pending_) {
            form_reset_pending_ = false;
            clear_form(cx);
        }
        // Who is signed in can differ from when the decision was made, so a kept Approve or
        // Request changes is checked again against the current viewer.
        if (page.viewer_is_author(cx) && decision_ != ReviewDecision::Comment)
            decision_ = ReviewDecision::Comment;
        // Focus waits for the next frame, when the opened popover has had a chance to be drawn.
        // The input handle is captured by value because the callback runs after this call has
        // returned.
        window.on_next_frame(
            [input = body_](gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    }
    cx.notify();
}

void ReviewPanel::choose_decision(const Page& page, std::size_t index, PageContext& cx)
{
    // The index follows the order in which render_popover adds the radios, so reordering them
    // means changing this mapping too. An index other than 1 or 2 falls back to Comment.
    const ReviewDecision decision = index == 1 ? ReviewDecision::Approve
        : index == 2                           ? ReviewDecision::RequestChanges
                                               : ReviewDecision::Comment;
    // Picking 1 as the author therefore leaves Comment selected and shows the refusal, while a
    // permitted pick clears an older error.
    if (decision != ReviewDecision::Comment && page.viewer_is_author(cx)) {
        decision_ = ReviewDecision::Comment;
        error_ = std::string(kAuthorRefusal);
    } else {
        decision_ = decision;
        error_.reset();
    }
    cx.notify();
}

void ReviewPanel::cancel(PageContext& cx)
{
    popover_open_ = false;
    // The form is cleared right below, so a reset still owed from a load is settled and must not
    // wipe the next draft.
    form_reset_pending_ = false;
    clear_form(cx);
    cx.notify();
}

// Checks everything again instead of relying on the disabled button, because can_submit was
// computed at the last render and the state may have moved since. Refusals appear in the form; a
// second submit during a running write is ignored without a message.
void ReviewPanel::submit(Page& page, PageContext& cx)
{
    if (write_.in_flight())
        return;
    auto refuse = [&](std::string_view text) {
        error_ = std::string(text);
        cx.notify();
    };
    if (!page.record().details)
        return refuse("No pull request selected");
    // Text and decision are copied before the write starts, so edits made while it runs don't
    // change what is sent.
    const std::string text = body_.read(cx).value();
    const ReviewDecision decision = decision_;
    if (page.viewer_is_author(cx) && decision != ReviewDecision::Comment)
        return refuse(kAuthorRefusal);
    // Trimming serves only this test: a comment of spaces and newlines counts as blank, but
    // accepted text is sent as typed. An approval may go out with no text.
    if (decision != ReviewDecision::Approve && trim_unicode_whitespace(text).empty())
        return refuse("A review comment is required for this review type");

    const api::GithubPullRequestReviewEvent event = decision == ReviewDecision::Approve
        ? api::GithubPullRequestReviewEvent::Approve
        : decision == ReviewDecision::RequestChanges ? api::GithubPullRequestReviewEvent::RequestChanges
                                                     : api::GithubPullRequestReviewEvent::Comment;
    error_.reset();
    cx.notify();
    // The slot is passed as a function from the page to write_, not as a reference to this panel.
    // The request callback works from its own copies of event and text and takes owner, repo and
    // number from the context it is handed.
    write_.start([](Page& page) -> PrWrite& { return page.review().write_; }, page.api_client(),
        write_target(*page.record().details), cx,
        [event, text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.submit_pull_request_review(pr.owner, pr.repo, pr.number, event, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestReview> result, bool same, PageContext& cx) {
            // Even for the same pull request, the form and reviews are touched only if details are
            // present when the result arrives.
            apply_result(page, std::move(result), same && page.record().details, cx);
        });
}

// Static because it runs when the write ends and finds the panel through the page. The flag same
// separates what belongs to the pull request on screen from what is reported regardless.
void ReviewPanel::apply_result(
    Page& page, api::ApiResult<api::GithubPullRequestReview> result, bool same, PageContext& cx)
{
    ReviewPanel& panel = page.review();
    if (!result) {
        const std::string text = result.error().summary();
        // With another pull request showing, the error stays out of its form, but the breadcrumb
        // and the recorded error below are still written.
        if (same)
            panel.error_ = text;
        page.add_pr_breadcrumb("Submit PR review failed");
        page.record_pr_error("github.pr.review.submit", text);
        return;
    }
    page.add_pr_breadcrumb("Submit PR review succeeded");
    // The form is closed and cleared only for the pull request that was reviewed; otherwise it may
    // hold a draft for a different one. The returned review is put into the list at once, and the
    // refresh then runs without marking the reviews as loading.
    if (same) {
        panel.popover_open_ = false;
        panel.form_reset_pending_ = false;
        panel.clear_form(cx);
        page.change_reviews([&](auto& reviews) { replace_or_append(reviews, std::move(*result)); });
        page.drop_own_review_request(cx);
        page.refresh_reviews_for_current_pull_request(MarkLoading::No, cx);
    }
    // Runs whether or not the reviewed pull request is still shown, but only while signed in.
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx)))
        GithubPageHandle::refresh(cx);
    cx.app().refresh_windows();
}

gui::AnyElement ReviewPanel::render_popover(const Page& page, PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const bool author = page.viewer_is_author(app);
    const std::string text = body_.read(app).value();
    // Mirrors the refusals in submit: an author with Approve selected gets false, a blank Comment
    // gets false, and a blank Approve from someone else gets true.
    const bool can_submit = !write_.in_flight() && page.record().details
        && !(author && decision_ != ReviewDecision::Comment)
        && (decision_ == ReviewDecision::Approve || !trim_unicode_whitespace(text).empty());
    auto weak = cx.weak_entity();
    const OverviewColors colors = OverviewColors::of(theme);

    auto approve = kit::radio("pr-review-decision-approve").label("Approve");
    auto request_changes = kit::radio("pr-review-decision-request-changes").label("Request changes");
    if (author) {
        approve.disabled().tooltip("Pull request authors cannot approve their own pull requests.");
        request_changes.disabled().tooltip("Pull request authors cannot request changes on their own pull requests.");
    }
    // The closure copies the locals, so can_submit and the radios are fixed at this render, while
    // decision_, error_ and write_ are read through this when the content is built. Its captures
    // are const, hence the fresh kit::Radio copies below.
    auto content
        = [=, this, text = std::string(text)](kit::PopoverState&, gui::Window&, gui::Context<kit::PopoverState>&) {
              (void)text;
              auto column = gui::v_flex()
                                .id("pr-review-popover-content")
                                .w(px(360))
                                .gap(rems(0.625f))
                                .p(rems(0.75f))
                                .child(gui::div()
                                           .text_size(rems(0.875f))
                                           .font_weight(gui::FontWeight::Medium)
                                           .text_color(theme.colors.foreground)
                                           .child("Submit review"))
                                .child(kit::text_input(body_).id("pr-review-body"))
                                .child(kit::radio_group("pr-review-decision-group")
                                           .selected_index(std::size_t(decision_))
                                           .child(kit::radio("pr-review-decision-comment").label("Comment"))
                                           .child(kit::Radio(approve))
                                           .child(kit::Radio(request_changes))
                                           .on_click([weak](std::size_t index, gui::Window&, gui::App& app) {
                                               (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                                   page.review().choose_decision(page, index, cx);
                                               });
                                           }));
              if (error_)
                  column.child(message_line(*error_, colors.danger, "pr-review-error"));
              column.child(form_buttons("pr-review-cancel", write_.in_flight(),
                  on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.review().cancel(cx); }),
                  { .id = "pr-review-submit",
                      .label = "Submit review",
                      .disabled = !can_submit,
                      .loading = write_.in_flight(),
                      .on_click = on_page_click(
                          weak, [](Page& page, gui::Window&, PageContext& cx) { page.review().submit(page, cx); }) }));
              return gui::AnyElement(std::move(column));
          };
    // The panel owns the open state: the popover is told popover_open_, and its own open and close
    // requests go through set_popover_open, where the deferred reset and the focus happen.
    return kit::popover("pr-review-popover")
        .anchor(gui::Corner::TopRight)
        .open(popover_open_)
        .track_focus(body_.read(app).focus_handle())
        .on_open_change([weak](bool open, gui::Window& window, gui::App& app) {
            (void)weak.update(
                app, [&](Page& page, PageContext& cx) { page.review().set_popover_open(page, open, window, cx); });
        })
        .trigger(kit::button("pr-review-button")
                     .small()
                     .icon("icons/eye.svg")
                     .label("Review")
                     .child(kit::icon("chevron-down").size(rems(0.875f)))
                     .disabled(!page.record().details))
        .content(std::move(content));
}

} // namespace workspace::github_pr_details_page
