// The header's actions: the Review popover, the Merge popover's place (merge_panel.h) and
// the actions menu (view on GitHub, update branch, draft and ready for review). Each write keeps a slot of its own
// and always reports its outcome; an answer for a pull request no longer shown clears its
// busy flag and changes nothing else.

#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/radio_group.h"
#include "kit/root.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/merge_status.h"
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

constexpr std::string_view kAuthorRefusal
    = "Pull request authors cannot approve or request changes on their own pull requests.";
constexpr std::string_view kStatusNotification = "pr-status-action";

std::string input_text(const gui::Entity<kit::InputState>& input, gui::App& app)
{
    return input.read(app).value();
}

} // namespace

bool GithubPrDetailsPage::viewer_is_author(gui::App& app) const
{
    if (!record.details)
        return false;
    const auto login = current_github_login(app);
    return login && equal_ignoring_ascii_case(*login, record.details->author.login);
}

void GithubPrDetailsPage::push_page_notification(kit::Notification notification, gui::App& app) const
{
    if (gui::Window* window = app.window(page_window_))
        kit::push_notification(*window, app, std::move(notification));
}

gui::AnyElement GithubPrDetailsPage::render_header_actions(gui::Window& window, PageContext& cx)
{
    auto actions = gui::h_flex().id("pr-header-actions").items_center().gap(rems(0.375f));
    if (!record.details || !record.details->draft)
        actions.child(merge_.render_popover(*this, cx));
    actions.child(render_review_popover(window, cx));
    return actions;
}

// ---- review ----

void GithubPrDetailsPage::set_review_popover_open(bool open, gui::Window& window, PageContext& cx)
{
    forms.review_popover_open = open;
    if (open) {
        if (forms.review_form_reset_pending) {
            forms.review_form_reset_pending = false;
            forms.review_decision = ReviewDecision::Comment;
            forms.review_error.reset();
            clear_input(inputs.review_body_input, cx);
        }
        if (viewer_is_author(cx) && forms.review_decision != ReviewDecision::Comment)
            forms.review_decision = ReviewDecision::Comment;
        window.on_next_frame([input = inputs.review_body_input](
                                 gui::Window& window, gui::App& app) { window.focus(input.read(app).focus_handle()); });
    }
    cx.notify();
}

void GithubPrDetailsPage::choose_review_decision(std::size_t index, PageContext& cx)
{
    const ReviewDecision decision = index == 1 ? ReviewDecision::Approve
        : index == 2                           ? ReviewDecision::RequestChanges
                                               : ReviewDecision::Comment;
    if (decision != ReviewDecision::Comment && viewer_is_author(cx)) {
        forms.review_decision = ReviewDecision::Comment;
        forms.review_error = std::string(kAuthorRefusal);
    } else {
        forms.review_decision = decision;
        forms.review_error.reset();
    }
    cx.notify();
}

void GithubPrDetailsPage::cancel_review(PageContext& cx)
{
    forms.review_popover_open = false;
    forms.review_form_reset_pending = false;
    forms.review_decision = ReviewDecision::Comment;
    forms.review_error.reset();
    clear_input(inputs.review_body_input, cx);
    cx.notify();
}

void GithubPrDetailsPage::submit_pull_request_review(gui::Window&, PageContext& cx)
{
    if (forms.review_write.in_flight())
        return;
    auto refuse = [&](std::string_view text) {
        forms.review_error = std::string(text);
        cx.notify();
    };
    if (!record.details)
        return refuse("No pull request selected");
    const std::string text = input_text(inputs.review_body_input, cx);
    const ReviewDecision decision = forms.review_decision;
    if (viewer_is_author(cx) && decision != ReviewDecision::Comment)
        return refuse(kAuthorRefusal);
    if (decision != ReviewDecision::Approve && trim_unicode_whitespace(text).empty())
        return refuse("A review comment is required for this review type");

    const api::GithubPullRequestReviewEvent event = decision == ReviewDecision::Approve
        ? api::GithubPullRequestReviewEvent::Approve
        : decision == ReviewDecision::RequestChanges ? api::GithubPullRequestReviewEvent::RequestChanges
                                                     : api::GithubPullRequestReviewEvent::Comment;
    forms.review_error.reset();
    cx.notify();
    forms.review_write.start([](Page& page) -> PrWrite& { return page.forms.review_write; }, api_client_,
        write_target(*record.details), cx,
        [event, text](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.submit_pull_request_review(pr.owner, pr.repo, pr.number, event, text);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestReview> result, bool same, PageContext& cx) {
            page.apply_review_result(std::move(result), same && page.record.details, cx);
        });
}

