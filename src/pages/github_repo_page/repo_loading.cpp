// Showing a repository: what it forgets, the details fetch and what waits for it, the
// branch list and switching branch, when the README loads and where its links lead.

#include "pages/github_repo_page/github_repo_page.h"

#include "pages/github_repo_page/overview_facts.h"
#include "pages/github_repo_page/readme_links.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/text_helpers.h"
#include "ui/github_url.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;

bool blank(std::string_view text)
{
    return trim_unicode_whitespace(text).empty();
}

} // namespace

std::string load_error_text(const api::ApiCallError& error)
{
    // Unauthorized answers are recognized by their text and replaced by one fixed message; other
    // errors keep their own wording.
    std::string text = error.to_string();
    if (github_shared::is_unauthorized_error_message(text))
        return std::string(kAuthenticationRequired);
    return text;
}

// ---- showing a repository ----

void GithubRepoPage::load_repository(
    std::string new_owner, std::string new_repo, const GithubRepoTarget& target, PageContext& cx)
{
    // Set before anything else, because the details fetch below copies both for its request and
    // for the check of its answer.
    owner = std::move(new_owner);
    repo = std::move(new_repo);
    // Cleared for each target, so an issue or comment awaited from an earlier visit can't open in
    // this one. Only an issue list target sets them again.
    pending_issue_number.reset();
    pending_comment_id.reset();
    pending_issue_settled = false;
    if (std::holds_alternative<RepoPullRequestListTarget>(target)) {
        active_tab = kPullRequestsTab;
    } else if (const auto* issues = std::get_if<RepoIssueListTarget>(&target)) {
        active_tab = kIssuesTab;
        pending_issue_number = issues->issue_number;
        pending_comment_id = issues->comment_id;
    } else {
        active_tab = kOverviewTab;
    }

    branches_loading = false;
    branches_error.reset();
    branches_task = {};
    selected_branch.reset();
    branches.clear();
    // Makes a branch answer still under way stale. The repository check alone would not do so when
    // the same repository is opened again.
    ++branch_request_seq;
    set_branch_select_items({}, std::nullopt);

    repository_details.reset();
    details_loading = true;
    details_error.reset();
    columns = ScrollColumns {}; // another repository opens at the top of each column
    // Drops the README of the repository shown before and makes its pending answer stale; loading
    // the new one waits for apply_details.
    readme.reset();
    reset_code_state(cx);

    start_details_fetch(false, cx);
    reset_list_tabs(cx);
    cx.notify();
}

void GithubRepoPage::start_details_fetch(bool refresh, PageContext& cx)
{
    // Earlier details are not dropped here, so during a refresh they stay until the answer comes.
    // load_repository clears them itself.
    details_loading = true;
    details_error.reset();
    details_task
        = gui::spawn_blocking(
            [client = api_client_, o = owner, r = repo] { return client.fetch_github_repository_details(o, r); })
              .then(cx.weak_entity(),
                  [refresh, o = owner, r = repo](Page& page, api::ApiResult<api::GithubRepositoryDetails> result,
                      PageContext& cx) { page.apply_details(refresh, o, r, std::move(result), cx); });
    cx.notify();
}

void GithubRepoPage::apply_details(bool refresh, const std::string& request_owner, const std::string& request_repo,
    api::ApiResult<api::GithubRepositoryDetails> result, PageContext& cx)
{
    // A first load's answer cannot be stale (its task is replaced by any newer one); a
    // refresh's is checked against the repository now shown.
    if (refresh && !shows(request_owner, request_repo))
        return;
    details_task = {};
    details_loading = false;
    if (!result) {
        // A failed refresh, like a failed first load, leaves no details, even where earlier ones
        // were shown.
        repository_details.reset();
        details_error = result.error().to_string();
        cx.notify();
        return;
    }
    // The repository's default branch is the starting choice, but a refresh keeps a non-blank
    // branch already selected. With "dev" selected and "main" as default, a refresh stays on
    // "dev".
    std::optional<std::string> branch = normalize_non_empty_string(result->default_branch);
    if (refresh && selected_branch)
        if (auto kept = normalize_non_empty_string(*selected_branch))
            branch = std::move(kept);
    // The default branch is read above, before the details are moved. Details and branch must both
    // be in place before the loads below, since load_readme_if_needed does nothing without them.
    repository_details = std::move(*result);
    selected_branch = branch;
    seed_branch_select(branch);
    details_error.reset();
    // Only a first load starts what waited for the details. A refresh updates the details and the
    // branch select and starts none of these loads.
    if (!refresh) {
        load_repository_branches(cx);
        load_readme_if_needed(cx);
        load_code_tree_if_needed(cx);
    }
    cx.notify();
}

// ---- branches ----

void GithubRepoPage::seed_branch_select(const std::optional<std::string>& branch)
{
    // The branches already listed stay offered: a refresh's list may land before its
    // details, and the dropdown is built from this select.
    set_branch_select_items(build_repo_branch_select_items(branches, branch), branch);
}

