#pragma once

// The header's Review popover: the overall comment, the decision (the author may only
// comment) and the review write (one at a time, in its own slot, always reporting its
// outcome). It keeps its own state and reaches the page only through the page's public
// interface: the details and reviews shown, who is signed in, the client, the telemetry
// and the reviews' refresh. UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "pages/github_pr_details_page/pr_write.h"
#include "workspace/api/github_pull_request_reviews.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

// The decision of the review form.
enum class ReviewDecision : std::uint8_t { Comment, Approve, RequestChanges };

class ReviewPanel {
public:
    explicit ReviewPanel(gui::Entity<kit::InputState> body)
        : body_(std::move(body))
    {
    }

    // Closes the popover, which starts afresh at its next opening. A review still under
    // way keeps its slot and reports its own outcome.
    void reset_for_load();

    // ---- the popover's actions ----
    // Opening gives the comment the keyboard; the author's decision goes back to Comment.
    void set_popover_open(const GithubPrDetailsPage& page, bool open, gui::Window& window, PrPageContext& cx);
    // 0 Comment, 1 Approve, 2 Request changes; the author may only comment.
    void choose_decision(const GithubPrDetailsPage& page, std::size_t index, PrPageContext& cx);
    void cancel(PrPageContext& cx);
    // Sends the review; refuses without details, the author's approval or request for
    // changes, and a blank comment for anything but an approval.
    void submit(GithubPrDetailsPage& page, PrPageContext& cx);

    [[nodiscard]] bool review_running() const { return write_.in_flight(); }

    gui::AnyElement render_popover(const GithubPrDetailsPage& page, PrPageContext& cx) const;

private:
    void clear_form(gui::App& app);
    static void apply_result(
        GithubPrDetailsPage& page, api::ApiResult<api::GithubPullRequestReview> result, bool same, PrPageContext& cx);

    gui::Entity<kit::InputState> body_; // "Add an overall review comment..."
    ReviewDecision decision_ = ReviewDecision::Comment;
    bool popover_open_ = false;
    bool form_reset_pending_ = false;
    PrWrite write_;
    std::optional<std::string> error_;
};

} // namespace workspace::github_pr_details_page
