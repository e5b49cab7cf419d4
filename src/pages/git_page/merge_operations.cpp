// Merging a branch into the current one, aborting a merge, and updating the current
// branch from a base branch when another page asks (fetch, find the base branch, merge
// it; or open the conflict already in progress). Merges are queued like every other
// operation, so one never runs while a fetch or commit of the same repository does.

#include "pages/git_page/git_page.h"

#include "git/merge.h"
#include "git/quote.h"
#include "git/remote.h"
#include "pages/git_page/confirmations.h"

#include <variant>

namespace workspace::git_page {
namespace {

// What updating from a base branch found before merging.
struct AlreadyInProgress {
    ConflictSnapshot snapshot;
};
using BaseUpdateResult = Result<std::variant<AlreadyInProgress, git::branch::BranchRef>>;

BaseUpdateResult prepare_base_update(const std::string& repo, const std::string& base_branch)
{
    if (auto snapshot = GitPage::active_conflict_resolution_snapshot(repo))
        return AlreadyInProgress { *snapshot };
    TRY(git::branch::fetch(repo));
    auto found = TRY(git::branch::resolve_branch_ref(repo, base_branch));
    if (!found)
        return platform::fail("branch " + git::quote(base_branch) + " was not found locally or on any remote");
    return *found;
}

} // namespace

void GitPage::merge_branch_action(git::branch::BranchRef branch, RevealConflict reveal,
    std::function<void(GitPage&, std::optional<std::string> error, gui::Context<GitPage>&)> done,
    gui::Context<GitPage>& cx)
{
    if (!selected_repo_) {
        if (done)
            done(*this, "No repository selected.", cx);
        return;
    }
    add_operation_breadcrumb("Merge started", { { "target_branch", branch.name } });
    enqueue_operation(
        *selected_repo_,
        [branch](const std::string& repo) {
            MergeOutcome outcome;
            if (auto status = git::branch::current_branch_status(repo))
                outcome.current_branch = status->branch;
            outcome.result = git::branch::merge_branch(repo, branch);
            if (!outcome.result)
                outcome.conflicted_path = first_conflicted_path(repo);
            return outcome;
        },
        [branch, reveal, done](GitPage& page, MergeOutcome outcome, gui::Context<GitPage>& cx) {
            std::optional<std::string> error = page.apply_merge_outcome(branch, reveal, outcome, cx);
            if (done)
                done(page, std::move(error), cx);
        },
        cx);
}

std::optional<std::string> GitPage::apply_merge_outcome(
    const git::branch::BranchRef& branch, RevealConflict reveal, const MergeOutcome& outcome, gui::Context<GitPage>& cx)
{
    sentry_context::Data data { { "target_branch", branch.name } };
    if (outcome.result) {
        add_operation_breadcrumb("Merge succeeded", data);
        return std::nullopt;
    }
    const std::string message = display_text(outcome.result.error());
    data["error"] = message;
    if (!outcome.conflicted_path) {
        add_operation_breadcrumb("Merge failed", data);
        record_git_unexpected_error(telemetry_facts(), "git.merge", message, data);
        return message;
    }
    // Conflicts are where the user takes over, not a failure: open the first one and
    // prefill the merge commit's message.
    mark_merge_conflicted();
    data["file"] = display_path(*outcome.conflicted_path);
    record_git_expected_error(telemetry_facts(), "git.merge", "conflict", data);
    add_operation_breadcrumb("Merge has conflicts", data);
    std::string current = outcome.current_branch ? *outcome.current_branch
        : status_.branch                         ? status_.branch->branch
                                                 : "HEAD";
    composer_.set_message("Merge branch '" + branch.name + "' into " + current, cx);
    open_file(*outcome.conflicted_path, reveal, cx);
    return std::nullopt;
}

void GitPage::abort_merge_action(gui::Window& window, gui::Context<GitPage>& cx)
{
    if (!selected_repo_ || !status_.merge_in_progress)
        return;
    // Aborting throws the merge's work away, so it asks first; edits to files the merge
    // did not touch stay.
    open_confirmation(cx.entity(), window, cx, abort_merge_confirmation(),
        [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) { page.start_abort_merge(cx); });
}

void GitPage::start_abort_merge(gui::Context<GitPage>& cx)
{
    if (!selected_repo_ || !status_.merge_in_progress)
        return;
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_, [](const std::string& repo) { return git::branch::abort_merge(repo); },
        [editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.report_operation_result({ "Abort merge", "", "Abort merge failed" }, result, {}, {}, cx);
            if (result)
                page.composer().set_message("", cx);
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::open_repository_with_action(
    std::filesystem::path repo, std::string base_branch, gui::Context<GitPage>& cx)
{
    set_selected_repo(repo, cx);
    set_pending_base_branch(base_branch, cx);
    start_merge_base_branch_action(std::move(repo), std::move(base_branch), cx);
}

void GitPage::set_pending_base_branch(std::optional<std::string> branch, gui::Context<GitPage>& cx)
{
    diff_area_.update(cx, [&](DiffArea& area, gui::Context<DiffArea>& acx) {
        area.set_pending_merge_base_branch(std::move(branch), acx);
    });
}

void GitPage::start_merge_base_branch_action(
    std::filesystem::path repo, std::string base_branch, gui::Context<GitPage>& cx)
{
    // Queued behind whatever runs on the repository (a fetch included), never dropped.
    auto editor = open_editor(cx);
    enqueue_operation(
        repo, [base_branch](const std::string& path) { return prepare_base_update(path, base_branch); },
        [repo, editor](GitPage& page, BaseUpdateResult result, gui::Context<GitPage>& cx) {
            page.set_pending_base_branch(std::nullopt, cx);
            auto finish = [editor](GitPage& page, gui::Context<GitPage>& cx) {
                page.reload_status(cx);
                page.refresh_branches(cx);
                refresh_editor(editor, cx);
            };
            // The user stayed in (or went back to) another repository: nothing is merged there.
            if (!page.is_selected_repo(repo))
                return;
            if (!result) {
                page.push_git_error_notification_with_id("Update branch failed", display_text(result.error()), cx);
                finish(page, cx);
                return;
            }
            if (auto* progress = std::get_if<AlreadyInProgress>(&*result)) {
                page.adopt_conflict_state(progress->snapshot);
                if (progress->snapshot.first_conflicted_path)
                    page.open_file(*progress->snapshot.first_conflicted_path, RevealConflict::First, cx);
                finish(page, cx);
                return;
            }
            page.merge_branch_action(
                std::get<git::branch::BranchRef>(*result), RevealConflict::First,
                [finish](GitPage& page, std::optional<std::string> error, gui::Context<GitPage>& cx) {
                    if (error)
                        page.push_git_error_notification_with_id("Update branch failed", *error, cx);
                    finish(page, cx);
                },
                cx);
        },
        cx);
}

} // namespace workspace::git_page
