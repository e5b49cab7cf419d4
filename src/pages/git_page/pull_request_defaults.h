#pragma once

// Filling the pull-request dialog with the repository's defaults: the body that loads
// them (blocking pool; it touches only the client copy and names it is given) and the
// step that applies them to the dialog's fields (UI thread).

#include "gui/app.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "workspace/api/api_client.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::git_page {

struct PullRequestTemplateLoadResult {
    std::vector<std::string> template_paths;
    std::optional<std::string> default_branch; // trimmed, never empty
    std::optional<std::string> template_body; // only with exactly one template
    bool operator==(const PullRequestTemplateLoadResult&) const = default;
};

// Picks the template paths out of a repository tree, in the order they are offered.
using TemplatePathResolver
    = std::function<std::vector<std::string>(const std::vector<api::GithubRepositoryTreeEntry>&)>;

// Repository details, then the tree at the default branch, then the only template's text.
// Every failure is dropped: the result simply holds less.
PullRequestTemplateLoadResult load_repository_defaults_body(
    const api::ApiClient& client, std::string_view owner, std::string_view repo, const TemplatePathResolver& resolve);

// The dialog's fields and flags the defaults step fills in.
struct PullRequestDefaultsTarget {
    gui::Entity<kit::InputState> base_branch;
    gui::Entity<kit::InputState> description;
    gui::Entity<kit::SelectState> template_select;
    bool* base_branch_loading = nullptr;
    bool* description_loading = nullptr;
    std::size_t* template_count = nullptr;
};

// Stops both spinners, counts the templates, fills the base branch only where the input
// is blank, offers the template paths with nothing selected, and sets the only template's
// text as the description.
void apply_pull_request_defaults(
    const PullRequestTemplateLoadResult& result, const PullRequestDefaultsTarget& target, gui::App& app);

} // namespace workspace::git_page
