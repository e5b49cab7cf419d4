// The list tabs' shared parts: wiring their controls, resetting them for a repository,
// the tab counts, and the filter suggestions both tabs offer.

#include <algorithm>
#include <utility>

#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_repo_page/list_tab_steps.h"
#include "pages/github_repo_page/overview_facts.h"
#include "pages/github_shared/filter_tokens.h"
#include "pages/github_shared/list_chrome.h"
#include "ui/text_match.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;
using namespace list_tab_steps;
using ui::variable_list::VariableListEvent;

} // namespace

// ---- wiring and reset ----

void GithubRepoPage::subscribe_to_list_controls(PageContext& cx)
{
    // This only appends to subscriptions_, so a second call on the same controls would run each
    // handler twice.
    const ListControls& c = list_controls;
    subscriptions_.push_back(cx.subscribe(c.pull_request_search,
        [](Page& page, const gui::Entity<kit::InputState>& input, const kit::InputChanged&, PageContext& cx) {
            page.apply_pull_requests_query(input.read(cx).value(), cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.issue_search,
        [](Page& page, const gui::Entity<kit::InputState>& input, const kit::InputChanged&, PageContext& cx) {
            page.apply_issues_query(input.read(cx).value(), cx);
        }));
    // The index doubles as the kind and as the position in pull_request_tokens, so the enum values
    // must run from 0 in the order of that array.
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
                // The text is copied into a string of its own before the call, so the page may
                // change the input while it handles the token.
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
                // An owned copy is needed here: the field is cleared before the token is added,
                // and a view into its value would not outlast that.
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
            // Two checks guard the setter: a confirm may carry no value, and a value that
            // review_status_from_value does not know gives no status. Either way the filter keeps
            // its present setting.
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
            // The base filter has no parsing step. kAnyBaseValue stands for no filter and becomes
            // nullopt, while any other value, say main, is passed on as the branch name.
            page.set_pull_request_base_filter(
                *event.value == kAnyBaseValue ? std::nullopt : std::optional<std::string>(*event.value), cx);
        }));
    subscriptions_.push_back(cx.subscribe(c.issue_sort_select,
        [](Page& page, const gui::Entity<kit::SelectState>&, const kit::SelectConfirm& event, PageContext& cx) {
            if (event.value)
                if (auto sort = sort_from_value(*event.value))
                    page.set_issue_sort(*sort, cx);
        }));
    // One loop serves both tabs, so the pull request and the issue enum must each have
    // kListStateCount states numbered from 0.
    for (std::size_t i = 0; i < kListStateCount; ++i) {
        const auto tab = RepoPullRequestStateTab(i);
        // The state is captured with the handler because a row index means something only within
        // its own list. Row 3 of one state's list is another item than row 3 of the next. Events
        // other than Confirm are ignored.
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
    // Replacing the whole struct drops filters, pages, counts and error in one go, so a field
    // added to it later is reset without a change here.
    pull_requests = PullRequestListTab {};
    // The issue query (filters, search, typed tokens, sort, state tab) is the user's and
    // carries over to the next repository; only what the last one answered goes.
    issues.error.reset();
    issues.counts = {};
    // Pages count from 1. The first entry is for open issues, the second for closed and
    // not-planned ones together.
    issues.pages = { 1, 1 };
    issues.total_pages = { 1, 1 };
    issues.loaded_rows = 0;
    const ListControls& c = list_controls;
    clear_input(c.pull_request_search, cx);
    for (const auto& input : c.pull_request_tokens)
        clear_input(input, cx);
    // Selects and inputs keep their own value apart from pull_requests, so replacing the struct
    // does not move them. Each has to be put back by hand, or it would go on showing the last
    // repository's choice.
    set_select(c.review_select, "any", cx);
    set_select(c.sort_select, "updated_desc", cx);
    set_select(c.base_select, std::string(kAnyBaseValue), cx);
    update_pr_base_select_items(cx);
    // Lists of all states are emptied, not just the shown one, so that switching the state tab
    // cannot bring up rows of the previous repository.
    for (const auto& list : c.pull_request_lists)
        show_rows(list, std::vector<SharedPullRequestRow> {}, "", true, cx);
    // The issue search survives the reset, so its lists are prepared with that text, where the
    // pull request lists get an empty query.
    const std::string issue_query = search_text(c.issue_search, cx);
    for (const auto& list : c.issue_lists)
        show_rows(list, std::vector<SharedIssueRow> {}, issue_query, true, cx);
    // The fetches start last. Started earlier, whatever they set on the page or the lists could be
    // overwritten by the resets above.
    load_pull_request_filter_options(cx);
    refresh_pull_requests(cx);
    refresh_issues(cx);
}

std::string GithubRepoPage::search_text(const gui::Entity<kit::InputState>& input, gui::App& app) const
{
    // Blank text comes back empty, which callers take as no search. Spaces between words are kept.
    return std::string(trim_unicode_whitespace(input.read(app).value()));
}

// ---- counts ----

std::optional<std::uint64_t> GithubRepoPage::pull_request_tab_count() const
{
    return list_tab_count(pull_requests.counts, pull_requests.loaded_rows);
}

