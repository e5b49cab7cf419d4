// Staging, unstaging and restoring files of the Git page, one file or all of them, and the
// confirmations asked before restoring anything or marking merge conflicts resolved.

#include "pages/git_page/git_page.h"

#include "buffer/text_buffer.h"
#include "editor/conflicts.h"
#include "git/merge.h"
#include "git/staging.h"
#include "git/worktree_file.h"
#include "kit/root.h"
#include "ui/confirm_dialog.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

using ui::confirm_dialog::ConfirmDialog;

const OperationTexts kStageAll { "Stage all", "git.stage_all", "Stage all failed" };
const OperationTexts kUnstageAll { "Unstage all", "git.unstage_all", "Unstage all failed" };

bool is_conflicted(const RepoStatusEntry& entry)
{
    return entry.kind == ChangeKind::Conflicted;
}

bool has_untracked(const std::vector<RepoStatusEntry>& entries)
{
    return std::ranges::any_of(entries, [](const auto& e) { return e.kind == ChangeKind::Untracked; });
}

// What restore all acts on: the path and whether it is deleted rather than restored.
bool same_restore_set(const std::vector<RepoStatusEntry>& a, const std::vector<RepoStatusEntry>& b)
{
    // Entries are compared pairwise, so a different length or order counts as a different set. A
    // tracked file whose kind changes to another tracked kind still matches, because it would be
    // restored either way; one that becomes untracked does not, because it would now be deleted.
    return std::ranges::equal(a, b, [](const RepoStatusEntry& x, const RepoStatusEntry& y) {
        return x.path == y.path && (x.kind == ChangeKind::Untracked) == (y.kind == ChangeKind::Untracked);
    });
}

Result<void> restore_or_delete(const std::string& repo, const std::string& path, bool delete_untracked)
{
    return delete_untracked ? git::status::delete_untracked_file(repo, path) : git::status::restore_file(repo, path);
}

// Opens `dialog` on the page's window; confirming runs `f` on the page while it exists.
void open_confirmation(gui::Window& window, gui::App& app, ConfirmDialog dialog, gui::WeakEntity<GitPage> weak,
    std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    // The dialog holds the page weakly, so leaving it open does not keep the page alive. If the
    // page is gone, the failed update is ignored and `f` does not run.
    ui::confirm_dialog::open_confirm_dialog(window, app,
        std::move(dialog).on_confirm([weak, f](const gui::ClickEvent*, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
            return true;
        }));
}

} // namespace

// The shared route for staging, unstaging and restoring one file: report the start, queue `work`
// for the selected repository, then report the result and refresh. `extra` goes into both reports,
// and the file's display form is added to the start data and the failure data. Without a selected
// repository nothing is reported or queued.
void GitPage::run_file_operation(const OperationTexts& texts, const std::string& path,
    std::function<Result<void>(const std::string& repo, const std::string& path)> work, sentry_context::Data extra,
    std::function<void(GitPage&, gui::Context<GitPage>&)> on_success, gui::Context<GitPage>& cx)
{
    if (!selected_repo_)
        return;
    const std::string shown = display_path(path);
    sentry_context::Data started = extra;
    started["file"] = shown;
    report_operation_started(texts, started);
    // `work` gets the path exactly as passed in; the display form is only for texts and reports.
    enqueue_operation(
        *selected_repo_, [path, work = std::move(work)](const std::string& repo) { return work(repo, path); },
        [texts, path, extra, on_success = std::move(on_success)](
            GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            sentry_context::Data failure = extra;
            failure["file"] = display_path(path);
            page.report_operation_result(texts, result, std::move(failure), extra, cx);
            // Must run before the status reload: restoring uses it to set a flag that the next
            // status is meant to act on. Staging and unstaging pass an empty function, hence the
            // second test.
            if (result && on_success)
                on_success(page, cx);
            // Done after a failure too, so the list shows what the repository holds now and not
            // what was expected.
            page.reload_status(cx);
            page.refresh_editor_for_path(path, cx);
        },
        cx);
}

