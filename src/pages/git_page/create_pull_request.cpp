// The create-pull-request dialog of the Git page, whose result the header shows at once.

#include "pages/git_page/git_page.h"

namespace workspace::git_page {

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

} // namespace workspace::git_page
