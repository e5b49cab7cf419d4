#pragma once

// The dialog that turns a local branch into a GitHub pull request: title, base branch
// (filled with the repository's default branch), an optional description (filled from
// the repository's pull-request template), a draft flag. The Git page and the
// pull-request page open the same dialog; the opener learns of the created pull request
// through a callback, so the dialog knows no page. UI thread only.

#include "gui/task.h"
#include "gui/window.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "workspace/api/api_client.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace workspace::github_shared {

// The current local branch as GitHub knows it; all three texts non-empty and trimmed.
struct GithubBranchContext {
    std::string owner;
    std::string repository;
    std::string branch; // the pull request's head

    bool operator==(const GithubBranchContext&) const = default;
};

// The template files among a repository tree's blobs, in the order offered: the three
// single files (.github/, root, docs/), then the files directly in the three
// PULL_REQUEST_TEMPLATE folders, each folder sorted by byte order.
[[nodiscard]] std::vector<std::string> resolve_pull_request_template_paths(
    const std::vector<api::GithubRepositoryTreeEntry>& entries);

struct PullRequestTemplateLoadResult {
    std::vector<std::string> paths;
    std::optional<std::string> default_branch;
    std::optional<std::string> template_text; // only when exactly one path was found
};

// The repository's default branch, its template paths and the text of a single template,
// each as far as the backend answered. Blocking: run on the pool.
[[nodiscard]] PullRequestTemplateLoadResult load_pull_request_defaults(
    const api::ApiClient& client, const GithubBranchContext& context);

// Runs after the backend has created the pull request for the context, before the dialog
// closes.
using PullRequestCreated
    = std::function<void(const GithubBranchContext&, const api::GithubPullRequest&, gui::Window&, gui::App&)>;

class CreatePullRequestDialog {
public:
    static gui::Entity<CreatePullRequestDialog> create(api::ApiClient client, GithubBranchContext context,
        PullRequestCreated on_created, gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<CreatePullRequestDialog>& cx);

    // Replaces the description with the template at `path` of the base branch.
    void load_pull_request_template(std::string path, gui::Context<CreatePullRequestDialog>& cx);
    // The "Create pull request" button: checks the form, then asks the backend.
    void submit_action(gui::Context<CreatePullRequestDialog>& cx);
    void set_draft(bool draft, gui::Context<CreatePullRequestDialog>& cx);

    const GithubBranchContext& context() const { return context_; }
    const std::optional<std::string>& error_message() const { return error_message_; }
    const gui::Entity<kit::InputState>& title_input() const { return title_input_; }
    const gui::Entity<kit::InputState>& base_input() const { return base_input_; }
    const gui::Entity<kit::InputState>& description_input() const { return description_input_; }
    const gui::Entity<kit::SelectState>& template_select() const { return template_select_; }
    std::size_t template_count() const { return template_count_; }
    bool draft() const { return draft_; }
    bool loading_defaults() const { return loading_defaults_; }
    bool loading_template() const { return loading_template_; }
    bool submitting() const { return submitting_; }

private:
    struct Parts {
        api::ApiClient client;
        GithubBranchContext context;
        PullRequestCreated on_created;
        gui::WindowId window;
        gui::Entity<kit::InputState> title;
        gui::Entity<kit::InputState> base;
        gui::Entity<kit::InputState> description;
        gui::Entity<kit::SelectState> templates;
    };
    explicit CreatePullRequestDialog(Parts parts);
    void apply_defaults(PullRequestTemplateLoadResult defaults, gui::Context<CreatePullRequestDialog>& cx);
    void apply_created(api::ApiResult<api::GithubPullRequest> created, gui::Context<CreatePullRequestDialog>& cx);

    api::ApiClient api_client_;
    GithubBranchContext context_;
    PullRequestCreated on_created_;
    gui::WindowId window_;
    gui::Entity<kit::InputState> title_input_;
    gui::Entity<kit::InputState> base_input_;
    gui::Entity<kit::InputState> description_input_;
    gui::Entity<kit::SelectState> template_select_;
    std::vector<gui::Subscription> subscriptions_;
    gui::Task<void> defaults_task_;
    gui::Task<void> template_task_;
    gui::Task<void> submit_task_;
    std::optional<std::string> error_message_;
    std::size_t template_count_ = 0;
    bool draft_ = false;
    bool loading_defaults_ = true;
    bool loading_template_ = true; // until the defaults are in
    bool submitting_ = false;
};

// Opens the dialog in `window` and puts the keyboard in the title on the next frame.
gui::Entity<CreatePullRequestDialog> open_create_pull_request_dialog(api::ApiClient client, GithubBranchContext context,
    PullRequestCreated on_created, gui::Window& window, gui::App& app);

} // namespace workspace::github_shared
