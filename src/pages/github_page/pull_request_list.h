#pragma once

// The saved-list panel's list: the pull requests of the active saved list grouped into
// collapsible sections by repository, searchable over title, author and repository, and
// the per-list state that caches each list's last fetched rows. UI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/github_page/grouped_rows.h"
#include "ui/variable_list.h"
#include "workspace/api/github_home_pull_request_tab.h"
#include "workspace/api/github_pull_request.h"

namespace workspace::github_page {

struct GithubPullRequestRow {
    std::shared_ptr<const api::GithubPullRequest> pull_request;
    std::string key; // "owner/repo"

    explicit GithubPullRequestRow(api::GithubPullRequest pr);
    [[nodiscard]] const std::string& section_key() const { return key; }
    // Empty matches all; else the lower-cased query (not trimmed) is part of the
    // lower-cased title, the author's display name or "owner/repo".
    [[nodiscard]] bool matches(std::string_view query) const;
};
using SharedPullRequestRow = std::shared_ptr<const GithubPullRequestRow>;

[[nodiscard]] std::vector<SharedPullRequestRow> pull_request_rows(std::vector<api::GithubPullRequest> pull_requests);

// One saved list with the rows of its last completed fetch.
struct GithubPullRequestTabState {
    api::GithubHomePullRequestTab tab;
    std::vector<SharedPullRequestRow> rows;
    bool loading = false; // a fetch started and not applied
    bool loaded = false; // a fetch completed since the list was created or saved
    bool counted = false; // the last fetch succeeded, so the rows are the list's count
};

class GithubPullRequestListDelegate {
public:
    using Context = ui::variable_list::VariableListContext<GithubPullRequestListDelegate>;
    static constexpr float kHeaderHeight = 26;
    static constexpr float kRowHeight = 56;
    static constexpr float kLabelledRowHeight = 80;

    const GroupedRows<GithubPullRequestRow>& grouped() const { return grouped_; }
    const std::vector<RowEntry<GithubPullRequestRow>>& entries() const { return grouped_.entries(); }
    void set_rows(std::vector<SharedPullRequestRow> rows) { grouped_.set_rows(std::move(rows)); }

    bool loading = false;

    // ---- the variable list's delegate ----
    [[nodiscard]] std::size_t items_count() const { return grouped_.entries().size(); }
    [[nodiscard]] float item_height(std::size_t index) const;
    std::optional<kit::ListItem> render_item(std::size_t index, gui::Window& window, Context& cx);
    gui::AnyElement render_empty(gui::Window& window, Context& cx);
    gui::AnyElement render_loading(gui::Window& window, Context& cx);
    [[nodiscard]] bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window& window, Context& cx);
    void set_selected_index(std::optional<std::size_t> index) { selected_index_ = index; }
    void confirm(bool secondary, gui::Window& window, Context& cx);

private:
    GroupedRows<GithubPullRequestRow> grouped_;
    std::optional<std::size_t> selected_index_;
};

using PullRequestListState = ui::variable_list::VariableListState<GithubPullRequestListDelegate>;

} // namespace workspace::github_page