void GithubPrDetailsPage::apply_review_result(
    api::ApiResult<api::GithubPullRequestReview> result, bool same, PageContext& cx)
{
    if (!result) {
        const std::string text = result.error().summary();
        if (same)
            forms.review_error = text;
        add_pr_breadcrumb("Submit PR review failed");
        record_pr_error("github.pr.review.submit", text);
        return;
    }
    add_pr_breadcrumb("Submit PR review succeeded");
    if (same) {
        forms.review_popover_open = false;
        forms.review_form_reset_pending = false;
        forms.review_decision = ReviewDecision::Comment;
        forms.review_error.reset();
        clear_input(inputs.review_body_input, cx);
        auto existing = std::ranges::find(record.reviews, result->id, &api::GithubPullRequestReview::id);
        if (existing != record.reviews.end())
            *existing = std::move(*result);
        else
            record.reviews.push_back(std::move(*result));
        ++record.timeline_revision;
        if (const auto login = current_github_login(cx)) {
            std::erase_if(record.details->requested_reviewers,
                [&](const auto& reviewer) { return equal_ignoring_ascii_case(reviewer.login, *login); });
            ++record.people_revision;
        }
        refresh_reviews_for_current_pull_request(MarkLoading::No, cx);
    }
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx)))
        GithubPageHandle::refresh(cx);
    cx.app().refresh_windows();
}

gui::AnyElement GithubPrDetailsPage::render_review_popover(gui::Window&, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const bool author = viewer_is_author(app);
    const std::string text = input_text(inputs.review_body_input, app);
    const bool can_submit = !forms.review_write.in_flight() && record.details
        && !(author && forms.review_decision != ReviewDecision::Comment)
        && (forms.review_decision == ReviewDecision::Approve || !trim_unicode_whitespace(text).empty());
    auto weak = cx.weak_entity();
    const OverviewColors colors = OverviewColors::of(theme);

    auto approve = kit::radio("pr-review-decision-approve").label("Approve");
    auto request_changes = kit::radio("pr-review-decision-request-changes").label("Request changes");
    if (author) {
        approve.disabled().tooltip("Pull request authors cannot approve their own pull requests.");
        request_changes.disabled().tooltip("Pull request authors cannot request changes on their own pull requests.");
    }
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
                                .child(kit::text_input(inputs.review_body_input).id("pr-review-body"))
                                .child(kit::radio_group("pr-review-decision-group")
                                           .selected_index(std::size_t(forms.review_decision))
                                           .child(kit::radio("pr-review-decision-comment").label("Comment"))
                                           .child(kit::Radio(approve))
                                           .child(kit::Radio(request_changes))
                                           .on_click([weak](std::size_t index, gui::Window&, gui::App& app) {
                                               (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                                   page.choose_review_decision(index, cx);
                                               });
                                           }));
              if (forms.review_error)
                  column.child(message_line(*forms.review_error, colors.danger, "pr-review-error"));
              column.child(form_buttons("pr-review-cancel", forms.review_write.in_flight(),
                  on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.cancel_review(cx); }),
                  { .id = "pr-review-submit",
                      .label = "Submit review",
                      .disabled = !can_submit,
                      .loading = forms.review_write.in_flight(),
                      .on_click = on_page_click(weak, [](Page& page, gui::Window& window, PageContext& cx) {
                          page.submit_pull_request_review(window, cx);
                      }) }));
              return gui::AnyElement(std::move(column));
          };
    return kit::popover("pr-review-popover")
        .anchor(gui::Corner::TopRight)
        .open(forms.review_popover_open)
        .track_focus(inputs.review_body_input.read(app).focus_handle())
        .on_open_change([weak](bool open, gui::Window& window, gui::App& app) {
            (void)weak.update(
                app, [&](Page& page, PageContext& cx) { page.set_review_popover_open(open, window, cx); });
        })
        .trigger(kit::button("pr-review-button")
                     .small()
                     .icon("icons/eye.svg")
                     .label("Review")
                     .child(kit::icon("chevron-down").size(rems(0.875f)))
                     .disabled(!record.details))
        .content(std::move(content));
}

// ---- the actions menu ----

