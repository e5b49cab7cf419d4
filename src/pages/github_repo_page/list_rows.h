#pragma once

// The rows of the Pull Requests and Issues tabs: which state list a record belongs to,
// the local search over the loaded rows, the delegates that draw each state's list, and
// the filter helpers those tabs share (active chips, select items). Rows are immutable
// and shared, so narrowing a list by the search text copies only handles. Pure functions
// on any thread; the delegates on the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/select.h"
#include "ui/variable_list.h"
#include "workspace/api/github_issue.h"
#include "workspace/api/github_issue_search_filters.h"
#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_search_filters.h"

namespace workspace::github_repo_page {

// ---- states ----

enum class RepoPullRequestStateTab : std::uint8_t { Open, Merged, Closed };
enum class RepoIssueStateTab : std::uint8_t { Open, Closed, NotPlanned };
inline constexpr std::size_t kListStateCount = 3;

// A tab bar index: 1 Merged, 2 Closed, anything else Open.
[[nodiscard]] RepoPullRequestStateTab pull_request_state_tab_from_index(std::size_t index);
// What the backend is asked for: "open", "merged", "closed".
[[nodiscard]] std::string_view pull_request_state_query(RepoPullRequestStateTab tab);
// Merged when `merged_at` is present, else Closed when its state is "closed", else Open —
// by the record itself, not by the request that returned it.
[[nodiscard]] RepoPullRequestStateTab pull_request_list_of(const api::GithubPullRequest& pr);
// Open when the state is exactly "open"; else Not Planned for the reasons not_planned and
// duplicate; else Closed.
[[nodiscard]] RepoIssueStateTab issue_list_of(const api::GithubIssue& issue);

// ---- rows ----

struct GithubRepoPullRequestRow {
    std::shared_ptr<const api::GithubPullRequest> pull_request;
    // Empty matches all; else the lower-cased query is part of the lower-cased title, the
    // author's display name, the decimal number or a label's name.
    [[nodiscard]] bool matches(std::string_view query) const;
};

struct GithubRepoIssueRow {
    std::shared_ptr<const api::GithubIssue> issue;
    // Empty matches all; else the lower-cased query is part of the lower-cased title, the
    // decimal number, a label's name, or the author's login or name.
    [[nodiscard]] bool matches(std::string_view query) const;
};

using SharedPullRequestRow = std::shared_ptr<const GithubRepoPullRequestRow>;
using SharedIssueRow = std::shared_ptr<const GithubRepoIssueRow>;

// The loaded rows of one list and those matching its query, in the same order.
template<typename Row> class RepoListRows {
public:
    using Shared = std::shared_ptr<const Row>;

    [[nodiscard]] const std::vector<Shared>& rows() const { return rows_; }
    [[nodiscard]] const std::vector<Shared>& visible_rows() const { return visible_; }
    [[nodiscard]] const std::string& query() const { return query_; }

    void prepare(std::string query)
    {
        query_ = std::move(query);
        rebuild();
    }
    void set_rows(std::vector<Shared> rows)
    {
        rows_ = std::move(rows);
        rebuild();
    }

private:
    void rebuild()
    {
        std::vector<Shared> visible;
        visible.reserve(rows_.size());
        for (const auto& row : rows_)
            if (row->matches(query_))
                visible.push_back(row);
        visible_ = std::move(visible);
    }

    std::string query_;
    std::vector<Shared> rows_;
    std::vector<Shared> visible_;
};

// Row heights are known from the data: taller when the row shows label chips.
inline constexpr float kRowHeight = 56;
inline constexpr float kLabelledRowHeight = 80;

class GithubRepoPullRequestListDelegate : public RepoListRows<GithubRepoPullRequestRow> {
public:
    using Context = ui::variable_list::VariableListContext<GithubRepoPullRequestListDelegate>;
    bool loading = false;

    [[nodiscard]] std::size_t items_count() const { return visible_rows().size(); }
    [[nodiscard]] float item_height(std::size_t index) const;
    std::optional<kit::ListItem> render_item(std::size_t index, gui::Window& window, Context& cx);
    gui::AnyElement render_empty(gui::Window& window, Context& cx);
    gui::AnyElement render_loading(gui::Window& window, Context& cx);
    [[nodiscard]] bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window& window, Context& cx);
    void set_selected_index(std::optional<std::size_t> index) { selected_index_ = index; }

private:
    std::optional<std::size_t> selected_index_;
};

class GithubRepoIssueListDelegate : public RepoListRows<GithubRepoIssueRow> {
public:
    using Context = ui::variable_list::VariableListContext<GithubRepoIssueListDelegate>;
    bool loading = false;

