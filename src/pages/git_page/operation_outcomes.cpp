/*
 * Carries the result of a git operation back to the page and its inputs. An operation captures the
 * window, commit text and open editor when it starts; its result step later compares the live
 * input with that capture, reports a failure or clears the text, and then reloads the status. The
 * commit body and the pull-request loader do the blocking work and hand back plain values.
 * Pull-request defaults follow the same split, one function loading and another applying.
 */
#include "pages/git_page/operation_outcomes.h"

#include "git/commit.h"
#include "git/staging.h"
#include "pages/git_page/git_page.h"
#include "platform/unicode/utf8.h"

namespace workspace::git_page {

std::string_view simple_operation_failure_title(SimpleOperation op)
{
    switch (op) {
    case SimpleOperation::Amend:
        return "Amend failed";
    case SimpleOperation::AbortMerge:
        return "Abort merge failed";
    case SimpleOperation::AbortRebase:
        return "Abort rebase failed";
    case SimpleOperation::UndoLastCommit:
        // Undo leaves the switch for the return below it, so the function also has a value to
        // return after the switch.
        break;
    }
    return "Undo last commit failed";
}

bool simple_operation_clears_commit_input(SimpleOperation op)
{
    return op != SimpleOperation::UndoLastCommit;
}

OperationStart capture_operation_start(const GitPage& page, gui::App& app)
{
    OperationStart start;
    start.window = page.window_id();
    start.commit_input = page.commit_input();
    // Copies the text now, because the input may hold something else by the time the result
    // arrives.
    start.commit_text = page.commit_input().read(app).value();
    start.editor = page.open_editor(app);
    return start;
}

void clear_commit_input_if_unchanged(
    gui::App& app, gui::WindowId window, const gui::Entity<kit::InputState>& input, std::string_view expected)
{
    // The window is checked before the input is read. With "message" expected and "typed since" in
    // the input, nothing is cleared; an empty expected text leaves nothing to clear.
    if (!app.window(window) || input.read(app).value() != expected || expected.empty())
        return;
    input.update(app, [](kit::InputState& state, gui::Context<kit::InputState>& cx) { state.set_value("", cx); });
}

void apply_simple_operation_result(GitPage& page, SimpleOperation op, const Result<void>& result,
    const OperationStart& start, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    // A failure leaves the commit message alone, so the user can try again with the same text.
    if (!result) {
        page.push_git_error_notification_with_id(
            std::string(simple_operation_failure_title(op)), display_text(result.error()), app);
    } else if (simple_operation_clears_commit_input(op) && start.commit_input) {
        clear_commit_input_if_unchanged(app, start.window, *start.commit_input, start.commit_text);
    }
    page.reload_status(cx);
    GitPage::refresh_editor(start.editor, app);
}

Result<void> commit_body(const std::filesystem::path& repo, const std::string& message, bool stage_all_first)
{
    const std::string root = repo.string();
    // TRY returns the staging error from here, so the commit below is not reached.
    if (stage_all_first)
        TRY(git::status::stage_all(root));
    return git::commit::commit_changes(root, message);
}

PullRequestTemplateLoadResult load_repository_defaults_body(
    const api::ApiClient& client, std::string_view owner, std::string_view repo, const TemplatePathResolver& resolve)
{
    PullRequestTemplateLoadResult result;
    auto details = client.fetch_github_repository_details(owner, repo);
    if (!details)
        return result;
    std::string branch(platform::unicode::trim_white_space(details->default_branch));
    if (branch.empty())
        return result;
    // Stored before the tree is requested, so a failed tree request still leaves the dialog a base
    // branch.
    result.default_branch = branch;
    auto tree = client.fetch_github_repository_tree(owner, repo, branch);
    // Calling an empty std::function throws, so a missing resolver ends the load here with the
    // branch alone.
    if (!tree || !resolve)
        return result;
    result.template_paths = resolve(tree->tree);
    // With none or several templates there is no single text to offer, so no content is fetched.
    if (result.template_paths.size() == 1)
        if (auto content = client.fetch_github_file_content(owner, repo, result.template_paths.front(), branch))
            result.template_body = std::move(*content);
    return result;
}

void apply_pull_request_defaults(
    const PullRequestTemplateLoadResult& result, const PullRequestDefaultsTarget& target, gui::App& app)
{
    // Each pointer may be null when the dialog has no such flag. The flags are cleared even for an
    // empty result, so a failed load does not leave them set.
    if (target.base_branch_loading)
        *target.base_branch_loading = false;
    if (target.description_loading)
        *target.description_loading = false;
    if (target.template_count)
        *target.template_count = result.template_paths.size();
    // What the user typed before the defaults arrived stays; a blank input is filled.
    if (result.default_branch && platform::unicode::trim_white_space(target.base_branch.read(app).value()).empty())
        target.base_branch.update(app, [&](kit::InputState& input, gui::Context<kit::InputState>& cx) {
            input.set_value(*result.default_branch, cx);
        });
    target.template_select.update(app, [&](kit::SelectState& select, gui::Context<kit::SelectState>& cx) {
        select.set_items(kit::select_items(result.template_paths), cx);
        select.set_selected_value(std::nullopt, cx);
    });
    if (result.template_body)
        target.description.update(app, [&](kit::InputState& input, gui::Context<kit::InputState>& cx) {
            input.set_value(*result.template_body, cx);
        });
}

} // namespace workspace::git_page