void GithubRepoPage::set_branch_select_items(
    std::vector<GithubRepoBranchSelectItem> items, const std::optional<std::string>& branch)
{
    branch_select.set_items(std::move(items), branch);
}

void GithubRepoPage::load_repository_branches(PageContext& cx)
{
    if (blank(owner) || blank(repo))
        return;
    branches_loading = true;
    branches_error.reset();
    // Numbers this request, so that only the newest branch answer is applied.
    const std::uint64_t seq = ++branch_request_seq;
    branches_task
        = gui::spawn_blocking(
            [client = api_client_, o = owner, r = repo] { return client.fetch_github_repository_branches(o, r); })
              .then(cx.weak_entity(),
                  [seq, o = owner, r = repo](
                      Page& page, api::ApiResult<std::vector<api::GithubRepositoryBranch>> result, PageContext& cx) {
                      if (!page.shows(o, r) || page.branch_request_seq != seq)
                          return;
                      page.branches_task = {};
                      page.branches_loading = false;
                      // On failure the branches already listed and the selection stay; only the
                      // error is set.
                      if (!result) {
                          page.branches_error = load_error_text(result.error());
                          cx.notify();
                          return;
                      }
                      std::vector<std::string> names;
                      names.reserve(result->size());
                      for (auto& branch : *result)
                          names.push_back(std::move(branch.name));
                      // The effective branch becomes the explicit selection and is passed to the
                      // item builder along with the list.
                      std::optional<std::string> effective = page.effective_branch();
                      page.selected_branch = effective;
                      page.branches = std::move(names);
                      page.set_branch_select_items(build_repo_branch_select_items(page.branches, effective), effective);
                      // Must follow the assignment of branches, which the base filter's items are
                      // built from.
                      page.update_pr_base_select_items(cx);
                      page.branches_error.reset();
                      cx.notify();
                  });
    cx.notify();
}

void GithubRepoPage::set_selected_branch(std::string_view name, PageContext& cx)
{
    const std::string branch(trim_unicode_whitespace(name));
    if (branch.empty())
        return;
    // Choosing the branch already selected must not discard a README and code tree that are loaded
    // for it.
    if (selected_branch && trim_unicode_whitespace(*selected_branch) == branch)
        return;
    selected_branch = branch;
    branch_select.select_value(branch);
    // Reset before loading: ReadmeSection::load returns at once while an earlier load is marked as
    // running, so the new branch's README would not be fetched.
    readme.reset();
    reset_code_state(cx);
    // Only the tab in view loads now. For the others the old state is gone, and they are not
    // fetched here.
    if (active_tab == kReadmeTab)
        load_readme_if_needed(cx);
    else if (active_tab == kCodeTab)
        load_code_tree_if_needed(cx);
    cx.notify();
}

void GithubRepoPage::confirm_branch_select(std::optional<std::size_t> index, PageContext& cx)
{
    // No choice, or an index past the end of the current items, changes nothing.
    if (!index || *index >= branch_select.items.size())
        return;
    branch_select.selected = index;
    // Copied because set_selected_branch takes a view and changes branch_select while it runs.
    const std::string value = branch_select.items[*index].value;
    set_selected_branch(value, cx);
}

// ---- README ----

void GithubRepoPage::load_readme_if_needed(PageContext& cx)
{
    // Does nothing until the Readme tab is active and the details are there. apply_details calls
    // this again after a first load, which covers a tab opened too early.
    if (active_tab != kReadmeTab || !repository_details)
        return;
    const std::optional<std::string> branch = effective_branch();
    if (!branch || blank(owner) || blank(repo))
        return;
    readme.load(api_client_, owner, repo, *branch, cx);
}

// Tries each destination in turn and returns true once one has taken the link; false leaves it to
// the caller. An asset address is tried before the modifier key is looked at, so it opens here
// either way.
bool GithubRepoPage::handle_readme_gfm_link(const std::string& link, gui::Window& window, PageContext& cx)
{
    if (github_shared::try_open_github_asset_url(link, api_client_, cx))
        return true;
    // With the secondary modifier held, neither the code view nor a page action takes the link.
    if (window.modifiers().secondary())
        return false;
    // Relative links open in the code view. A full web address has a scheme, so it gives no path
    // and goes on to the GitHub address parser below.
    if (std::optional<std::string> target = readme_link_repo_path(link, readme.path())) {
        open_code_path(std::move(*target), window, cx);
        return true;
    }
    std::optional<ui::command_palette::CommandPaletteAction> action = ui::github_url::parse_github_url_action(link);
    if (!action)
        return false;
    auto answer = handle_command_palette_action(*action, window, cx);
    // Handled only if the action gave an answer and that answer holds a value; otherwise the
    // caller still gets the link.
    return answer && answer->has_value();
}

} // namespace workspace::github_repo_page