    [[nodiscard]] std::size_t items_count() const { return visible_rows().size(); }
    [[nodiscard]] float item_height(std::size_t index) const;
    std::optional<kit::ListItem> render_item(std::size_t index, gui::Window& window, Context& cx);
    gui::AnyElement render_empty(gui::Window& window, Context& cx);
    gui::AnyElement render_loading(gui::Window& window, Context& cx);
    [[nodiscard]] bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window& window, Context& cx);
    void set_selected_index(std::optional<std::size_t> index) { selected_index_ = index; }

private:
    std::optional<std::size_t> selected_index_;
};

using PullRequestListState = ui::variable_list::VariableListState<GithubRepoPullRequestListDelegate>;
using IssueListState = ui::variable_list::VariableListState<GithubRepoIssueListDelegate>;

// The author of an issue as shown: the name when present and not blank, else the login,
// else "unknown".
[[nodiscard]] std::string issue_user_display_name(const std::optional<api::GithubIssueUser>& user);

// ---- filters ----

// The token fields of the pull-request filters, in panel order; the issue filters have
// the first three.
enum class RepoFilterTokenKind : std::uint8_t { Labels, Authors, Assignees, RequestedReviewers };
inline constexpr std::size_t kPullRequestTokenKinds = 4;
inline constexpr std::size_t kIssueTokenKinds = 3;

struct RepoFilterTokenInfo {
    std::string_view title; // also part of the chip and suggestion ids
    std::string_view placeholder;
};
[[nodiscard]] const RepoFilterTokenInfo& filter_token_info(RepoFilterTokenKind kind);

[[nodiscard]] std::vector<std::string>& filter_tokens(api::GithubPullRequestSearchFilters& f, RepoFilterTokenKind kind);
[[nodiscard]] const std::vector<std::string>& filter_tokens(
    const api::GithubPullRequestSearchFilters& f, RepoFilterTokenKind kind);
[[nodiscard]] std::vector<std::string>& filter_tokens(api::GithubIssueSearchFilters& f, RepoFilterTokenKind kind);
[[nodiscard]] const std::vector<std::string>& filter_tokens(
    const api::GithubIssueSearchFilters& f, RepoFilterTokenKind kind);

// One active pull-request filter.
struct RepoPullRequestFilterChip {
    enum class Kind : std::uint8_t { Token, ReviewStatus, ExcludeDrafts, Base, Sort };
    Kind kind = Kind::Token;
    std::optional<RepoFilterTokenKind> token_kind; // for tokens
    std::string text;
    bool operator==(const RepoPullRequestFilterChip&) const = default;
};
// Label, author, assignee and reviewer tokens in that order, then a review state other
// than any, drafts left out, a base that is not blank, a sort other than recently
// updated. None means no filter is active.
[[nodiscard]] std::vector<RepoPullRequestFilterChip> repo_pull_request_filter_chips(
    const api::GithubPullRequestSearchFilters& filters);
// Whether the issue filters hold a token or a sort other than recently updated.
[[nodiscard]] bool issue_filters_active(const api::GithubIssueSearchFilters& filters);

// The selects' items; the value is the filter value's JSON name ("updated_desc", …).
[[nodiscard]] std::vector<kit::SelectItem> pull_request_review_select_items();
[[nodiscard]] std::vector<kit::SelectItem> pull_request_sort_select_items();
[[nodiscard]] std::string review_status_value(api::GithubPullRequestReviewStatus status);
[[nodiscard]] std::string sort_value(api::GithubPullRequestSearchSort sort);
[[nodiscard]] std::optional<api::GithubPullRequestReviewStatus> review_status_from_value(std::string_view value);
[[nodiscard]] std::optional<api::GithubPullRequestSearchSort> sort_from_value(std::string_view value);
[[nodiscard]] std::string_view sort_label(api::GithubPullRequestSearchSort sort);
[[nodiscard]] std::string_view review_status_label(api::GithubPullRequestReviewStatus status);

// The base select's value standing for any base branch (no branch is named "").
inline constexpr std::string_view kAnyBaseValue = "";
// "Any base branch", then the branch names and the current base (so that it stays
// selectable when no branch has that name), trimmed, empty ones dropped, sorted ignoring
// ASCII case with case-equal neighbours dropped.
[[nodiscard]] std::vector<kit::SelectItem> pull_request_base_select_items(
    const std::vector<std::string>& branches, const std::optional<std::string>& base);

} // namespace workspace::github_repo_page
