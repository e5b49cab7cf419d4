#pragma once

// The header's Merge popover and the Overview's merge status: the method chosen among
// those the readiness report allows, the optional commit title and message, the merge
// write (one at a time, in its own slot, always reporting its outcome), and the review,
// checks and conflicts rows. It keeps its own state and reaches the page only
// through the page's public interface: the details and the readiness report shown, the
// client, the telemetry, and the readiness fetch and the reload that follow a merge.
// UI thread only.

#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "pages/github_pr_details_page/pr_write.h"
#include "workspace/api/github_pull_request_checks.h"
#include "workspace/api/github_pull_request_merge.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

// The popover's inputs, made with the page's other inputs.
struct MergeInputs {
    gui::Entity<kit::InputState> title; // "Commit title (optional)"
    gui::Entity<kit::InputState> message; // "Commit message (optional)", 5 rows
};

class MergePanel {
public:
    using Method = api::GithubPullRequestMergeMethod;

    explicit MergePanel(MergeInputs inputs);

    // Closes the popover and empties its form at its next opening; the chosen method is
    // kept. A merge still under way keeps its slot and reports its own outcome.
    void reset_for_load();
    // The chosen method, moved to one the report allows when it allows another.
    void follow_readiness(const api::GithubPullRequestMergeReadiness& readiness);
    // The pull request became a draft or ready for review: the popover closes and starts
    // afresh; a draft merges with a merge commit once it is ready again.
    void follow_draft_change(bool draft);

    // ---- the popover's actions ----
    // Opening empties the form when a merge or a load asked for that.
    void set_popover_open(const GithubPrDetailsPage& page, bool open, PrPageContext& cx);
    void choose_method(Method method, PrPageContext& cx);
    void cancel(const GithubPrDetailsPage& page, PrPageContext& cx);
    // Merges with the chosen method and the head the report names; refuses without a
    // report, with a method it does not allow, or while it says the merge cannot happen.
    void submit(GithubPrDetailsPage& page, PrPageContext& cx);

    gui::AnyElement render_popover(const GithubPrDetailsPage& page, PrPageContext& cx) const;

    // ---- the Overview's merge status ----
    // The review row, the checks card and the conflicts row (none when there is nothing to
    // say and nothing on its way); the page's details are in.
    std::optional<gui::AnyElement> render_status(GithubPrDetailsPage& page, PrPageContext& cx) const;
    // Whether the checks card lists every check (kept by a load).
    [[nodiscard]] bool checks_expanded() const { return checks_expanded_; }
    void set_checks_expanded(bool open, PrPageContext& cx);

private:
    gui::AnyElement render_checks_card(
        const api::GithubPullRequestChecksSummary& summary, bool bordered, PrPageContext& cx) const;
    void reset_form(const GithubPrDetailsPage& page, gui::App& app);
    static void apply_result(GithubPrDetailsPage& page, const CurrentPrContext& target,
        api::ApiResult<api::GithubPullRequestMergeResult> result, bool same, PrPageContext& cx);

    MergeInputs inputs_;
    Method method_ = Method::Merge; // kept by a load
    bool popover_open_ = false;
    bool form_reset_pending_ = true;
    PrWrite write_;
    std::optional<std::string> error_;
    bool checks_expanded_ = false;
};

} // namespace workspace::github_pr_details_page
