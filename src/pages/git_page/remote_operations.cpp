// Fetch, pull, push and force push of the Git page. Each is queued behind the
// repository's other git operations and always reports its outcome, so its in-flight
// flag is always released.

#include "pages/git_page/git_page.h"

#include "git/commit.h"
#include "git/remote.h"

namespace workspace::git_page {

void GitPage::fetch_repository(std::filesystem::path repo, gui::Context<GitPage>& cx)
{
    if (fetch_in_flight_)
        return;
    const OperationTexts texts { "Fetch", "git.fetch", "Fetch failed" };
    report_operation_started(texts);
    fetch_in_flight_ = true;
    auto editor = open_editor(cx);
    enqueue_operation(
        repo, [](const std::string& path) { return git::branch::fetch(path); },
        [texts, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.fetch_in_flight_ = false;
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
            page.refresh_branches(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::pull_repository(std::filesystem::path repo, gui::Context<GitPage>& cx)
{
    if (sync_in_flight_)
        return;
    const OperationTexts texts { "Pull", "git.pull", "Pull failed" };
    report_operation_started(texts);
    sync_in_flight_ = true;
    auto editor = open_editor(cx);
    enqueue_operation(
        repo, [](const std::string& path) { return git::branch::pull(path); },
        [texts, editor, repo](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            // Selecting another repository released the flag already.
            if (page.is_selected_repo(repo))
                page.sync_in_flight_ = false;
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
            page.refresh_branches(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::push_changes_action(gui::Context<GitPage>& cx)
{
    if (selected_repo_ && can_push_)
        start_push(false, cx);
}

void GitPage::force_push_changes_action(gui::Context<GitPage>& cx)
{
    if (selected_repo_ && can_force_push_)
        start_push(true, cx);
}

void GitPage::start_push(bool force, gui::Context<GitPage>& cx)
{
    const OperationTexts texts = force ? OperationTexts { "Force push", "git.force_push", "Force push failed" }
                                       : OperationTexts { "Push", "git.push", "Push failed" };
    report_operation_started(texts);
    sync_in_flight_ = true;
    const std::filesystem::path repo = *selected_repo_;
    enqueue_operation(
        repo, [force](const std::string& path) { return git::commit::push(path, force); },
        [texts, repo](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            if (page.is_selected_repo(repo)) {
                page.sync_in_flight_ = false;
                if (result)
                    page.rebased_since_push_ = false;
            }
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
        },
        cx);
}

} // namespace workspace::git_page