void GithubPrDetailsPage::build_pr_actions_menu(kit::PopupMenu& menu)
{
    const auto& details = record.details;
    if (!details)
        return;
    const std::string url = "https://github.com/" + details->repository.owner + "/" + details->repository.repo
        + "/pull/" + std::to_string(details->number);
    menu.item(kit::menu_item("View on GitHub").icon("external-link").on_click([url](gui::Window&, gui::App& app) {
        app.open_url(url);
    }));
    if (details->state != api::GithubPullRequestState::Open)
        return;
    const bool conflicts = record.merge_readiness && record.merge_readiness->mergeable_state
        && equal_ignoring_ascii_case(trim_unicode_whitespace(*record.merge_readiness->mergeable_state), "dirty");
    auto on_page = [weak = self_](auto f) {
        return [weak, f](gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { f(page, cx); });
        };
    };
    menu.item(kit::menu_item("Update branch")
                  .icon("icons/git-merge.svg")
                  .disabled(forms.update_branch_write.in_flight() || conflicts)
                  .on_click(on_page([](Page& page, PageContext& cx) { page.submit_update_branch(cx); })));
    const bool to_draft = !details->draft;
    menu.item(kit::menu_item(to_draft ? "Convert to draft" : "Ready for review")
                  .icon(to_draft ? "icons/git-pull-request-draft.svg" : "icons/git-pull-request-arrow.svg")
                  .disabled(forms.status_action_write.in_flight())
                  .on_click(on_page([to_draft](Page& page, PageContext& cx) {
                      page.submit_pull_request_status_action(to_draft, cx);
                  })));
}

void GithubPrDetailsPage::submit_update_branch(PageContext& cx)
{
    if (forms.update_branch_write.in_flight() || !record.details)
        return;
    forms.update_branch_write.start([](Page& page) -> PrWrite& { return page.forms.update_branch_write; }, api_client_,
        write_target(*record.details), cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.update_pull_request_branch(pr.owner, pr.repo, pr.number);
        },
        [](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            if (result) {
                if (same)
                    page.refresh_current_page(cx);
                return;
            }
            const std::string text = result.error().summary();
            if (ascii_lowercase(text).find("no new commits") != std::string::npos)
                page.push_page_notification(kit::Notification { .type = kit::NotificationType::Info,
                                                .message = "Branch is already up to date" },
                    cx);
            else
                page.push_page_notification(
                    kit::Notification {
                        .type = kit::NotificationType::Error, .title = "Update branch failed", .message = text },
                    cx);
        });
    cx.notify();
}

void GithubPrDetailsPage::submit_pull_request_status_action(bool to_draft, PageContext& cx)
{
    if (forms.status_action_write.in_flight() || !record.details)
        return;
    forms.status_action_write.start([](Page& page) -> PrWrite& { return page.forms.status_action_write; }, api_client_,
        write_target(*record.details), cx,
        [node = record.details->node_id, to_draft](const api::ApiClient& client, const CurrentPrContext& pr) {
            return to_draft ? client.convert_pull_request_to_draft(pr.owner, pr.repo, pr.number, node)
                            : client.mark_pull_request_ready_for_review(pr.owner, pr.repo, pr.number, node);
        },
        [to_draft](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            if (result) {
                page.add_pr_breadcrumb(to_draft ? "Convert pull request to draft succeeded"
                                                : "Mark pull request ready for review succeeded");
                if (same)
                    page.apply_pull_request_status_action_success(to_draft, cx);
                cx.app().refresh_windows();
                return;
            }
            const std::string text = result.error().summary();
            page.add_pr_breadcrumb(
                to_draft ? "Convert pull request to draft failed" : "Mark pull request ready for review failed");
            page.record_pr_error(to_draft ? "github.pr.convert_to_draft" : "github.pr.ready_for_review", text);
            page.push_page_notification(kit::Notification { .type = kit::NotificationType::Error,
                                            .title = to_draft ? "Convert to draft failed" : "Ready for review failed",
                                            .message = text,
                                            .identity = std::string(kStatusNotification) },
                cx);
        });
    cx.notify();
}

void GithubPrDetailsPage::apply_pull_request_status_action_success(bool draft, PageContext& cx)
{
    if (!record.details)
        return;
    record.details->draft = draft;
    merge_.follow_draft_change(draft);
    if (draft) {
        const auto previous = record.merge_readiness;
        record.merge_readiness_loading = false;
        record.merge_readiness_error.reset();
        record.merge_readiness_task = {};
        api::GithubPullRequestMergeReadiness report;
        report.status = api::GithubPullRequestMergeReadinessStatus::Draft;
        report.message = "This pull request is still marked as a draft.";
        report.current_head_sha = record.details->head_sha;
        report.mergeable_state = "draft";
        report.can_merge_now = false;
        report.viewer_can_merge = previous ? previous->viewer_can_merge : true;
        report.auto_merge_enabled = previous ? previous->auto_merge_enabled : false;
        report.rebaseable = previous ? previous->rebaseable : std::nullopt;
        record.merge_readiness = std::move(report);
    } else if (current_pr_) {
        const CurrentPrContext context = *current_pr_;
        fetch_merge_readiness_for_context(context.owner, context.repo, context.number, cx);
    }
    cx.notify();
}

} // namespace workspace::github_pr_details_page
