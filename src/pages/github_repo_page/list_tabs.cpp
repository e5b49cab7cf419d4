// The Pull Requests and Issues tabs: fetching each state's page with the filters,
// applying answers that are still current, the filter changes (each back to page 1),
// paging, the local search, the filter suggestions and opening a row.

#include <algorithm>
#include <utility>

#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_repo_page/overview_facts.h"
#include "pages/github_shared/filter_tokens.h"
#include "pages/github_shared/list_chrome.h"
#include "pages/github_shared/text_helpers.h"
#include "ui/text_match.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;
using ui::variable_list::VariableListEvent;

bool blank(std::string_view text)
{
    return trim_unicode_whitespace(text).empty();
}

template<typename State>
void show_rows(const gui::Entity<State>& list, auto rows, const std::string& query, bool loading, gui::App& app)
{
    list.update(app, [&](State& state, auto& lcx) {
        auto& delegate = state.delegate_mut();
        delegate.loading = loading;
        delegate.set_rows(std::move(rows));
        delegate.prepare(query);
        const bool any = !delegate.visible_rows().empty();
        state.select_index(any ? std::optional<std::size_t>(0) : std::nullopt, lcx);
    });
}

template<typename State> void show_loading(const gui::Entity<State>& list, gui::App& app)
{
    list.update(app, [](State& state, auto& lcx) {
        state.delegate_mut().loading = true;
        lcx.notify();
    });
}

template<typename State> void narrow(const gui::Entity<State>& list, const std::string& query, gui::App& app)
{
    list.update(app, [&](State& state, auto& lcx) {
        auto& delegate = state.delegate_mut();
        delegate.prepare(query);
        const bool any = !delegate.visible_rows().empty();
        state.select_index(any ? std::optional<std::size_t>(0) : std::nullopt, lcx);
    });
}

void set_select(const gui::Entity<kit::SelectState>& select, std::string value, gui::App& app)
{
    select.update(app, [&](kit::SelectState& s, auto& scx) { s.set_selected_value(std::move(value), scx); });
}

void clear_input(const gui::Entity<kit::InputState>& input, gui::App& app)
{
    input.update(app, [](kit::InputState& s, auto& icx) { s.set_value("", icx); });
}

std::size_t issue_page_slot(RepoIssueStateTab tab)
{
    return tab == RepoIssueStateTab::Open ? 0 : 1;
}

} // namespace

// ---- wiring and reset ----

