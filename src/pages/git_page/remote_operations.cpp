// Fetch, pull, push, force push and publishing a branch of the Git page.

#include "pages/git_page/remote_operations.h"

#include "git/commit.h"
#include "git/remote.h"
#include "pages/git_page/git_page.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page {
namespace {

// The push that publishes the branch (to its upstream's remote, else "origin", else the
// first remote) and sets its upstream.
Result<void> publish_branch(const std::string& repo)
{
    // The second argument is the force flag, so publishing is an ordinary push.
    return git::commit::push(repo, false);
}

} // namespace

void RemoteOperations::follow_branch(bool branch_changed, const std::optional<git::branch::BranchStatus>& branch)
{
    // An unknown branch status alone does not clear the flag. After a rebase that leaves the same
    // branch 2 ahead it stays set; once ahead is 0 it goes.
    if (branch_changed || (branch && branch->ahead == 0))
        rebased_since_push_ = false;
}

void RemoteOperations::forget_repository()
{
    // `fetch_in_flight_` is left alone because the fetch callback clears it whichever repository
    // is selected. The callbacks of the other operations skip their flags once the selection has
    // moved on, so those must be released here.
    sync_in_flight_ = publish_in_flight_ = rebased_since_push_ = false;
}

void RemoteOperations::fetch(GitPage& page, std::filesystem::path repo, gui::Context<GitPage>& cx)
{
    if (fetch_in_flight_)
        return;
    const OperationTexts texts { "Fetch", "git.fetch", "Fetch failed" };
    page.report_operation_started(texts);
    fetch_in_flight_ = true;
    // Taken before the work is queued, so the refresh reaches the editor that was open when the
    // fetch began, even if another one is open when it ends.
    auto editor = page.open_editor(cx);
    page.enqueue_operation(
        repo, [](const std::string& path) { return git::branch::fetch(path); },
        [texts, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.remote().fetch_in_flight_ = false;
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
            page.refresh_branches(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

void RemoteOperations::pull(GitPage& page, std::filesystem::path repo, gui::Context<GitPage>& cx)
{
    // Push and publish set this flag too, so a pull is also refused while one of them runs on the
    // selected repository.
    if (sync_in_flight_)
        return;
    const OperationTexts texts { "Pull", "git.pull", "Pull failed" };
    page.report_operation_started(texts);
    sync_in_flight_ = true;
    auto editor = page.open_editor(cx);
    page.enqueue_operation(
        repo, [](const std::string& path) { return git::branch::pull(path); },
        [texts, editor, repo](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            // Selecting another repository released the flag already.
            if (page.is_selected_repo(repo))
                page.remote().sync_in_flight_ = false;
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
            page.refresh_branches(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

void RemoteOperations::push(GitPage& page, PushKind kind, gui::Context<GitPage>& cx)
{
    const bool force = kind == PushKind::ForcePush;
    const PushState offered = page.status().push;
    // Each kind has its own permission in the last status: being allowed to push does not allow a
    // force push, nor the other way round.
    if (!page.selected_repo() || !(force ? offered.can_force_push : offered.can_push))
        return;
    const OperationTexts texts = force ? OperationTexts { "Force push", "git.force_push", "Force push failed" }
                                       : OperationTexts { "Push", "git.push", "Push failed" };
    page.report_operation_started(texts);
    sync_in_flight_ = true;
    // Copied because the selection can change while the push is queued; the callback compares this
    // copy with the repository selected by then.
    const std::filesystem::path repo = *page.selected_repo();
    page.enqueue_operation(
        repo, [force](const std::string& path) { return git::commit::push(path, force); },
        [texts, repo](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            // The flags describe the selected repository, so the result of a push elsewhere must
            // not change them. The outcome is still reported below.
            if (page.is_selected_repo(repo)) {
                page.remote().sync_in_flight_ = false;
                // A failed push leaves the rewritten history unpushed, so the flag must survive
                // it.
                if (result)
                    page.remote().rebased_since_push_ = false;
            }
            page.report_operation_result(texts, result, {}, {}, cx);
            page.reload_status(cx);
        },
        cx);
}

void RemoteOperations::publish_and_create_pull_request(GitPage& page, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    auto context = page.github_branch_context(app);
    const bool signed_in
        = app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
    const RepoStatus& status = page.status();
    // `context`, the client, the selected repository and the branch are all dereferenced here or
    // below, so each is tested first. The branch must be tested before its `has_upstream` is read.
    if (!page.selected_repo() || !context || !signed_in || !page.api_client() || !status.branch
        || status.branch->has_upstream || status.detached() || !status.has_unpublished_commits || sync_in_flight_
        || publish_in_flight_)
        return;
    const OperationTexts texts { "Publish branch and create PR", "git.publish_and_create_pr", "Publish branch failed" };
    page.report_operation_started(texts);
    // Both flags are set: the first keeps a pull from starting meanwhile, the second marks this
    // sync as a publish.
    sync_in_flight_ = publish_in_flight_ = true;
    cx.notify();
    // The client, the branch context and the repository are captured by value, so the dialog opens
    // for the branch that was published and not for whatever is selected when the push ends.
    page.enqueue_operation(
        *page.selected_repo(), [](const std::string& repo) { return publish_branch(repo); },
        [texts, client = *page.api_client(), context = *context, repo = *page.selected_repo()](
            GitPage& page, Result<void> published, gui::Context<GitPage>& cx) {
            // Selecting another repository released the flags already.
            if (page.is_selected_repo(repo))
                page.remote().sync_in_flight_ = page.remote().publish_in_flight_ = false;
            // Reporting and reloading come before the early return so that a failed publish gets
            // both as well.
            page.report_operation_result(texts, published, {}, {}, cx);
            page.reload_status(cx);
            if (!published)
                return;
            page.remote().rebased_since_push_ = false;
            // Without a window only the dialog is skipped; the branch stays published.
            if (gui::Window* window = page.window(cx))
                page.open_create_pull_request_dialog(client, context, *window, cx);
        },
        cx);
}

} // namespace workspace::git_page
