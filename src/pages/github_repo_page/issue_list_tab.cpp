// The Issues tab: open and closed issues fetched one after the other, the closed ones
// split into Closed and Not Planned, the filter changes (each back to page 1), paging,
// the local search and opening an issue.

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

// ---- issues: fetching ----

void GithubRepoPage::refresh_issues(PageContext& cx)
{
    // Without an owner and a repo no request can be built, so the loading flag, the lists and the
    // sequence number are left untouched.
    if (blank(owner) || blank(repo))
        return;
    issues.error.reset();
    issues.loading = true;
    for (const auto& list : list_controls.issue_lists)
        show_loading(list, cx);
    // Taking a new number makes an earlier request stale: apply_issue_results drops a result whose
    // number no longer matches. If a filter change raises it from 5 to 6, a late answer to 5 is
    // ignored.
    const std::uint64_t seq = ++issue_request_seq;
    issues.task = gui::spawn_blocking(
        [client = api_client_, o = owner, r = repo, filters = issues.filters, pages = issues.pages] {
            // Closed issues come in one request and are split into Closed and Not Planned.
            std::array<api::ApiResult<api::GithubRepositoryIssuesResponse>, 2> results;
            // Slot 0 holds the open issues and slot 1 the closed ones, in results, pages, counts
            // and total_pages alike. The closure works on copies, because the page may change
            // while the requests block.
            results[0] = client.fetch_github_repository_issues(o, r, "open", filters, pages[0]);
            results[1] = client.fetch_github_repository_issues(o, r, "closed", filters, pages[1]);
            return results;
        }).then(cx.weak_entity(), [seq, o = owner, r = repo](Page& page, auto results, PageContext& cx) {
        page.apply_issue_results(seq, o, r, std::move(results), cx);
    });
    cx.notify();
}

void GithubRepoPage::apply_issue_results(std::uint64_t seq, const std::string& request_owner,
    const std::string& request_repo, std::array<api::ApiResult<api::GithubRepositoryIssuesResponse>, 2> results,
    PageContext& cx)
{
    // The check comes before any state is changed, so a stale answer cannot clear the task or the
    // loading flag of the newer request.
    if (!shows(request_owner, request_repo) || seq != issue_request_seq)
        return;
    issues.task = {};
    issues.loading = false;
    std::vector<SharedIssueRow> rows;
    for (std::size_t i = 0; i < 2; ++i) {
        auto& result = results[i];
        // A failure in one request does not discard the other: its rows are still shown, and the
        // first error is the one kept. The failed slot keeps its earlier counts, and closed_split
        // stays as it was if the closed request failed.
        if (!result) {
            if (!issues.error)
                issues.error = result.error().to_string();
            continue;
        }
        issues.counts[i] = result->issue_count;
        issues.total_pages[i] = result->total_pages;
        if (i == 1) {
            issues.closed_split.reset();
            // The split can be counted only when this response holds every closed issue. With 12
            // closed issues on one page, 3 of them not planned, it becomes {9, 3}; with two pages
            // it stays empty, since one page says nothing about the rest.
            if (result->total_pages <= 1 && result->issues.size() == result->issue_count) {
                std::array<std::uint64_t, 2> split {};
                for (const auto& issue : result->issues)
                    ++split[issue_list_of(issue) == RepoIssueStateTab::NotPlanned ? 1 : 0];
                issues.closed_split = split;
            }
        }
        for (auto& issue : result->issues) {
            // The title is shortened before the move, because the row holds the issue as const
            // from then on.
            github_shared::bound_shown_title(issue.title);
            rows.push_back(std::make_shared<const GithubRepoIssueRow>(
                GithubRepoIssueRow { std::make_shared<const api::GithubIssue>(std::move(issue)) }));
        }
    }
    // The size is read before the rows are moved away in the next call.
    issues.loaded_rows = rows.size();
    set_issue_rows(std::move(rows), cx);
    cx.notify();
}