void GithubRepoPage::subscribe_to_list_controls(PageContext& cx)
{
    const ListControls& c = list_controls;
    subscriptions_.push_back(cx.subscribe(c.pull_request_search,
        [](Page& page, const gui::Entity<kit::InputState>& input, const kit::InputChanged&, PageContext& cx) {
            page.apply_pull_requests_query(input.read(cx).value(), cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.issue_search,
        [](Page& page, const gui::Entity<kit::InputState>& input, const kit::InputChanged&, PageContext& cx) {
            page.apply_issues_query(input.read(cx).value(), cx);
        }));
    for (std::size_t k = 0; k < kPullRequestTokenKinds; ++k) {
        const auto kind = RepoFilterTokenKind(k);
        // Suggestions follow the typed text.
        subscriptions_.push_back(cx.subscribe(c.pull_request_tokens[k],
            [](Page&, const gui::Entity<kit::InputState>&, const kit::InputChanged&, PageContext& cx) {
                cx.notify();
            }));
        subscriptions_.push_back(cx.subscribe(c.pull_request_tokens[k],
            [kind](
                Page& page, const gui::Entity<kit::InputState>& input, const kit::InputPressEnter&, PageContext& cx) {
                page.add_pull_request_filter_token(kind, std::string(input.read(cx).value()), cx);
            }));
    }
    for (std::size_t k = 0; k < kIssueTokenKinds; ++k) {
        const auto kind = RepoFilterTokenKind(k);
        subscriptions_.push_back(cx.subscribe(c.issue_tokens[k],
            [](Page&, const gui::Entity<kit::InputState>&, const kit::InputChanged&, PageContext& cx) {
                cx.notify();
            }));
        subscriptions_.push_back(cx.subscribe(c.issue_tokens[k],
            [kind](
                Page& page, const gui::Entity<kit::InputState>& input, const kit::InputPressEnter&, PageContext& cx) {
                const std::string text(trim_unicode_whitespace(input.read(cx).value()));
                if (text.empty())
                    return;
                // The field empties also for a token already listed.
                clear_input(input, cx);
                page.add_issue_filter_token(kind, text, cx);
            }));
    }
    subscriptions_.push_back(cx.subscribe(c.review_select,
        [](Page& page, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event, PageContext& cx) {
            if (event.value)
                if (auto status = review_status_from_value(*event.value))
                    page.set_pull_request_review_status(*status, cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.sort_select,
        [](Page& page, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event, PageContext& cx) {
            if (event.value)
                if (auto sort = sort_from_value(*event.value))
                    page.set_pull_request_sort(*sort, cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.base_select,
        [](Page& page, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event, PageContext& cx) {
            if (!event.value)
                return;
            page.set_pull_request_base_filter(
                *event.value == kAnyBaseValue ? std::nullopt : std::optional<std::string>(*event.value), cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.issue_sort_select,
        [](Page& page, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event, PageContext& cx) {
            if (event.value)
                if (auto sort = sort_from_value(*event.value))
                    page.set_issue_sort(*sort, cx);
        }));
    for (std::size_t i = 0; i < kListStateCount; ++i) {
        const auto tab = RepoPullRequestStateTab(i);
        subscriptions_.push_back(cx.subscribe(c.pull_request_lists[i],
            [tab](
                Page& page, const gui::Entity<PullRequestListState>&, const VariableListEvent& event, PageContext& cx) {
                if (const auto* confirm = std::get_if<VariableListEvent::Confirm>(&event.value))
                    page.open_pull_request_row(tab, confirm->index, cx);
            }));
        const auto issue_tab = RepoIssueStateTab(i);
        subscriptions_.push_back(cx.subscribe(c.issue_lists[i],
            [issue_tab](
                Page& page, const gui::Entity<IssueListState>&, const VariableListEvent& event, PageContext& cx) {
                if (const auto* confirm = std::get_if<VariableListEvent::Confirm>(&event.value))
                    page.open_issue_row(issue_tab, confirm->index, cx);
            }));
    }
}

void GithubRepoPage::reset_list_tabs(PageContext& cx)
{
    pull_requests = PullRequestListTab {};
    issues = IssueListTab {};
    opened_issue_number.reset();
    const ListControls& c = list_controls;
    clear_input(c.pull_request_search, cx);
    clear_input(c.issue_search, cx);
    for (const auto& input : c.pull_request_tokens)
        clear_input(input, cx);
    for (const auto& input : c.issue_tokens)
        clear_input(input, cx);
    set_select(c.review_select, "any", cx);
    set_select(c.sort_select, "updated_desc", cx);
    set_select(c.base_select, std::string(kAnyBaseValue), cx);
    set_select(c.issue_sort_select, "updated_desc", cx);
    update_pr_base_select_items(cx);
    for (const auto& list : c.pull_request_lists)
        show_rows(list, std::vector<SharedPullRequestRow> {}, "", true, cx);
    for (const auto& list : c.issue_lists)
        show_rows(list, std::vector<SharedIssueRow> {}, "", true, cx);
    load_pull_request_filter_options(cx);
    refresh_pull_requests(cx);
    refresh_issues(cx);
}

std::string GithubRepoPage::search_text(const gui::Entity<kit::InputState>& input, gui::App& app) const
{
    return std::string(trim_unicode_whitespace(input.read(app).value()));
}

// ---- counts ----

std::uint64_t GithubRepoPage::pull_request_tab_count() const
{
    return list_tab_count(pull_requests.counts, pull_requests.loaded_rows);
}

std::uint64_t GithubRepoPage::issue_tab_count() const
{
    return list_tab_count(issues.counts, issues.loaded_rows);
}

std::uint64_t GithubRepoPage::pull_request_state_count(RepoPullRequestStateTab tab, gui::App& app) const
{
    const std::size_t i = std::size_t(tab);
    const auto visible = list_controls.pull_request_lists[i].read(app).delegate().visible_rows().size();
    if (!search_text(list_controls.pull_request_search, app).empty() || !pull_requests.counts[i])
        return visible;
    return *pull_requests.counts[i];
}

std::uint64_t GithubRepoPage::issue_state_count(RepoIssueStateTab tab, gui::App& app) const
{
    const auto visible = list_controls.issue_lists[std::size_t(tab)].read(app).delegate().visible_rows().size();
    const auto& total = issues.counts[issue_page_slot(tab)];
    if (!search_text(list_controls.issue_search, app).empty() || !total)
        return visible;
    return *total;
}

// ---- pull requests: fetching ----

void GithubRepoPage::refresh_pull_requests(PageContext& cx)
{
    if (blank(owner) || blank(repo))
        return;
    pull_requests.error.reset();
    pull_requests.loading = true;
    for (const auto& list : list_controls.pull_request_lists)
        show_loading(list, cx);
    const std::uint64_t seq = ++pull_request_request_seq;
    // The three states one after the other: the backend sees one request at a time.
    pull_requests.task = gui::spawn_blocking(
        [client = api_client_, o = owner, r = repo, filters = pull_requests.filters, pages = pull_requests.pages] {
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
    if (!shows(request_owner, request_repo) || seq != pull_request_request_seq)
        return;
    pull_requests.task = {};
    pull_requests.loading = false;
    std::vector<SharedPullRequestRow> rows;
    for (std::size_t i = 0; i < kListStateCount; ++i) {
        auto& result = results[i];
        if (result) {
            pull_requests.counts[i] = result->pull_request_count;
            pull_requests.total_pages[i] = result->total_pages;
            for (auto& pr : result->pull_requests)
                rows.push_back(std::make_shared<const GithubRepoPullRequestRow>(
                    GithubRepoPullRequestRow { std::make_shared<const api::GithubPullRequest>(std::move(pr)) }));
            continue;
        }
        std::string text = result.error().to_string();
        if (i == 0 && github_shared::is_unauthorized_error_message(text))
            pull_requests.error = std::string(kAuthenticationRequired);
        else if (!pull_requests.error)
            pull_requests.error = std::move(text);
    }
    pull_requests.loaded_rows = rows.size();
    set_pull_request_rows(std::move(rows), cx);
    cx.notify();
}

void GithubRepoPage::set_pull_request_rows(std::vector<SharedPullRequestRow> rows, PageContext& cx)
{
    std::array<std::vector<SharedPullRequestRow>, kListStateCount> by_state;
    for (auto& row : rows)
        by_state[std::size_t(pull_request_list_of(*row->pull_request))].push_back(std::move(row));
    const std::string query = search_text(list_controls.pull_request_search, cx);
    for (std::size_t i = 0; i < kListStateCount; ++i)
        show_rows(list_controls.pull_request_lists[i], std::move(by_state[i]), query, false, cx);
}

// ---- pull requests: filters, tabs and pages ----

void GithubRepoPage::pull_request_filters_changed(PageContext& cx)
{
    pull_requests.pages = { 1, 1, 1 };
    refresh_pull_requests(cx);
    cx.notify();
}

void GithubRepoPage::add_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    if (!github_shared::push_filter_token(filter_tokens(pull_requests.filters, kind), text))
        return;
    pull_requests.filters = api::normalize_github_pull_request_filters(pull_requests.filters);
    clear_input(list_controls.pull_request_tokens[std::size_t(kind)], cx);
    pull_request_filters_changed(cx);
}

void GithubRepoPage::remove_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    if (github_shared::remove_filter_token(filter_tokens(pull_requests.filters, kind), text))
        pull_request_filters_changed(cx);
}

void GithubRepoPage::set_pull_request_review_status(api::GithubPullRequestReviewStatus status, PageContext& cx)
{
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
    if (repo_pull_request_filter_chips(pull_requests.filters).empty())
        return;
    pull_requests.filters = api::GithubPullRequestSearchFilters {};
    set_select(list_controls.review_select, "any", cx);
    set_select(list_controls.sort_select, "updated_desc", cx);
    set_select(list_controls.base_select, std::string(kAnyBaseValue), cx);
    pull_request_filters_changed(cx);
}

void GithubRepoPage::set_active_pull_requests_tab(std::size_t index, gui::Window& window, PageContext& cx)
{
    const RepoPullRequestStateTab tab = pull_request_state_tab_from_index(index);
    if (tab == pull_requests.state_tab)
        return;
    pull_requests.state_tab = tab;
    auto list = list_controls.pull_request_lists[std::size_t(tab)];
    window.on_next_frame([list](gui::Window& window, gui::App& app) { list.read(app).focus(window, app); });
    cx.notify();
}

void GithubRepoPage::set_pull_request_page(std::uint64_t page, PageContext& cx)
{
    pull_requests.pages[std::size_t(pull_requests.state_tab)] = std::max<std::uint64_t>(page, 1);
    refresh_pull_requests(cx);
}

void GithubRepoPage::apply_pull_requests_query(std::string_view text, PageContext& cx)
{
    const std::string query(trim_unicode_whitespace(text));
    for (const auto& list : list_controls.pull_request_lists)
        narrow(list, query, cx);
    cx.notify();
}

void GithubRepoPage::update_pr_base_select_items(PageContext& cx)
{
    auto items = pull_request_base_select_items(branches, pull_requests.filters.base);
    list_controls.base_select.update(cx, [&](kit::SelectState& s, auto& scx) {
        if (s.items() != items)
            s.set_items(std::move(items), scx);
    });
}

void GithubRepoPage::open_pull_request_row(RepoPullRequestStateTab tab, std::size_t index, PageContext& cx)
{
    const auto& rows = list_controls.pull_request_lists[std::size_t(tab)].read(cx).delegate().visible_rows();
    if (index >= rows.size())
        return;
    const api::GithubPullRequest& pr = *rows[index]->pull_request;
    GithubPrDetailsPageHandle::show_with_repo_return(
        cx, pr.repository.owner, pr.repository.repo, pr.number, owner, repo);
}

// ---- issues: fetching ----

void GithubRepoPage::refresh_issues(PageContext& cx)
{
    if (blank(owner) || blank(repo))
        return;
    issues.error.reset();
    issues.loading = true;
    for (const auto& list : list_controls.issue_lists)
        show_loading(list, cx);
    const std::uint64_t seq = ++issue_request_seq;
    issues.task = gui::spawn_blocking(
        [client = api_client_, o = owner, r = repo, filters = issues.filters, pages = issues.pages] {
            // Closed issues come in one request and are split into Closed and Not Planned.
            std::array<api::ApiResult<api::GithubRepositoryIssuesResponse>, 2> results;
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
    if (!shows(request_owner, request_repo) || seq != issue_request_seq)
        return;
    issues.task = {};
    issues.loading = false;
    std::vector<SharedIssueRow> rows;
    for (std::size_t i = 0; i < 2; ++i) {
        auto& result = results[i];
        if (!result) {
            if (!issues.error)
                issues.error = result.error().to_string();
            continue;
        }
        issues.counts[i] = result->issue_count;
        issues.total_pages[i] = result->total_pages;
        for (auto& issue : result->issues)
            rows.push_back(std::make_shared<const GithubRepoIssueRow>(
                GithubRepoIssueRow { std::make_shared<const api::GithubIssue>(std::move(issue)) }));
    }
    issues.loaded_rows = rows.size();
    set_issue_rows(std::move(rows), cx);
    cx.notify();
}

void GithubRepoPage::set_issue_rows(std::vector<SharedIssueRow> rows, PageContext& cx)
{
    std::array<std::vector<SharedIssueRow>, kListStateCount> by_state;
    for (auto& row : rows)
        by_state[std::size_t(issue_list_of(*row->issue))].push_back(std::move(row));
    const std::string query = search_text(list_controls.issue_search, cx);
    for (std::size_t i = 0; i < kListStateCount; ++i)
        show_rows(list_controls.issue_lists[i], std::move(by_state[i]), query, false, cx);
}

// ---- issues: filters, tabs and pages ----

void GithubRepoPage::issue_filters_changed(PageContext& cx)
{
    issues.pages = { 1, 1 };
    refresh_issues(cx);
    cx.notify();
}

void GithubRepoPage::add_issue_filter_token(RepoFilterTokenKind kind, std::string_view text, PageContext& cx)
{
    auto& tokens = filter_tokens(issues.filters, kind);
    const bool listed = std::ranges::any_of(
        tokens, [&](const std::string& token) { return github_shared::equal_ignoring_ascii_case(token, text); });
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
    issues.state_tab = index == 1 ? RepoIssueStateTab::Closed
        : index == 2              ? RepoIssueStateTab::NotPlanned
                                  : RepoIssueStateTab::Open;
    cx.notify();
}

void GithubRepoPage::set_issue_page(std::uint64_t page, PageContext& cx)
{
    issues.pages[issue_page_slot(issues.state_tab)] = std::max<std::uint64_t>(page, 1);
    refresh_issues(cx);
}

void GithubRepoPage::apply_issues_query(std::string_view text, PageContext& cx)
{
    const std::string query(trim_unicode_whitespace(text));
    for (const auto& list : list_controls.issue_lists)
        narrow(list, query, cx);
    cx.notify();
}

void GithubRepoPage::open_issue_row(RepoIssueStateTab tab, std::size_t index, PageContext& cx)
{
    const auto& rows = list_controls.issue_lists[std::size_t(tab)].read(cx).delegate().visible_rows();
    if (index >= rows.size())
        return;
    auto issue = rows[index]->issue;
    open_issue_details_sheet_stand_in(*issue, cx);
}

void GithubRepoPage::open_issue_details_sheet_stand_in(const api::GithubIssue& issue, PageContext& cx)
{
    // STAND-IN: the issue sheet comes later; the page remembers which issue it would show.
    opened_issue_number = issue.number;
    cx.notify();
}

// ---- filter suggestions ----

void GithubRepoPage::load_pull_request_filter_options(PageContext& cx)
{
    if (blank(owner) || blank(repo))
        return;
    filter_options.options = {};
    filter_options.error.reset();
    filter_options.loading = true;
    filter_options.task = gui::spawn_blocking([client = api_client_, full = github_shared::repo_label(owner, repo)] {
        const std::string repos[] = { full };
        return client.fetch_github_pull_request_filter_options(repos);
    })
                              .then(cx.weak_entity(),
                                  [o = owner, r = repo](Page& page,
                                      api::ApiResult<api::GithubPullRequestFilterOptions> result, PageContext& cx) {
                                      if (!page.shows(o, r))
                                          return;
                                      page.filter_options.task = {};
                                      page.filter_options.loading = false;
                                      if (result) {
                                          page.filter_options.options = std::move(*result);
                                          page.filter_options.error.reset();
                                      } else {
                                          page.filter_options.options = {};
                                          page.filter_options.error = result.error().to_string();
                                      }
                                      cx.notify();
                                  });
    cx.notify();
}

std::vector<std::string> GithubRepoPage::filter_suggestions(
    RepoFilterTokenKind kind, std::string_view typed, std::span<const std::string> chosen) const
{
    const auto& options = filter_options.options;
    std::vector<std::string> names;
    if (kind == RepoFilterTokenKind::Labels) {
        names.reserve(options.labels.size());
        for (const auto& label : options.labels)
            names.push_back(label.name);
        return github_shared::matching_name_suggestions(names, typed, chosen);
    }
    // Reviewers are people who can be assigned.
    const auto& users = kind == RepoFilterTokenKind::Authors ? options.authors : options.assignees;
    const std::string q = ui::lower_unicode(trim_unicode_whitespace(typed));
    auto listed = [](std::span<const std::string> texts, std::string_view text) {
        return std::ranges::any_of(
            texts, [&](const std::string& t) { return github_shared::equal_ignoring_ascii_case(t, text); });
    };
    if (!listed(chosen, github_shared::kMeToken) && github_shared::kMeToken.find(q) != std::string_view::npos)
        names.emplace_back(github_shared::kMeToken);
    // Logins differing only in case are offered once; the limit counts what is offered.
    for (const auto& user : users) {
        if (names.size() == github_shared::kFilterSuggestionLimit)
            break;
        if (listed(chosen, user.login) || listed(names, user.login))
            continue;
        if (q.empty() || ui::lower_unicode(user.login).find(q) != std::string::npos)
            names.push_back(user.login);
    }
    return names;
}

} // namespace workspace::github_repo_page
