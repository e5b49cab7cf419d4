#pragma once

// The Overview's labels, reviewers and assignees: the people and label options it
// suggests, its three popovers with their inputs, and the add and remove writes (one label
// change and one people change at a time, each in its own slot; applied once the backend
// accepted it). It keeps its own state and reaches the page only through the page's public
// interface: the details and reviews shown, the pull request they are of, the client and
// the details' refresh. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/task.h"
#include "gui/virtual_list.h"
#include "gui/window.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "pages/github_pr_details_page/pr_write.h"
#include "workspace/api/api_client.h"
#include "workspace/api/github_pull_request_filter_options.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

// The popovers' inputs, made with the page's other inputs.
struct PeopleInputs {
    gui::Entity<kit::InputState> assignee; // "Assign a user..."
    gui::Entity<kit::InputState> reviewer; // "Request review..."
    gui::Entity<kit::InputState> label; // "Add a label..."
};

class PeoplePanel {
public:
    enum class List : std::uint8_t { Labels, Reviewers, Assignees };

    explicit PeoplePanel(PeopleInputs inputs);

    // Enter in an input adds what it holds; typing clears the error of its kind.
    void subscribe_inputs(PrPageContext& cx);
    // Forgets the previous pull request's options, popovers, errors, typed text and scroll
    // places. A write still under way keeps its slot: it reports its own outcome and never
    // lands on another pull request.
    void reset_for_load(gui::App& app);
    // Fetches the people and label options of `pr`'s repository (one fetch serves both).
    void fetch_options(const api::ApiClient& client, const CurrentPrContext& pr, PrPageContext& cx);
    [[nodiscard]] bool options_loading() const { return people_options_loading_ || label_options_loading_; }
    [[nodiscard]] std::size_t people_option_count() const { return people_options_.size(); }
    [[nodiscard]] std::size_t label_option_count() const { return label_options_.size(); }
    // The input of a popover.
    [[nodiscard]] const gui::Entity<kit::InputState>& input(List list) const;

    // ---- the writes ----
    // A name already there (ASCII case ignored) sends nothing, and the author is never
    // asked to review.
    void add_label(GithubPrDetailsPage& page, std::string name, PrPageContext& cx);
    void remove_label(GithubPrDetailsPage& page, std::string name, PrPageContext& cx);
    void add_person(GithubPrDetailsPage& page, List list, std::string login, PrPageContext& cx);
    void remove_person(GithubPrDetailsPage& page, List list, std::string login, PrPageContext& cx);
    [[nodiscard]] const std::optional<std::string>& label_error() const { return label_error_; }
    [[nodiscard]] const std::optional<std::string>& people_error() const { return people_error_; }
    [[nodiscard]] bool label_change_running() const { return label_write_.in_flight(); }

    // ---- what it shows ----
    // The suggestions a popover shows for its input's text.
    [[nodiscard]] std::vector<std::string> label_suggestions(const GithubPrDetailsPage& page, gui::App& app) const;
    [[nodiscard]] std::vector<api::GithubPullRequestFilterOptionUser> people_suggestions(
        const GithubPrDetailsPage& page, List list, gui::App& app) const;
    // The requested reviewers with what each said, the signed-in user as the viewer; made
    // again only when the details, the reviews or the signed-in login changed.
    const OverviewReviewers& reviewers(const GithubPrDetailsPage& page, gui::App& app);
    // The labels and the people rows with their popovers (the page's details are in).
    gui::AnyElement render(GithubPrDetailsPage& page, PrPageContext& cx);

    // Opens or closes a popover, as its button and a click outside it do.
    void set_popover_open(List list, bool open, PrPageContext& cx);

private:
    void start_label_change(GithubPrDetailsPage& page, std::string name, bool add, PrPageContext& cx);
    const std::vector<std::size_t>& suggestion_indexes_for(
        const GithubPrDetailsPage& page, List list, gui::App& app) const;
    gui::AnyElement render_labels(GithubPrDetailsPage& page, PrPageContext& cx);
    gui::AnyElement render_people_popover(GithubPrDetailsPage& page, List list, PrPageContext& cx);
    gui::AnyElement render_people_group(GithubPrDetailsPage& page, List list, gui::AnyElement body, PrPageContext& cx);
    gui::AnyElement render_reviewers_body(GithubPrDetailsPage& page, gui::App& app);
    gui::AnyElement render_assignees_body(const GithubPrDetailsPage& page, gui::App& app) const;

    PeopleInputs inputs_;

    // The options the popovers suggest.
    std::vector<api::GithubPullRequestFilterOptionUser> people_options_;
    std::vector<api::GithubPullRequestFilterOptionLabel> label_options_;
    bool people_options_loading_ = false;
    bool label_options_loading_ = false;
    gui::Task<void> options_task_; // one fetch serves both lists
    std::optional<std::string> people_options_error_;
    std::optional<std::string> label_options_error_;
    // The options' logins and names, and their lower-cased forms, made once per fetch so
    // that filtering on every keystroke lower-cases only the query.
    std::vector<std::string> people_logins_;
    LoweredNames people_lower_;
    std::vector<std::string> label_names_;
    LoweredNames label_lower_;
    std::uint64_t options_revision_ = 0; // moves on with every change of the options

    std::array<bool, 3> popover_open_ {}; // by List
    PrWrite people_write_;
    std::optional<std::string> people_error_;
    PrWrite label_write_;
    std::optional<std::string> label_error_;

    struct ReviewerRows {
        std::uint64_t people_revision = UINT64_MAX;
        std::uint64_t timeline_revision = UINT64_MAX;
        std::optional<std::string> viewer;
        OverviewReviewers reviewers;
    };
    ReviewerRows reviewer_rows_;
    struct SuggestionMemo {
        std::uint64_t people_revision = UINT64_MAX;
        std::uint64_t options_revision = UINT64_MAX;
        std::vector<bool> taken; // by option: already on the pull request
        std::optional<std::string> query;
        std::vector<std::size_t> indexes;
    };
    mutable std::array<SuggestionMemo, 3> suggestion_memos_; // by List
    // The popovers' lists of what the pull request has.
    std::array<gui::ListScrollHandle, 3> popover_rows_scroll_; // by List
};

} // namespace workspace::github_pr_details_page
