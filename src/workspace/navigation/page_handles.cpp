/*
 * Lets code outside the pages call into them through handles, which are globals holding functions.
 * Each call looks up its handle, copies the function it needs and runs it if there is one;
 * otherwise an action does nothing and a query answers false. Showing a repository or pull request
 * first asks the page maker for the page when its handle is absent. The pull request variants all
 * narrow down to show_with_back_target_and_open_target.
 */
#include "workspace/navigation/page_handles.h"

#include "workspace/core/unicode_text.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/workspace_routes.h"

namespace workspace {
namespace {

// A copy, so that a page replacing its handle during the call cannot pull the function
// out from under it.
template<typename H, typename Member> auto handle_fn(gui::App& app, Member member)
{
    auto* handle = app.try_global<H>();
    // With no handle this yields an empty function of the member's own type, so callers need a
    // single test for both a missing handle and an unset function. The reference is stripped from
    // the type because the member expression names an lvalue.
    return handle ? handle->*member : std::remove_cvref_t<decltype(std::declval<H&>().*member)> {};
}

// The page behind handle `H`, made first when it is not there yet.
template<typename H> void make_page(gui::App& app, WorkspaceRoute route)
{
    // The handle's presence stands for the page's, so an existing page is not made twice.
    if (app.try_global<H>())
        return;
    // Without a maker, or with an unset one, no page is made and the caller's own lookup then
    // finds nothing to call.
    if (auto* maker = app.try_global<WorkspacePageMaker>(); maker && maker->make_fn) {
        // Copied for the same reason as in handle_fn: making a page may change the app's globals
        // while the function runs.
        auto make = maker->make_fn;
        make(route, app);
    }
}

} // namespace

GithubPrBackTarget resolve_pr_back_target(std::string owner, std::string repo)
{
    // Trimming only decides whether both parts have content; the texts are kept as given. " octo"
    // with "app " stays a target with its spaces, while " " with "app" gives none.
    if (trim_unicode_whitespace(owner).empty() || trim_unicode_whitespace(repo).empty())
        return std::nullopt;
    return GithubPrBackRepo { std::move(owner), std::move(repo) };
}

void GitPageHandle::refresh_page(gui::App& app)
{
    if (auto f = handle_fn<GitPageHandle>(app, &GitPageHandle::refresh_page_fn))
        f(app);
}

bool GitPageHandle::is_refreshing(gui::App& app)
{
    auto f = handle_fn<GitPageHandle>(app, &GitPageHandle::is_refreshing_fn);
    // The test before the call matters, as an empty function must not be invoked; a page that is
    // absent is reported as not refreshing.
    return f && f(app);
}

void GitPageHandle::show_repository_and_merge_base(
    gui::App& app, const std::filesystem::path& repo, const std::string& base_branch)
{
    // Navigation comes first and does not depend on the handle, so the Git path is shown even when
    // there is no function to receive the repository and branch.
    NavigationHistory::navigate(app, route_path(RouteId::Git));
    if (auto f = handle_fn<GitPageHandle>(app, &GitPageHandle::show_repository_and_merge_base_fn))
        f(repo, base_branch, app);
}

void GithubPageHandle::refresh(gui::App& app)
{
    if (auto f = handle_fn<GithubPageHandle>(app, &GithubPageHandle::refresh_fn))
        f(app);
}

bool GithubPageHandle::is_loading(gui::App& app)
{
    auto f = handle_fn<GithubPageHandle>(app, &GithubPageHandle::is_loading_fn);
    return f && f(app);
}

void GithubRepoPageHandle::show_with_target(
    gui::App& app, const std::string& owner, const std::string& repo, const GithubRepoTarget& target)
{
    // Must run before the lookup below: a page made here can install its handle in time for this
    // same call to reach it.
    make_page<GithubRepoPageHandle>(app, WorkspaceRoute::GithubRepo);
    if (auto f = handle_fn<GithubRepoPageHandle>(app, &GithubRepoPageHandle::show_with_target_fn))
        f(owner, repo, target, app);
}

void GithubRepoPageHandle::refresh(gui::App& app)
{
    if (auto f = handle_fn<GithubRepoPageHandle>(app, &GithubRepoPageHandle::refresh_fn))
        f(app);
}

bool GithubRepoPageHandle::is_refreshing(gui::App& app)
{
    auto f = handle_fn<GithubRepoPageHandle>(app, &GithubRepoPageHandle::is_refreshing_fn);
    return f && f(app);
}

void GithubPrDetailsPageHandle::show_with_back_target_and_open_target(gui::App& app, const std::string& owner,
    const std::string& repo, std::uint64_t number, const GithubPrBackTarget& back, const GithubPrOpenTarget& open)
{
    // Same order as for the repository page: make the page, then look up its function, so the
    // first request is not lost.
    make_page<GithubPrDetailsPageHandle>(app, WorkspaceRoute::GithubPr);
    if (auto f = handle_fn<GithubPrDetailsPageHandle>(app, &GithubPrDetailsPageHandle::show_fn))
        f(owner, repo, number, back, open, app);
}

void GithubPrDetailsPageHandle::show_with_repo_return_open_target(gui::App& app, const std::string& owner,
    const std::string& repo, std::uint64_t number, const std::string& return_owner, const std::string& return_repo,
    const GithubPrOpenTarget& open)
{
    // The return pair is resolved here, so a blank half turns into an empty back target before the
    // page sees it.
    show_with_back_target_and_open_target(
        app, owner, repo, number, resolve_pr_back_target(return_owner, return_repo), open);
}

void GithubPrDetailsPageHandle::show_with_repo_return(gui::App& app, const std::string& owner, const std::string& repo,
    std::uint64_t number, const std::string& return_owner, const std::string& return_repo)
{
    // A default open target means that no particular place in the pull request is asked for.
    show_with_repo_return_open_target(app, owner, repo, number, return_owner, return_repo, GithubPrOpenTarget {});
}

void GithubPrDetailsPageHandle::refresh(gui::App& app)
{
    if (auto f = handle_fn<GithubPrDetailsPageHandle>(app, &GithubPrDetailsPageHandle::refresh_fn))
        f(app);
}

bool GithubPrDetailsPageHandle::is_refreshing(gui::App& app)
{
    auto f = handle_fn<GithubPrDetailsPageHandle>(app, &GithubPrDetailsPageHandle::is_refreshing_fn);
    return f && f(app);
}

} // namespace workspace
