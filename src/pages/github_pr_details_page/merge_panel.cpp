// The Merge popover (merge_panel.h): its form, the merge write and its drawing.

#include "pages/github_pr_details_page/merge_panel.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/radio_group.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using Method = api::GithubPullRequestMergeMethod;

// Ties a merge method to its radio button's element id and its label, so both are looked up in one
// place when the popover is drawn.
struct MethodChoice {
    Method method;
    std::string_view id;
    std::string_view label;
};
constexpr MethodChoice kMethods[] = {
    { Method::Merge, "pr-merge-method-merge", "Create a merge commit" },
    { Method::Squash, "pr-merge-method-squash", "Squash and merge" },
    { Method::Rebase, "pr-merge-method-rebase", "Rebase and merge" },
};

// The result refers into the constant table, so it stays valid for as long as the program runs. A
// method missing from the table falls back to the first row, the merge commit.
const MethodChoice& method_choice(Method method)
{
    for (const auto& choice : kMethods)
        if (choice.method == method)
            return choice;
    return kMethods[0];
}

} // namespace

MergePanel::MergePanel(MergeInputs inputs)
    : inputs_(std::move(inputs))
{
}

// Clearing the text inputs needs the app, which is not at hand here, so the form is just marked as
// stale. set_popover_open does the clearing at the next opening.
void MergePanel::reset_for_load()
{
    popover_open_ = false;
    form_reset_pending_ = true;
    error_.reset();
}

void MergePanel::follow_readiness(const api::GithubPullRequestMergeReadiness& readiness)
{
    method_ = merge_method_for_report(method_, readiness);
}

// Does what a new load does and, for a pull request that became a draft, also goes back to the
// merge commit. One that leaves the draft state keeps the chosen method.
void MergePanel::follow_draft_change(bool draft)
{
    popover_open_ = false;
    form_reset_pending_ = true;
    error_.reset();
    if (draft)
        method_ = Method::Merge;
}

void MergePanel::set_checks_expanded(bool open, PageContext& cx)
{
    checks_expanded_ = open;
    cx.notify();
}

// Without a readiness report the current method stays as it is, while the error and both inputs
// are cleared regardless. It does not ask for a redraw; its callers do that afterwards.
void MergePanel::reset_form(const GithubPrDetailsPage& page, gui::App& app)
{
    if (page.record().merge_readiness)
        follow_readiness(*page.record().merge_readiness);
    error_.reset();
    clear_input(inputs_.title, app);
    clear_input(inputs_.message, app);
}

// The pending mark is used up by the first opening and ignored on closing. Text typed before the
// popover is closed by a click elsewhere is therefore still there when it opens again, unless a
// load or a merge has set the mark in between.
void MergePanel::set_popover_open(const GithubPrDetailsPage& page, bool open, PageContext& cx)
{
    popover_open_ = open;
    if (open && form_reset_pending_) {
        form_reset_pending_ = false;
        reset_form(page, cx);
    }
    cx.notify();
}

void MergePanel::choose_method(Method method, PageContext& cx)
{
    method_ = method;
    // The message may have been about the method chosen before, so it would mislead next to the
    // new one.
    error_.reset();
    cx.notify();
}

void MergePanel::cancel(const GithubPrDetailsPage& page, PageContext& cx)
{
    popover_open_ = false;
    // The form is cleared right here, so a reset left over from a load is no longer due at the
    // next opening.
    form_reset_pending_ = false;
    reset_form(page, cx);
    cx.notify();
}