void GithubRepoPage::set_issue_rows(std::vector<SharedIssueRow> rows, PageContext& cx)
{
    std::array<std::vector<SharedIssueRow>, kListStateCount> by_state;
    // The enum value of the issue's state serves as the list index, so the order of issue_lists
    // must match RepoIssueStateTab.
    for (auto& row : rows)
        by_state[std::size_t(issue_list_of(*row->issue))].push_back(std::move(row));
    // Fresh rows go through the current search text, so a reload does not undo the local search.
    const std::string query = search_text(list_controls.issue_search, cx);
    for (std::size_t i = 0; i < kListStateCount; ++i)
        show_rows(list_controls.issue_lists[i], std::move(by_state[i]), query, false, cx);
}

// ---- issues: filters, tabs and pages ----

void GithubRepoPage::issue_filters_changed(PageContext& cx)
{
    // A changed filter can leave fewer pages than the one being shown, so both page numbers go
    // back before the fetch reads them.
    issues.pages = { 1, 1 };
    refresh_issues(cx);
    cx.notify();
}

void GithubRepoPage::add_issue_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    auto& tokens = filter_tokens(issues.filters, kind);
    const bool listed = std::ranges::any_of(
        tokens, [&](const std::string& token) { return github_shared::equal_ignoring_ascii_case(token, text); });
    // Empty text and a token differing only in ASCII case are not added: with "Bug" listed, "bug"
    // changes nothing. The fetch still runs in both cases.
    if (!listed && !text.empty())
        tokens.emplace_back(text);
    issue_filters_changed(cx);
}

void GithubRepoPage::remove_issue_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    github_shared::remove_filter_token(filter_tokens(issues.filters, kind), text);
    issue_filters_changed(cx);
}

void GithubRepoPage::set_issue_sort(api::GithubPullRequestSearchSort sort, PageContext& cx)
{
    issues.filters.sort = sort;
    issue_filters_changed(cx);
}

void GithubRepoPage::clear_issue_filters(PageContext& cx)
{
    issues.filters = api::GithubIssueSearchFilters {};
    set_select(list_controls.issue_sort_select, "updated_desc", cx);
    issue_filters_changed(cx);
}

void GithubRepoPage::set_active_issues_tab(std::size_t index, PageContext& cx)
{
    // Any index other than 1 or 2 selects Open. No fetch is needed, as one load fills the lists of
    // the three tabs.
    issues.state_tab = index == 1 ? RepoIssueStateTab::Closed
        : index == 2              ? RepoIssueStateTab::NotPlanned
                                  : RepoIssueStateTab::Open;
    cx.notify();
}

void GithubRepoPage::set_issue_page(std::uint64_t page, PageContext& cx)
{
    // Page 0 is raised to 1, while the upper end is not checked against total_pages here. Only the
    // slot of the active tab changes, but refresh_issues fetches both again.
    issues.pages[issue_page_slot(issues.state_tab)] = std::max<std::uint64_t>(page, 1);
    refresh_issues(cx);
}

void GithubRepoPage::apply_issues_query(std::string_view text, PageContext& cx)
{
    // The search narrows rows already loaded and sends no request, so it cannot find issues on
    // other pages.
    const std::string query(trim_unicode_whitespace(text));
    for (const auto& list : list_controls.issue_lists)
        narrow(list, query, cx);
    cx.notify();
}

void GithubRepoPage::open_issue_row(RepoIssueStateTab tab, std::size_t index, PageContext& cx)
{
    // The index counts the rows left after the search, not the loaded ones, and one past the end
    // is ignored.
    const auto& rows = list_controls.issue_lists[std::size_t(tab)].read(cx).delegate().visible_rows();
    if (index >= rows.size())
        return;
    // The shared pointer is copied so the issue stays alive even if the list's rows are replaced
    // while the sheet opens.
    auto issue = rows[index]->issue;
    if (auto* window = cx.app().window(window_id_))
        open_issue_details_sheet(*issue, std::nullopt, *window, cx);
}

} // namespace workspace::github_repo_page
