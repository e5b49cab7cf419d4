// Turning the current branch into a pull request from the Git page: publishing a branch
// that has no upstream yet, then the create-pull-request dialog, whose result the header
// shows at once.

#include "pages/git_page/git_page.h"

#include "git/commit.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page {
namespace {

// The push that publishes the branch (to its upstream's remote, else "origin", else the
// first remote) and sets its upstream.
Result<void> publish_branch(const std::string& repo)
{
    return git::commit::push(repo, false);
}

} // namespace

void GitPage::open_create_pull_request_dialog(
    api::ApiClient client, GithubBranchContext context, gui::Window& window, gui::App& app)
{
    (void)github_shared::open_create_pull_request_dialog(
        std::move(client), std::move(context),
        [weak = self_](
            const GithubBranchContext& context, const api::GithubPullRequest& created, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                page.apply_created_pull_request(context, created, cx);
            });
        },
        window, app);
}

void GitPage::publish_branch_and_create_pull_request_action(gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    auto context = github_branch_context(app);
    const bool signed_in
        = app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
    if (!selected_repo_ || !context || !signed_in || !api_ || !branch_ || branch_->has_upstream
        || branch_->branch == "HEAD" || !has_unpublished_commits_ || sync_in_flight_ || publish_in_flight_)
        return;
    const OperationTexts texts { "Publish branch and create PR", "git.publish_and_create_pr", "Publish branch failed" };
    report_operation_started(texts);
    sync_in_flight_ = publish_in_flight_ = true;
    cx.notify();
    enqueue_operation(
        *selected_repo_, [](const std::string& repo) { return publish_branch(repo); },
        [texts, client = *api_, context = *context, repo = *selected_repo_](
            GitPage& page, Result<void> published, gui::Context<GitPage>& cx) {
            // Selecting another repository released the flags already.
            if (page.is_selected_repo(repo))
                page.sync_in_flight_ = page.publish_in_flight_ = false;
            page.report_operation_result(texts, published, {}, {}, cx);
            page.reload_status(cx);
            if (!published)
                return;
            page.rebased_since_push_ = false;
            if (gui::Window* window = page.window(cx))
                page.open_create_pull_request_dialog(client, context, *window, cx);
        },
        cx);
}

} // namespace workspace::git_page