// The checks go from the missing data to the refused merge, so the user sees the first thing that
// stands in the way. A second click during a running merge is dropped without a message. The
// button is disabled in these cases too, but the state may have changed since it was drawn.
void MergePanel::submit(GithubPrDetailsPage& page, PageContext& cx)
{
    if (write_.in_flight())
        return;
    auto refuse = [&](std::string text) {
        error_ = std::move(text);
        cx.notify();
    };
    const PrRecord& record = page.record();
    if (!record.details)
        return refuse("No pull request selected");
    if (!record.merge_readiness)
        return refuse("Merge readiness is not available yet.");
    const auto& readiness = *record.merge_readiness;
    if (std::ranges::find(readiness.available_methods, method_) == readiness.available_methods.end())
        return refuse("No merge method is available.");
    if (!readiness.can_merge_now)
        return refuse(readiness.message);

    // What the request needs is copied before it starts, as the page may show another pull request
    // or a newer report by the time it runs. Sending the head of the report ties the merge to the
    // commit the user was shown.
    const CurrentPrContext target = write_target(*record.details);
    const std::string head = readiness.current_head_sha;
    const Method method = method_;
    const std::string title = inputs_.title.read(cx).value();
    const std::string message = inputs_.message.read(cx).value();
    error_.reset();
    cx.notify();
    // The write is found again through the page and not through a pointer to this panel, so the
    // callbacks hold no reference to the panel itself.
    write_.start([](Page& page) -> PrWrite& { return page.merge().write_; }, page.api_client(), target, cx,
        [head, method, title, message](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.merge_pull_request(pr.owner, pr.repo, pr.number, method, head, title, message);
        },
        [target](Page& page, api::ApiResult<api::GithubPullRequestMergeResult> result, bool same, PageContext& cx) {
            apply_result(page, target, std::move(result), same, cx);
        });
}

// Handles three results: a failed request, an answer saying that nothing was merged, and a merge.
// `same` guards what belongs to the pull request on screen, so a late result does not put its
// error into, or close, the form of another one. Breadcrumbs and error records are written
// regardless of it.
void MergePanel::apply_result(GithubPrDetailsPage& page, const CurrentPrContext& target,
    api::ApiResult<api::GithubPullRequestMergeResult> result, bool same, PageContext& cx)
{
    MergePanel& panel = page.merge();
    if (!result) {
        const std::string text = result.error().summary();
        if (same)
            panel.error_ = text;
        page.add_pr_breadcrumb("Merge pull request failed");
        page.record_pr_error("github.pr.merge", text);
        const auto& api_error = result.error().api_error();
        // GitHub answers 405 when the pull request cannot be merged and 409 when its head is no
        // longer the one sent. In both cases the report that allowed the merge is out of date, so
        // it is read again.
        if (same && api_error && (api_error->status == 405 || api_error->status == 409))
            page.fetch_merge_readiness_for_context(target.owner, target.repo, target.number, cx);
        return;
    }
    // The request itself succeeded here, so GitHub's own message is shown and the popover stays
    // open with the text the user typed.
    if (!result->merged) {
        if (same)
            panel.error_ = result->message;
        return;
    }
    page.add_pr_breadcrumb("Merge pull request succeeded");
    if (same) {
        panel.popover_open_ = false;
        panel.form_reset_pending_ = true;
        panel.error_.reset();
        page.reload_current_pull_request(cx);
    }
    // Runs even if the user has moved on to another pull request, since the merge changed what the
    // GitHub page lists either way.
    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx)))
        GithubPageHandle::refresh(cx);
    cx.app().refresh_windows();
}

