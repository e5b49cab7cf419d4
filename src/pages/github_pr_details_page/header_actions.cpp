// The header's actions: the places of the Merge and Review popovers (merge_panel.h,
// review_panel.h) and the actions menu (view on GitHub, update branch, draft and ready for review). Each write keeps a
// slot of its own and always reports its outcome; an answer for a pull request no longer shown clears its busy flag and
// changes nothing else.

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

// Both directions of the draft change put this identity on their failure notification. The
// update-branch notifications carry none.
constexpr std::string_view kStatusNotification = "pr-status-action";

} // namespace

// Answers false while the details are not loaded or nobody is signed in, so false does not prove
// that the viewer is someone else. Logins are compared without regard to ASCII case: "MIRA-DEV" is
// the author "mira-dev".
bool GithubPrDetailsPage::viewer_is_author(gui::App& app) const
{
    if (!record_.details)
        return false;
    const auto login = current_github_login(app);
    return login && equal_ignoring_ascii_case(*login, record_.details->author.login);
}

void GithubPrDetailsPage::push_page_notification(kit::Notification notification, gui::App& app) const
{
    // When the lookup finds no window, the notification is dropped silently.
    if (gui::Window* window = app.window(page_window_))
        kit::push_notification(*window, app, std::move(notification));
}

gui::AnyElement GithubPrDetailsPage::render_header_actions(gui::Window&, PageContext& cx)
{
    auto actions = gui::h_flex().id("pr-header-actions").items_center().gap(rems(0.375f));
    // Only a pull request known to be a draft loses the Merge popover. While the details are
    // missing it is still rendered, next to Review.
    if (!record_.details || !record_.details->draft)
        actions.child(merge_.render_popover(*this, cx));
    actions.child(review_.render_popover(*this, cx));
    return actions;
}

// ---- the actions menu ----

void GithubPrDetailsPage::build_pr_actions_menu(kit::PopupMenu& menu)
{
    const auto& details = record_.details;
    if (!details)
        return;
    // Built once and captured by value, so the click does not depend on what record_ holds by
    // then.
    const std::string url = "https://github.com/" + details->repository.owner + "/" + details->repository.repo
        + "/pull/" + std::to_string(details->number);
    menu.item(kit::menu_item("View on GitHub").icon("external-link").on_click([url](gui::Window&, gui::App& app) {
        app.open_url(url);
    }));
    // A pull request that is not open keeps only the browser entry; the writes below are offered
    // for open ones alone.
    if (details->state != api::GithubPullRequestState::Open)
        return;
    // Counts as conflicting only when a readiness report is present and says so: " Dirty " does,
    // while a missing report or a missing state leaves "Update branch" enabled.
    const bool conflicts = record_.merge_readiness && record_.merge_readiness->mergeable_state
        && equal_ignoring_ascii_case(trim_unicode_whitespace(*record_.merge_readiness->mergeable_state), "dirty");
    // Wraps a page action as a click handler. It holds the page weakly, so the menu does not keep
    // the page alive, and the result of the update is discarded, so a click that no longer reaches
    // the page is simply lost.
    auto on_page = [weak = self_](auto f) {
        return [weak, f](gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { f(page, cx); });
        };
    };
    menu.item(kit::menu_item("Update branch")
                  .icon("icons/git-merge.svg")
                  .disabled(update_branch_write_.in_flight() || conflicts)
                  .on_click(on_page([](Page& page, PageContext& cx) { page.submit_update_branch(cx); })));
    // The direction is fixed when the menu is built and captured by the handler, so a click sends
    // what the label promised even if the draft flag has changed since.
    const bool to_draft = !details->draft;
    menu.item(kit::menu_item(to_draft ? "Convert to draft" : "Ready for review")
                  .icon(to_draft ? "icons/git-pull-request-draft.svg" : "icons/git-pull-request-arrow.svg")
                  .disabled(status_action_write_.in_flight())
                  .on_click(on_page([to_draft](Page& page, PageContext& cx) {
                      page.submit_pull_request_status_action(to_draft, cx);
                  })));
}

void GithubPrDetailsPage::submit_update_branch(PageContext& cx)
{
    // Checked again although the menu entry is disabled during a write: that state dates from when
    // the menu was built, and a second start must not reuse a busy slot.
    if (update_branch_write_.in_flight() || !record_.details)
        return;
    update_branch_write_.start([](Page& page) -> PrWrite& { return page.update_branch_write_; }, api_client_,
        write_target(*record_.details), cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.update_pull_request_branch(pr.owner, pr.repo, pr.number);
        },
        [](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            // A success sends no notification; it reloads the page, and only if the same pull
            // request is still shown. Failures below notify in either case.
            if (result) {
                if (same)
                    page.refresh_current_page(cx);
                return;
            }
            const std::string text = result.error().summary();
            // This refusal is recognised by its wording alone. "There are no new commits on the
            // base branch." contains the phrase in any letter case, and is shown as information
            // instead of an error.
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
    if (status_action_write_.in_flight() || !record_.details)
        return;
    // The node id is copied when the write starts, together with the target, so the request stays
    // about this pull request even if record_ is replaced before the answer arrives.
    status_action_write_.start([](Page& page) -> PrWrite& { return page.status_action_write_; }, api_client_,
        write_target(*record_.details), cx,
        [node = record_.details->node_id, to_draft](const api::ApiClient& client, const CurrentPrContext& pr) {
            return to_draft ? client.convert_pull_request_to_draft(pr.owner, pr.repo, pr.number, node)
                            : client.mark_pull_request_ready_for_review(pr.owner, pr.repo, pr.number, node);
        },
        [to_draft](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            // The breadcrumb and the refresh of the windows happen for every success. The page's
            // own record changes only if it still shows the pull request that was written to.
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

// Brings the record in line with a successful write without reloading the whole page. Becoming a
// draft is settled locally with a report made here; leaving draft needs a new report from the
// backend, because the local one says nothing about checks or conflicts.
void GithubPrDetailsPage::apply_pull_request_status_action_success(bool draft, PageContext& cx)
{
    if (!record_.details)
        return;
    record_.details->draft = draft;
    merge_.follow_draft_change(draft);
    if (draft) {
        // A copy, taken before the report is replaced, because three of its values are carried
        // over.
        const auto previous = record_.merge_readiness;
        // The loading flag, the error and the held task are reset together, so nothing of an
        // earlier fetch stands beside the report built below.
        record_.merge_readiness_loading = false;
        record_.merge_readiness_error.reset();
        record_.merge_readiness_task = {};
        api::GithubPullRequestMergeReadiness report;
        report.status = api::GithubPullRequestMergeReadinessStatus::Draft;
        report.message = "This pull request is still marked as a draft.";
        report.current_head_sha = record_.details->head_sha;
        report.mergeable_state = "draft";
        report.can_merge_now = false;
        // Without an earlier report the viewer is taken to be able to merge, auto-merge to be off,
        // and rebaseable stays unknown.
        report.viewer_can_merge = previous ? previous->viewer_can_merge : true;
        report.auto_merge_enabled = previous ? previous->auto_merge_enabled : false;
        report.rebaseable = previous ? previous->rebaseable : std::nullopt;
        record_.merge_readiness = std::move(report);
    } else if (current_pr_) {
        // Copied so that the arguments of the fetch do not refer into current_pr_ while it runs.
        const CurrentPrContext context = *current_pr_;
        fetch_merge_readiness_for_context(context.owner, context.repo, context.number, cx);
    }
    cx.notify();
}

} // namespace workspace::github_pr_details_page
