#include "pages/git_page/branch_pr_lookup.h"

#include "pages/git_page/git_page.h"
#include "workspace/core/unicode_text.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page {

std::optional<GithubBranchContext> github_branch_context_of(const std::optional<ActiveLocalRepo>& repo)
{
    if (!repo || !repo->github_owner || !repo->github_repo || !repo->branch)
        return std::nullopt;
    GithubBranchContext context { std::string(trim_unicode_whitespace(*repo->github_owner)),
        std::string(trim_unicode_whitespace(*repo->github_repo)), std::string(trim_unicode_whitespace(*repo->branch)) };
    if (context.owner.empty() || context.repository.empty() || context.branch.empty() || context.branch == "HEAD")
        return std::nullopt;
    return context;
}

BranchPrView BranchPrLookup::view() const
{
    BranchPrView view;
    if (!context)
        return view;
    view.context = context;
    if (loading)
        view.state = BranchPrState::Loading;
    else if (failed)
        view.state = BranchPrState::Failed;
    else if (!pull_request)
        view.state = BranchPrState::NoPr;
    else {
        view.state = pull_request->merged_at ? BranchPrState::MergedPr : BranchPrState::OpenPr;
        view.pull_request = pull_request;
    }
    return view;
}

namespace {

bool signed_in(gui::App& app)
{
    return app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

} // namespace

std::optional<GithubBranchContext> GitPage::github_branch_context(gui::App& app) const
{
    if (!app.has_global<ActiveLocalRepoStore>())
        return std::nullopt;
    return github_branch_context_of(ActiveLocalRepoStore::get(app));
}

std::optional<GithubBranchContext> GitPage::branch_pr_lookup_context(gui::App& app) const
{
    if (!api_ || !signed_in(app) || !status_.branch || !status_.branch->has_upstream || status_.detached())
        return std::nullopt;
    return github_branch_context(app);
}

void GitPage::refresh_branch_pr_lookup(gui::Context<GitPage>& cx)
{
    auto context = branch_pr_lookup_context(cx);
    clear_branch_pr_lookup();
    branch_pr_.context = context;
    if (!context) {
        cx.notify();
        return;
    }
    branch_pr_.loading = true;
    const std::uint64_t generation = branch_pr_.generation;
    branch_pr_.task = gui::spawn_blocking([client = *api_, context = *context] {
        return client.fetch_pull_request_for_branch(context.owner, context.repository, context.branch);
    }).then(cx.weak_entity(), [generation, context = *context](GitPage& page, auto found, gui::Context<GitPage>& cx) {
        BranchPrLookup& lookup = page.branch_pr_;
        // A later refresh, clear or created pull request has taken over.
        if (lookup.generation != generation || lookup.context != context)
            return;
        lookup.task = {};
        lookup.loading = false;
        if (found) {
            lookup.pull_request = std::move(*found);
        } else {
            // No button rather than "Create PR": the branch may well have a pull request.
            lookup.failed = true;
            record_git_unexpected_error(page.telemetry_facts(), "git.branch_pr_lookup", found.error().to_string());
        }
        cx.notify();
    });
    cx.notify();
}

void GitPage::clear_branch_pr_lookup()
{
    branch_pr_.task = {};
    branch_pr_.context.reset();
    branch_pr_.pull_request.reset();
    branch_pr_.loading = false;
    branch_pr_.failed = false;
    ++branch_pr_.generation;
}

void GitPage::follow_branch_pr_lookup(gui::Context<GitPage>& cx)
{
    // Polls with nothing changed keep the lookup in flight or its answer.
    if (branch_pr_lookup_context(cx) != branch_pr_.context)
        refresh_branch_pr_lookup(cx);
}

void GitPage::apply_created_pull_request(
    const GithubBranchContext& context, const api::GithubPullRequest& pull_request, gui::Context<GitPage>& cx)
{
    auto current = branch_pr_lookup_context(cx);
    if (!current || *current != context)
        return;
    clear_branch_pr_lookup();
    branch_pr_.context = context;
    branch_pr_.pull_request = pull_request;
    cx.notify();
}

std::optional<GithubBranchContext> GitPage::create_pull_request_branch_context(gui::App& app) const
{
    auto view = branch_pr_.view();
    if (view.state != BranchPrState::NoPr)
        return std::nullopt;
    auto current = branch_pr_lookup_context(app);
    return current == view.context ? current : std::nullopt;
}

} // namespace workspace::git_page