gui::AnyElement MergePanel::render_popover(const GithubPrDetailsPage& page, PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const OverviewColors colors = OverviewColors::of(theme);
    auto weak = cx.weak_entity();
    const PrRecord& record = page.record();
    const auto& readiness = record.merge_readiness;
    // `allowed` asks whether the chosen method is offered, and `possible` adds that merging can
    // happen now. The commit fields need the first alone, so they can be filled in while checks
    // still block the merge. A rebase creates no merge commit and so has no title or message to
    // ask for.
    const bool allowed
        = readiness && std::ranges::find(readiness->available_methods, method_) != readiness->available_methods.end();
    const bool possible = allowed && readiness->can_merge_now;
    const bool commit_fields = allowed && method_ != Method::Rebase;
    using Status = api::GithubPullRequestMergeReadinessStatus;
    const bool method_group = readiness && !readiness->available_methods.empty()
        && (readiness->status == Status::Ready || readiness->status == Status::Blocked);

    // `readiness` is copied into the closure, while the panel and the record are used by
    // reference, so both have to stay alive until the popover has drawn its content.
    auto content = [=, this, &record](kit::PopoverState&, gui::Window&, gui::Context<kit::PopoverState>&) {
        auto column = gui::v_flex()
                          .id("pr-merge-popover-content")
                          .w(px(380))
                          .gap(rems(0.625f))
                          .p(rems(0.75f))
                          .child(gui::div()
                                     .text_size(rems(0.875f))
                                     .font_weight(gui::FontWeight::Medium)
                                     .text_color(theme.colors.foreground)
                                     .child("Merge pull request"));
        // With an older report at hand, a new read goes on in the background and the form stays in
        // place without the spinner.
        if (record.merge_readiness_loading && !readiness)
            column.child(gui::h_flex()
                             .id("pr-merge-checking")
                             .items_center()
                             .gap(rems(0.5f))
                             .text_size(rems(0.875f))
                             .text_color(theme.colors.muted_foreground)
                             .child(kit::spinner().small())
                             .child("Checking merge readiness..."));
        if (method_group) {
            column.child(
                message_line("Choose how GitHub should merge this pull request.", theme.colors.muted_foreground));
            auto group = kit::radio_group("pr-merge-method-group");
            std::optional<std::size_t> selected;
            const auto methods = readiness->available_methods;
            for (std::size_t i = 0; i < methods.size(); ++i) {
                const MethodChoice& choice = method_choice(methods[i]);
                group.child(kit::radio(std::string(choice.id)).label(std::string(choice.label)));
                if (methods[i] == method_)
                    selected = i;
            }
            column.child(std::move(group).selected_index(selected).on_click(
                [weak, methods](std::size_t index, gui::Window&, gui::App& app) {
                    // The click handler has its own copy of the list that the buttons were drawn
                    // from, so an index still means the same method if a new report arrives before
                    // the click. The bound check covers an index outside that list.
                    if (index >= methods.size())
                        return;
                    (void)weak.update(
                        app, [&](Page& page, PageContext& cx) { page.merge().choose_method(methods[index], cx); });
                }));
        }
        if (commit_fields)
            column
                .child(
                    message_line("Leave the fields empty to let GitHub generate the default commit title and message.",
                        theme.colors.muted_foreground))
                .child(kit::text_input(inputs_.title).id("pr-merge-title"))
                .child(kit::text_input(inputs_.message).id("pr-merge-message"));
        // One line is shown at the most, and the panel's own error comes before a failed readiness
        // read and before the report's message. After a refused submit, its reason thus hides the
        // general status until the error is cleared.
        if (error_)
            column.child(message_line(*error_, colors.danger, "pr-merge-message-line"));
        else if (record.merge_readiness_error)
            column.child(message_line(*record.merge_readiness_error, colors.danger, "pr-merge-message-line"));
        else if (readiness && !readiness->message.empty())
            column.child(message_line(readiness->message,
                readiness->status == Status::Ready ? theme.colors.muted_foreground : colors.pending,
                "pr-merge-message-line"));
        column.child(form_buttons("pr-merge-cancel", write_.in_flight(),
            on_page_click(weak, [](Page& page, gui::Window&, PageContext& cx) { page.merge().cancel(page, cx); }),
            { .id = "pr-merge-submit",
                .label = "Merge pull request",
                .disabled = !possible || write_.in_flight(),
                .loading = write_.in_flight(),
                .on_click = on_page_click(
                    weak, [](Page& page, gui::Window&, PageContext& cx) { page.merge().submit(page, cx); }) }));
        return gui::AnyElement(std::move(column));
    };
    // Opening and closing by the popover itself go through set_popover_open, so the pending form
    // reset is also applied when the user opens it from the button.
    return kit::popover("pr-merge-popover")
        .anchor(gui::Corner::TopRight)
        .open(popover_open_)
        .on_open_change([weak](bool open, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { page.merge().set_popover_open(page, open, cx); });
        })
        .trigger(kit::button("pr-merge-button")
                     .small()
                     .icon("icons/git-merge.svg")
                     .label("Merge")
                     .child(kit::icon("chevron-down").size(rems(0.875f)))
                     .disabled(!record.details))
        .content(std::move(content));
}

} // namespace workspace::github_pr_details_page