// Like `run_file_operation`, but for work that names no file. As there is no path to find an
// editor by, the editor open at the start is remembered and refreshed at the end, whether or not
// the work succeeded.
void GitPage::run_whole_tree_operation(
    const OperationTexts& texts, std::function<Result<void>(const std::string& repo)> work, gui::Context<GitPage>& cx)
{
    if (!selected_repo_)
        return;
    report_operation_started(texts);
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_, std::move(work),
        [texts, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::stage_file_action(std::string path, gui::Context<GitPage>& cx)
{
    const std::string shown = display_path(path);
    run_file_operation(
        { "Stage file", "git.stage_file", "Failed to stage " + shown }, path,
        [](const std::string& repo, const std::string& file) { return git::status::stage_file(repo, file); }, {}, {},
        cx);
}

void GitPage::unstage_file_action(std::string path, gui::Context<GitPage>& cx)
{
    const std::string shown = display_path(path);
    run_file_operation(
        { "Unstage file", "git.unstage_file", "Failed to unstage " + shown }, path,
        [](const std::string& repo, const std::string& file) { return git::status::unstage_file(repo, file); }, {}, {},
        cx);
}

void GitPage::stage_all_action(gui::Context<GitPage>& cx)
{
    run_whole_tree_operation(
        kStageAll, [](const std::string& repo) { return git::status::stage_all(repo); }, cx);
}

void GitPage::unstage_all_action(gui::Context<GitPage>& cx)
{
    run_whole_tree_operation(
        kUnstageAll, [](const std::string& repo) { return git::status::unstage_all(repo); }, cx);
}

void GitPage::restore_file_action(std::string path, ChangeKind kind, gui::Context<GitPage>& cx)
{
    // Whether to delete is decided from the kind the caller passed, not from a fresh status, so
    // the action matches what the confirmation said. The same value is recorded with the reports.
    const bool delete_untracked = kind == ChangeKind::Untracked;
    run_file_operation(
        { "Restore file", "git.restore_file", "Failed to restore " + display_path(path) }, path,
        [delete_untracked](const std::string& repo, const std::string& file) {
            return restore_or_delete(repo, file, delete_untracked);
        },
        { { "delete", delete_untracked } },
        [](GitPage& page, gui::Context<GitPage>&) { page.open_first_file_on_next_status_ = true; }, cx);
}

void GitPage::restore_all_action(std::vector<RepoStatusEntry> entries, gui::Context<GitPage>& cx)
{
    // An empty list returns before the start is reported, so no operation appears in the reports
    // without work behind it.
    if (!selected_repo_ || entries.empty())
        return;
    const OperationTexts texts { "Restore all", "git.restore_all", "Restore all failed" };
    report_operation_started(texts);
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_,
        [entries = std::move(entries)](const std::string& repo) -> std::optional<std::string> {
            // Every entry is tried; the first failure is what the user is told.
            std::optional<std::string> first_failure;
            // With entries a, b and c where b and c fail, a is restored, c is still attempted, and
            // b's error is returned.
            for (const auto& entry : entries) {
                auto result = restore_or_delete(repo, entry.path, entry.kind == ChangeKind::Untracked);
                if (!result && !first_failure)
                    first_failure = display_text(result.error());
            }
            // The sense is the reverse of a `Result`: an empty value means that every entry
            // succeeded.
            return first_failure;
        },
        [texts, editor](GitPage& page, std::optional<std::string> failure, gui::Context<GitPage>& cx) {
            // The work returns an optional text and not a `Result<void>`, so the outcome is
            // reported step by step here instead of through `report_operation_result`.
            if (!failure) {
                page.add_operation_breadcrumb("Restore all succeeded");
            } else {
                sentry_context::Data data { { "error", *failure } };
                page.add_operation_breadcrumb("Restore all completed with errors", data);
                // `data` is moved from here, so the breadcrumb that also needs it has to be added
                // first.
                record_git_unexpected_error(page.telemetry_facts(), texts.key, *failure, std::move(data));
                page.push_git_error_notification_with_id(texts.failure_title, *failure, cx);
            }
            // Set even after a failure, unlike for a single file, because some of the entries may
            // have been restored. It has to precede the reload that brings the next status.
            page.open_first_file_on_next_status_ = true;
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

// ---- the buttons and their confirmations ----

namespace {

// Whether the working tree's file at `path` holds conflict markers; one that cannot be
// read (too large, gone, beyond a link) counts as holding them, so the user is asked.
bool file_has_conflict_markers(const std::string& root, const std::string& path)
{
    // Two layers are unwrapped in turn. A read error answers true, so the user is asked; a
    // successful read without contents has no text that could hold markers and answers false.
    auto file = git::read_worktree_file(root, path);
    if (!file)
        return true;
    if (!*file)
        return false;
    return !editor::find_conflict_regions(buffer::TextBuffer::from_text((*file)->bytes)).empty();
}

} // namespace

void GitPage::toggle_stage_file_row(
    const std::string& path, ChangeKind kind, StageDirection direction, gui::Context<GitPage>& cx)
{
    // Unstaging resolves no conflicts, so it never asks.
    if (direction == StageDirection::Unstage) {
        unstage_file_action(path, cx);
        return;
    }
    // Without a selected repository this still goes through the plain action, which then returns
    // without doing anything.
    if (kind != ChangeKind::Conflicted || !selected_repo_) {
        stage_file_action(path, cx);
        return;
    }
    // Staging takes the file as it stands on disk and marks its conflicts resolved: ask
    // unless neither that file nor its open buffer holds markers (a resolution not saved
    // yet still leaves them on disk). Only this file counts, not whichever the diff area
    // shows. The file is read on the pool: it may be large.
    bool buffer_asks = false;
    // The editor is queried now, before the file check is handed to the pool, and the answer
    // travels along as a plain bool. A dirty buffer is enough to ask even when it holds no
    // markers, since its text differs from what would be staged.
    if (diff_area_.read(cx).open_path() == path)
        if (auto editor = open_editor(cx))
            editor->update(
                cx, [&](editor::Editor& e, auto&) { buffer_asks = e.dirty() || e.has_unresolved_conflict_markers(); });
    // The job gets copies of the root and the path, and the callback a copy of the repository,
    // because the selection may change while the file is being read.
    gui::spawn_blocking([root = selected_repo_->string(), path] { return file_has_conflict_markers(root, path); })
        .then(cx.weak_entity(),
            [path, buffer_asks, repo = *selected_repo_](GitPage& page, bool file_asks, gui::Context<GitPage>& cx) {
                // The answer is for the repository it was read in.
                if (!page.selected_repo_ || *page.selected_repo_ != repo)
                    return;
                gui::Window* w = page.window(cx);
                // Either answer is enough. If the file on disk has no markers but its open buffer
                // has unsaved edits, the user is still asked.
                if ((file_asks || buffer_asks) && w)
                    page.confirm_stage_conflicted_file_action(*w, path, cx);
                else
                    page.stage_file_action(path, cx);
            })
        .detach();
}

void GitPage::toggle_stage_all_action(gui::Window& window, gui::Context<GitPage>& cx)
{
    // `all_of` is true for an empty list, so without the first test a repository with no changes
    // would be unstaged instead of staged. With two entries of which one is not `Staged`, the
    // button stages all.
    const bool everything_staged = !status_.entries.empty()
        && std::ranges::all_of(status_.entries, [](const auto& e) { return e.staging == StagingState::Staged; });
    // This case comes before the look for conflicts, so the question about resolving them is only
    // asked when files are about to be staged.
    if (everything_staged)
        unstage_all_action(cx);
    else if (selected_repo_ && std::ranges::any_of(status_.entries, is_conflicted))
        confirm_stage_all_conflicted_action(window, cx);
    else
        stage_all_action(cx);
}

void GitPage::confirm_stage_conflicted_file_action(gui::Window& window, std::string path, gui::Context<GitPage>& cx)
{
    // Confirming calls the stage action directly; going back through `toggle_stage_file_row` would
    // check the file again and repeat the question.
    open_confirmation(window, cx,
        ConfirmDialog(
            "Mark conflicts as resolved?", "Stage " + display_path(path) + " and mark its merge conflicts as resolved?")
            .confirm_label("Stage")
            .cancel_label("Cancel"),
        cx.weak_entity(),
        [path](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) { page.stage_file_action(path, cx); });
}

void GitPage::confirm_stage_all_conflicted_action(gui::Window& window, gui::Context<GitPage>& cx)
{
    // No list of entries is kept with this question: confirming stages the tree as it stands at
    // that moment. Restoring all differs, as it compares the entries first.
    open_confirmation(window, cx,
        ConfirmDialog("Mark conflicts as resolved?", "Stage all files and mark merge conflicts as resolved?")
            .confirm_label("Stage all")
            .cancel_label("Cancel"),
        cx.weak_entity(), [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) { page.stage_all_action(cx); });
}

void GitPage::restore_file_click_action(
    gui::Window& window, std::string path, ChangeKind kind, gui::Context<GitPage>& cx)
{
    const std::string shown = display_path(path);
    // The title, the message and the button label all follow this flag, and the same `kind` is
    // handed to the restore action, so a dialog that says "Delete" leads to a deletion and one
    // that says "Restore" to a restore.
    const bool untracked = kind == ChangeKind::Untracked;
    open_confirmation(window, cx,
        ConfirmDialog(untracked ? "Delete file?" : "Restore file?",
            untracked ? "Delete " + shown + " from disk?" : "Discard changes in " + shown + "?")
            .confirm_label(untracked ? "Delete" : "Restore")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger),
        cx.weak_entity(), [path, kind](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
            page.restore_file_action(path, kind, cx);
        });
}

void GitPage::restore_all_click_action(gui::Window& window, gui::Context<GitPage>& cx)
{
    if (!selected_repo_ || status_.entries.empty())
        return;
    // The entries are passed by value, so the dialog keeps the set as it was at the click while
    // `status_` goes on changing.
    confirm_restore_all_action(window, status_.entries, cx);
}

void GitPage::confirm_restore_all_action(
    gui::Window& window, std::vector<RepoStatusEntry> shown, gui::Context<GitPage>& cx)
{
    // One untracked file in the set is enough for the message that mentions deletion.
    const char* message = has_untracked(shown) ? "Discard all tracked changes and delete all untracked files?"
                                               : "Discard all changes in the repository?";
    open_confirmation(window, cx,
        ConfirmDialog("Restore all files?", std::string(message))
            .confirm_label("Restore all")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger),
        cx.weak_entity(), [shown](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
            // Only what the user saw is thrown away: when the changes differ by now, ask
            // again about the new set.
            if (same_restore_set(shown, page.status_.entries)) {
                // Works through the confirmed list; `same_restore_set` has just shown that it has
                // the same paths and the same deletions as the current status.
                page.restore_all_action(shown, cx);
                return;
            }
            // The changes have gone in the meantime, so there is nothing left to restore or to ask
            // about.
            if (page.status_.entries.empty())
                return;
            auto current = page.status_.entries;
            // This runs inside the confirm handler of the dialog being answered, so the next
            // question waits for the following frame, when that handler has returned. The page is
            // held weakly again, as it may be gone by then.
            window.on_next_frame([weak = cx.weak_entity(), current](gui::Window& window, gui::App& app) {
                (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                    // The new set becomes the shown one and is compared again on confirming, so
                    // the question repeats until both agree. If a.txt was shown and an untracked
                    // b.txt has appeared since, the second dialog covers both and mentions
                    // deletion.
                    page.confirm_restore_all_action(window, current, cx);
                });
            });
        });
}

std::optional<std::string> GitPage::first_conflicted_path(const std::filesystem::path& repo)
{
    // Reads the status from the repository instead of using `status_`, so it works for a
    // repository that is not the selected one. A failed read and a status without conflicts both
    // give an empty result.
    auto entries = git::status::list_repo_status(repo.string());
    if (!entries)
        return std::nullopt;
    auto it = std::ranges::find_if(*entries, is_conflicted);
    if (it == entries->end())
        return std::nullopt;
    return it->path;
}

std::optional<ConflictSnapshot> GitPage::active_conflict_resolution_snapshot(const std::filesystem::path& repo)
{
    ConflictSnapshot snapshot;
    // A check that fails counts as "not in progress", here and for the rebase, so an error alone
    // does not produce a snapshot.
    snapshot.merge_in_progress = git::branch::is_merge_in_progress(repo.string()).value_or(false);
    snapshot.rebase_in_progress = git::branch::is_rebase_in_progress(repo.string()).value_or(false);
    snapshot.first_conflicted_path = first_conflicted_path(repo);
    // Any one of the three is enough. Git can leave conflicts without a merge or rebase under way,
    // for example after applying a stash, and then the path alone makes a snapshot.
    if (!snapshot.merge_in_progress && !snapshot.rebase_in_progress && !snapshot.first_conflicted_path)
        return std::nullopt;
    return snapshot;
}

} // namespace workspace::git_page
