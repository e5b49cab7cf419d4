#pragma once

// The dialog that creates or edits a saved pull-request list: a name, five filter token
// fields (repositories, labels, authors, assignees, requested reviewers) with their
// suggestions, a review-state select and the drafts checkbox. While repositories are
// chosen it loads label and people suggestions for them; only the latest load applies.
// On a valid submit it hands the list to `on_save` on the UI thread's next turn and
// closes. UI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/task.h"
#include "gui/window.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "workspace/api/api_client.h"
#include "workspace/api/github_home_pull_request_tab.h"

namespace workspace::github_page {

// "Any review state", "Review required", "Approved", "Changes requested", "No review".
[[nodiscard]] std::vector<std::string> pull_request_review_status_select_items();

// Receives the saved list and the id of the edited list (none for a new one).
using SavePullRequestTab
    = std::function<void(api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, gui::App& app)>;

class GithubPullRequestTabDialog {
public:
    enum class Field : std::uint8_t { Repos, Labels, Authors, Assignees, Reviewers };

    // `editing` given: edit mode, fields preloaded from it. `user_repositories` feed the
    // repository suggestions, in order.
    static gui::Entity<GithubPullRequestTabDialog> create(api::ApiClient api, SavePullRequestTab on_save,
        std::optional<api::GithubHomePullRequestTab> editing, std::vector<api::GithubUserRepository> user_repositories,
        gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<GithubPullRequestTabDialog>& cx);

    // (Re)loads the label and people suggestions for the chosen repositories; with none,
    // empties them and abandons a pending load.
    void refresh_filter_options(gui::Context<GithubPullRequestTabDialog>& cx);
    void submit_action(gui::Context<GithubPullRequestTabDialog>& cx);

    // The token fields.
    [[nodiscard]] const std::vector<std::string>& tokens(Field field) const;
    [[nodiscard]] const gui::Entity<kit::InputState>& input(Field field) const;
    // The suggestion texts under a field for its input's current text.
    [[nodiscard]] std::vector<std::string> suggestions(Field field, gui::App& app) const;
    // Enter in a field's input, a click on a suggestion, a click on a chip's close button.
    void press_enter(Field field, gui::Context<GithubPullRequestTabDialog>& cx);
    void add_token(Field field, const std::string& text, gui::Context<GithubPullRequestTabDialog>& cx);
    void remove_token(Field field, const std::string& token, gui::Context<GithubPullRequestTabDialog>& cx);

    const std::optional<std::string>& error() const { return error_; }
    const gui::Entity<kit::InputState>& name_input() const { return name_input_; }
    const gui::Entity<kit::SelectState>& review_select() const { return review_select_; }
    const api::GithubPullRequestFilterOptions& filter_options() const { return filter_options_; }
    bool is_edit() const { return editing_tab_id_.has_value(); }
    bool include_drafts = true;
    bool loading_filter_options() const { return loading_filter_options_; }
    bool submitting() const { return submitting_; }

private:
    struct FieldState {
        std::vector<std::string> tokens;
        gui::Entity<kit::InputState> input;
    };
    GithubPullRequestTabDialog(api::ApiClient api, SavePullRequestTab on_save, gui::WindowId window,
        std::vector<api::GithubUserRepository> repositories, gui::Entity<kit::InputState> name,
        gui::Entity<kit::SelectState> review, std::vector<FieldState> fields);
    FieldState& field(Field f) { return fields_[std::size_t(f)]; }
    const FieldState& field(Field f) const { return fields_[std::size_t(f)]; }
    void after_tokens_changed(Field field, gui::Context<GithubPullRequestTabDialog>& cx);
    gui::AnyElement render_token_field(Field field, gui::Context<GithubPullRequestTabDialog>& cx);

    api::ApiClient api_client_;
    SavePullRequestTab on_save_;
    gui::WindowId window_;
    std::vector<api::GithubUserRepository> user_repositories_;
    gui::Entity<kit::InputState> name_input_;
    gui::Entity<kit::SelectState> review_select_;
    std::vector<FieldState> fields_;
    api::GithubPullRequestFilterOptions filter_options_;
    std::optional<std::string> editing_tab_id_;
    std::optional<std::string> error_;
    gui::Task<void> filter_options_task_;
    gui::Task<void> submit_task_;
    std::vector<gui::Subscription> subscriptions_;
    bool loading_filter_options_ = false;
    bool submitting_ = false;
};

} // namespace workspace::github_page