std::optional<std::uint64_t> GithubRepoPage::issue_tab_count() const
{
    return list_tab_count(issues.counts, issues.loaded_rows);
}

std::optional<std::uint64_t> GithubRepoPage::pull_request_state_count(RepoPullRequestStateTab tab, gui::App& app) const
{
    const std::size_t i = std::size_t(tab);
    // A state that never answered is not known to be empty, searched or not.
    if (!pull_requests.counts[i])
        return std::nullopt;
    // With a search typed, the number is that of the matching rows in this state's list. If the
    // state has 120 pull requests and 4 loaded rows match, the tab shows 4, and 120 again once the
    // field is cleared.
    if (!search_text(list_controls.pull_request_search, app).empty())
        return list_controls.pull_request_lists[i].read(app).delegate().visible_rows().size();
    return *pull_requests.counts[i];
}

std::optional<std::uint64_t> GithubRepoPage::issue_state_count(RepoIssueStateTab tab, gui::App& app) const
{
    // Closed and NotPlanned read the same total, so both stay without a number until the closed
    // slot has answered.
    const auto& total = issues.counts[issue_page_slot(tab)];
    if (!total)
        return std::nullopt;
    const auto visible = list_controls.issue_lists[std::size_t(tab)].read(app).delegate().visible_rows().size();
    if (!search_text(list_controls.issue_search, app).empty())
        return visible;
    // The split holds closed issues at 0 and not-planned ones at 1: with 40 and 5, Closed shows 40
    // and Not Planned 5. Open never uses it, since its slot holds a single state.
    if (tab != RepoIssueStateTab::Open && issues.closed_split)
        return (*issues.closed_split)[tab == RepoIssueStateTab::NotPlanned ? 1 : 0];
    // Of several pages of closed issues only the loaded not-planned ones are known.
    if (tab == RepoIssueStateTab::NotPlanned)
        return visible;
    return *total;
}

// ---- filter suggestions ----

void GithubRepoPage::load_pull_request_filter_options(PageContext& cx)
{
    // Without an owner and a name there is no repository to ask about, and the options are left
    // untouched.
    if (blank(owner) || blank(repo))
        return;
    // Old options go before the request starts, so names from another repository are not offered
    // while it runs.
    filter_options.options = {};
    filter_options.error.reset();
    filter_options.loading = true;
    // The client and the label are copied into the job, so the blocking call reads no page member
    // off the UI thread. The answer comes back through a weak handle together with the owner and
    // repo it was asked for.
    filter_options.task = gui::spawn_blocking([client = api_client_, full = github_shared::repo_label(owner, repo)] {
        const std::string repos[] = { full };
        return client.fetch_github_pull_request_filter_options(repos);
    })
                              .then(cx.weak_entity(),
                                  [o = owner, r = repo](Page& page,
                                      api::ApiResult<api::GithubPullRequestFilterOptions> result, PageContext& cx) {
                                      // An answer for a repository no longer shown is dropped
                                      // before task or loading is touched, since those fields may
                                      // by now belong to a later request.
                                      if (!page.shows(o, r))
                                          return;
                                      page.filter_options.task = {};
                                      page.filter_options.loading = false;
                                      if (result) {
                                          page.filter_options.options = std::move(*result);
                                          page.filter_options.error.reset();
                                      } else {
                                          // A failure leaves empty options and the error text.
                                          // Typing a token by hand still works, as the inputs do
                                          // not depend on the options.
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
    // Labels take a path of their own: only their names are collected, and the shared matcher does
    // the filtering. The people kinds are matched below.
    if (kind == RepoFilterTokenKind::Labels) {
        names.reserve(options.labels.size());
        for (const auto& label : options.labels)
            names.push_back(label.name);
        return github_shared::matching_name_suggestions(names, typed, chosen);
    }
    // Reviewers are people who can be assigned.
    const auto& users = kind == RepoFilterTokenKind::Authors ? options.authors : options.assignees;
    // Trimmed and lowered once, then compared with each lowered login, so typing OCT finds
    // octocat.
    const std::string q = ui::lower_unicode(trim_unicode_whitespace(typed));
    auto listed = [](std::span<const std::string> texts, std::string_view text) {
        return std::ranges::any_of(
            texts, [&](const std::string& t) { return github_shared::equal_ignoring_ascii_case(t, text); });
    };
    // The me token is placed first and uses up one place of the limit. An empty q is found in
    // every string, so the token is also offered before anything is typed, unless it is already
    // chosen.
    if (!listed(chosen, github_shared::kMeToken) && github_shared::kMeToken.find(q) != std::string_view::npos)
        names.emplace_back(github_shared::kMeToken);
    // Logins differing only in case are offered once; the limit counts what is offered.
    for (const auto& user : users) {
        if (names.size() == github_shared::kFilterSuggestionLimit)
            break;
        // Checking names as well as chosen removes repeats: after Octo has been offered, a later
        // octo is skipped and takes no place.
        if (listed(chosen, user.login) || listed(names, user.login))
            continue;
        if (q.empty() || ui::lower_unicode(user.login).find(q) != std::string::npos)
            names.push_back(user.login);
    }
    return names;
}

} // namespace workspace::github_repo_page
