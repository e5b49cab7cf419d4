#pragma once

// How the outcome of a git operation reaches the Git page: the result step of the simple
// operations (amend, abort merge, abort rebase, undo), the commit body, and filling the
// pull-request dialog with the repository's defaults.
//
// Every operation reports exactly one outcome: a failure as one Git page error
// notification (a newer one replaces the older one still shown), then, whatever the
// outcome, a status reload and a refresh of the editor that was open when it started.
// Result steps run on the UI thread; the bodies run on the blocking pool and touch only
// what they are given.

#include "gui/app.h"
#include "gui/window.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "pages/git_page/git_operations.h"
#include "platform/base/error.h"
#include "workspace/api/api_client.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {
class Editor;
}

namespace workspace::git_page {

class GitPage;

// ---- result steps ----

enum class SimpleOperation { Amend, AbortMerge, AbortRebase, UndoLastCommit };

// "Amend failed", "Abort merge failed", "Abort rebase failed", "Undo last commit failed".
[[nodiscard]] std::string_view simple_operation_failure_title(SimpleOperation op);
// Amend and both aborts empty the commit message input on success; undo leaves it.
[[nodiscard]] bool simple_operation_clears_commit_input(SimpleOperation op);

// What an operation keeps from the moment it started, for its result step: the page's
// window, the commit message input and the text it held, and the diff editor open then.
struct OperationStart {
    gui::WindowId window = 0;
    std::optional<gui::Entity<kit::InputState>> commit_input;
    std::string commit_text;
    std::optional<gui::Entity<editor::Editor>> editor;
};
[[nodiscard]] OperationStart capture_operation_start(const GitPage& page, gui::App& app);

// Empties the commit message input only while it still holds `expected` and the window
// exists: text typed after the operation started is never lost to a late result.
void clear_commit_input_if_unchanged(
    gui::App& app, gui::WindowId window, const gui::Entity<kit::InputState>& input, std::string_view expected);

// The result step of a simple operation: a failure pushes the Git page error notification
// (title by operation, the error's display text); a success of amend or an abort empties
// the commit message input (when unchanged since the start); then the status reloads and
// the editor open at the start re-reads its bases.
void apply_simple_operation_result(GitPage& page, SimpleOperation op, const Result<void>& result,
    const OperationStart& start, gui::Context<GitPage>& cx);

// ---- background bodies (blocking pool) ----

// Stages everything first when asked (a failed stage means no commit), then commits.
Result<void> commit_body(const std::filesystem::path& repo, const std::string& message, bool stage_all_first);

// ---- pull-request dialog defaults ----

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
