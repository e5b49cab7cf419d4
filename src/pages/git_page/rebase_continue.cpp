// Continuing or aborting a rebase that stopped, queued like every operation. Continuing
// commits the resolved step and goes on. Its failures are shown in the composer rather than as
// a notification, since the user is mid-rebase there; stopping on the next conflict is
// where the user takes over again, not a failure.

#include "git/merge.h"
#include "pages/git_page/commit_composer.h"
#include "pages/git_page/git_page.h"

namespace workspace::git_page {

namespace {

// Carries what the queued work found over to the result step: how git answered and, after a
// failure, the first conflicted path if there is one.
struct ContinueOutcome {
    Result<void> result;
    std::optional<std::string> conflicted;
};

} // namespace

void CommitComposer::continue_rebase(GitPage& page, gui::Context<GitPage>& cx)
{
    if (!page.selected_repo() || !page.status().rebase_in_progress)
        return;
    forget_error();
    // Decided from the page's current status before anything is queued, so git is not run while
    // known conflicts remain. The user sees the reason in the composer.
    if (page.status().has_conflicts()) {
        error_ = "Resolve all conflicts before continuing the rebase.";
        record_git_expected_error(
            page.telemetry_facts(), "git.continue_rebase", "conflict", { { "reason", "conflicts_present" } });
        cx.notify();
        return;
    }
    add_git_breadcrumb(page.telemetry_facts(), "Continue rebase started");
    auto editor = page.open_editor(cx);
    // The text is copied now because the user can go on typing while the operation waits or runs.
    // On success only an unchanged message is cleared.
    const std::string typed = message(cx);
    page.enqueue_operation(
        *page.selected_repo(),
        [](const std::string& repo) {
            ContinueOutcome out { git::branch::continue_rebase(repo), std::nullopt };
            // Looked up only after a failure and still inside the queued work, so the result step
            // gets the path ready to open.
            if (!out.result)
                out.conflicted = GitPage::first_conflicted_path(repo);
            return out;
        },
        [editor, typed](GitPage& page, ContinueOutcome outcome, gui::Context<GitPage>& cx) {
            CommitComposer& composer = page.composer();
            std::optional<std::string> failure;
            if (outcome.result) {
                page.mark_rebase_finished();
                page.remote().history_rewritten();
                composer.error_.reset();
                add_git_breadcrumb(page.telemetry_facts(), "Continue rebase succeeded");
                composer.clear_message_if_unchanged(typed, cx);
            } else {
                const std::string text = display_text(outcome.result.error());
                // Either sign is enough: a conflicted path in the repository or git's wording in
                // the error. In this case failure stays unset, so the next conflict is not shown
                // as an error.
                if (outcome.conflicted || text.find("rebase has conflicts") != std::string::npos) {
                    const sentry_context::Data data { { "has_conflicts", true }, { "error", text } };
                    record_git_expected_error(page.telemetry_facts(), "git.continue_rebase", "conflict", data);
                    add_git_breadcrumb(page.telemetry_facts(), "Continue rebase blocked by conflicts", data);
                } else {
                    const sentry_context::Data data { { "error", text } };
                    add_git_breadcrumb(page.telemetry_facts(), "Continue rebase failed", data);
                    record_git_unexpected_error(page.telemetry_facts(), "git.continue_rebase", text, data);
                    // Only this branch sets a text for the composer; it is stored further down,
                    // after the reload has been requested.
                    failure = "Continue rebase failed: " + text;
                }
            }
            page.reload_status(cx);
            // The next conflicted file is opened for the user, who carries on resolving from
            // there.
            if (outcome.conflicted)
                page.open_file(*outcome.conflicted, RevealConflict::No, cx);
            if (failure)
                composer.error_ = std::move(failure);
            GitPage::refresh_editor(editor, cx);
            cx.notify();
        },
        cx);
}

// Queues the abort without looking at the rebase flag, so a page status that is out of date does
// not block it. Unlike continuing, a failure here becomes a notification and not a text in the
// composer.
void CommitComposer::abort_rebase(GitPage& page, gui::Context<GitPage>& cx)
{
    if (!page.selected_repo())
        return;
    // Aborting is the user's next rebase action: a kept failure text goes.
    keep_error_ = false;
    auto editor = page.open_editor(cx);
    // Taken before queuing, so a message typed while the abort runs is kept.
    const std::string typed = message(cx);
    page.enqueue_operation(
        *page.selected_repo(), [](const std::string& repo) { return git::branch::abort_rebase(repo); },
        [editor, typed](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            if (result) {
                page.remote().history_restored();
                page.composer().clear_message_if_unchanged(typed, cx);
            } else {
                page.push_git_error_notification_with_id("Abort rebase failed", display_text(result.error()), cx);
            }
            // Status and branches are refreshed after a failure too, so the page shows what the
            // repository holds either way.
            page.reload_status(cx);
            page.refresh_branches(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

} // namespace workspace::git_page
