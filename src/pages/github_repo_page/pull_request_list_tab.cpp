// The Pull Requests tab: the three states fetched one after the other with the filters,
// answers applied while still current, the filter changes (each back to page 1), paging,
// the local search and opening a pull request with this repository to return to.

#include <algorithm>
#include <utility>

#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_repo_page/list_tab_steps.h"
#include "pages/github_shared/filter_tokens.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;
using namespace list_tab_steps;

} // namespace

// ---- pull requests: fetching ----

void GithubRepoPage::refresh_pull_requests(PageContext& cx)
{
    // With a blank owner or repository nothing is sent, and the loading flag, the error and the
    // rows stay as they were.
    if (blank(owner) || blank(repo))
        return;
    pull_requests.error.reset();
    pull_requests.loading = true;
    for (const auto& list : list_controls.pull_request_lists)
        show_loading(list, cx);
    // Each refresh takes the next number, and apply_pull_request_results accepts only the newest.
    // If refresh 7 is still running when refresh 8 starts, the answer to 7 is dropped even if it
    // lands last.
    const std::uint64_t seq = ++pull_request_request_seq;
    // The three states one after the other: the backend sees one request at a time.
    pull_requests.task = gui::spawn_blocking(
        [client = api_client_, o = owner, r = repo, filters = pull_requests.filters, pages = pull_requests.pages] {
            // Slot i answers for RepoPullRequestStateTab(i) at pages[i], and the same index later
            // picks counts and total_pages. The work runs on copies of the filters and pages, so
            // changes made on the page meanwhile don't reach a request under way.
            std::array<api::ApiResult<api::GithubRepositoryPullRequestsResponse>, kListStateCount> results;
            for (std::size_t i = 0; i < kListStateCount; ++i)
                results[i] = client.fetch_github_repository_pull_requests(
                    o, r, filters, pull_request_state_query(RepoPullRequestStateTab(i)), pages[i]);
            return results;
        }).then(cx.weak_entity(), [seq, o = owner, r = repo](Page& page, auto results, PageContext& cx) {
        page.apply_pull_request_results(seq, o, r, std::move(results), cx);
    });
    cx.notify();
}

void GithubRepoPage::apply_pull_request_results(std::uint64_t seq, const std::string& request_owner,
    const std::string& request_repo,
    std::array<api::ApiResult<api::GithubRepositoryPullRequestsResponse>, kListStateCount> results, PageContext& cx)
{
    // Two ways to be stale: the page shows another repository, or a newer refresh has started. The
    // return comes before task and loading are touched, because after a newer refresh they belong
    // to that one.
    if (!shows(request_owner, request_repo) || seq != pull_request_request_seq)
        return;
    pull_requests.task = {};
    pull_requests.loading = false;
    std::vector<SharedPullRequestRow> rows;
    for (std::size_t i = 0; i < kListStateCount; ++i) {
        auto& result = results[i];
        // Each state succeeds or fails by itself. A failed one keeps its earlier count and page
        // total but adds no rows, while the rows of the others are still shown.
        if (result) {
            pull_requests.counts[i] = result->pull_request_count;
            pull_requests.total_pages[i] = result->total_pages;
            for (auto& pr : result->pull_requests) {
                // The title is bounded before the move below, as the row then holds the pull
                // request as const.
                github_shared::bound_shown_title(pr.title);
                rows.push_back(std::make_shared<const GithubRepoPullRequestRow>(
                    GithubRepoPullRequestRow { std::make_shared<const api::GithubPullRequest>(std::move(pr)) }));
            }
            continue;
        }
        // The first failure's text stands and later ones don't replace it. An unauthorized answer
        // becomes kAuthenticationRequired only when it comes from the first state.
        std::string text = result.error().to_string();
        if (i == 0 && github_shared::is_unauthorized_error_message(text))
            pull_requests.error = std::string(kAuthenticationRequired);
        else if (!pull_requests.error)
            pull_requests.error = std::move(text);
    }
    // Counted here because the next call moves the rows away.
    pull_requests.loaded_rows = rows.size();
    set_pull_request_rows(std::move(rows), cx);
    cx.notify();
}

void GithubRepoPage::set_pull_request_rows(std::vector<SharedPullRequestRow> rows, PageContext& cx)
{
    // Rows are sorted into lists by what pull_request_list_of says of each pull request, not by
    // the request that returned it. Order within a list is the order of arrival.
    std::array<std::vector<SharedPullRequestRow>, kListStateCount> by_state;
    for (auto& row : rows)
        by_state[std::size_t(pull_request_list_of(*row->pull_request))].push_back(std::move(row));
    // The text now in the search box is applied to the new rows too, so a refresh doesn't undo a
    // search in progress.
    const std::string query = search_text(list_controls.pull_request_search, cx);
    for (std::size_t i = 0; i < kListStateCount; ++i)
        show_rows(list_controls.pull_request_lists[i], std::move(by_state[i]), query, false, cx);
}

// ---- pull requests: filters, tabs and pages ----

void GithubRepoPage::pull_request_filters_changed(PageContext& cx)
{
    // The three states share the filters, so a change gives each a new result list, in which the
    // old page number has no meaning.
    pull_requests.pages = { 1, 1, 1 };
    refresh_pull_requests(cx);
    // refresh_pull_requests returns without notifying when owner or repository is blank, and the
    // changed filters must be drawn even then.
    cx.notify();
}

void GithubRepoPage::add_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    // A token that is not taken ends here: nothing is fetched and the typed text stays in its
    // input.
    if (!github_shared::push_filter_token(filter_tokens(pull_requests.filters, kind), text))
        return;
    // Normalizing covers the whole filter set and comes before the fetch, so the request carries
    // the normalized form.
    pull_requests.filters = api::normalize_github_pull_request_filters(pull_requests.filters);
    clear_input(list_controls.pull_request_tokens[std::size_t(kind)], cx);
    pull_request_filters_changed(cx);
}

void GithubRepoPage::remove_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    // Only a token that was really removed causes a new fetch.
    if (github_shared::remove_filter_token(filter_tokens(pull_requests.filters, kind), text))
        pull_request_filters_changed(cx);
}

void GithubRepoPage::set_pull_request_review_status(api::GithubPullRequestReviewStatus status, PageContext& cx)
{
    // Choosing the value already set must not send the user back to page 1 or fetch again. The
    // other setters keep the same rule.
    if (pull_requests.filters.review_status == status)
        return;
    pull_requests.filters.review_status = status;
    pull_request_filters_changed(cx);
}

void GithubRepoPage::set_pull_request_sort(api::GithubPullRequestSearchSort sort, PageContext& cx)
{
    if (pull_requests.filters.sort == sort)
        return;
    pull_requests.filters.sort = sort;
    pull_request_filters_changed(cx);
}

void GithubRepoPage::set_pull_request_base_filter(std::optional<std::string> base, PageContext& cx)
{
    // Trimmed before the comparison, so " main " equals a stored "main" and fetches nothing. A
    // blank text becomes no base filter at all.
    if (base) {
        base = std::string(trim_unicode_whitespace(*base));
        if (base->empty())
            base.reset();
    }
    if (pull_requests.filters.base == base)
        return;
    pull_requests.filters.base = std::move(base);
    pull_request_filters_changed(cx);
}

void GithubRepoPage::set_pull_request_include_drafts(bool include, PageContext& cx)
{
    if (pull_requests.filters.include_drafts == include)
        return;
    pull_requests.filters.include_drafts = include;
    pull_request_filters_changed(cx);
}

void GithubRepoPage::clear_pull_request_filters(PageContext& cx)
{
    // Whether there is anything to clear is judged by the filter chips: with none, no request is
    // made.
    if (repo_pull_request_filter_chips(pull_requests.filters).empty())
        return;
    pull_requests.filters = api::GithubPullRequestSearchFilters {};
    // The dropdowns are controls of their own, so they are set back here beside the filters they
    // stand for.
    set_select(list_controls.review_select, "any", cx);
    set_select(list_controls.sort_select, "updated_desc", cx);
    set_select(list_controls.base_select, std::string(kAnyBaseValue), cx);
    pull_request_filters_changed(cx);
}

void GithubRepoPage::set_active_pull_requests_tab(std::size_t index, gui::Window& window, PageContext& cx)
{
    const RepoPullRequestStateTab tab = pull_request_state_tab_from_index(index);
    // Switching tabs needs no fetch, because each refresh loads all three states.
    if (tab == pull_requests.state_tab)
        return;
    pull_requests.state_tab = tab;
    auto list = list_controls.pull_request_lists[std::size_t(tab)];
    // Focus waits for the next frame, when the page is drawn with the new tab. The callback holds
    // its own copy of the list handle.
    window.on_next_frame([list](gui::Window& window, gui::App& app) { list.read(app).focus(window, app); });
    cx.notify();
}

void GithubRepoPage::set_pull_request_page(std::uint64_t page, PageContext& cx)
{
    // Pages are kept per state, so only the active tab's number changes, and 0 becomes 1. The
    // refresh still fetches all three states, the other two at their present pages.
    pull_requests.pages[std::size_t(pull_requests.state_tab)] = std::max<std::uint64_t>(page, 1);
    refresh_pull_requests(cx);
}

void GithubRepoPage::apply_pull_requests_query(std::string_view text, PageContext& cx)
{
    // The search only narrows rows already loaded; it sends no request and leaves the pages alone.
    // All three lists get the query, so it holds after a tab switch.
    const std::string query(trim_unicode_whitespace(text));
    for (const auto& list : list_controls.pull_request_lists)
        narrow(list, query, cx);
    cx.notify();
}

void GithubRepoPage::update_pr_base_select_items(PageContext& cx)
{
    auto items = pull_request_base_select_items(branches, pull_requests.filters.base);
    list_controls.base_select.update(cx, [&](kit::SelectState& s, auto& scx) {
        // Items are replaced only when they differ, which spares the select an update whenever the
        // branch list comes back unchanged.
        if (s.items() != items)
            s.set_items(std::move(items), scx);
    });
}

void GithubRepoPage::open_pull_request_row(RepoPullRequestStateTab tab, std::size_t index, PageContext& cx)
{
    // The index counts the rows left visible by the search, not all loaded rows, so it must be
    // looked up in visible_rows. One past the end is ignored.
    const auto& rows = list_controls.pull_request_lists[std::size_t(tab)].read(cx).delegate().visible_rows();
    if (index >= rows.size())
        return;
    // The pull request is opened by the repository it names itself, while the page's own owner and
    // repository are passed as the place to return to.
    const api::GithubPullRequest& pr = *rows[index]->pull_request;
    GithubPrDetailsPageHandle::show_with_repo_return(
        cx, pr.repository.owner, pr.repository.repo, pr.number, owner, repo);
}

} // namespace workspace::github_repo_page
