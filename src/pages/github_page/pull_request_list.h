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

#include "pages/github_page/grouped_list_delegate.h"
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

class GithubPullRequestListDelegate : public GroupedListDelegate<GithubPullRequestListDelegate, GithubPullRequestRow> {
public:
    static constexpr float kRowHeight = 56;
    static constexpr float kLabelledRowHeight = 80;
    static constexpr EmptyListText kEmpty { "github-pull-requests-empty", "No pull request found" };

    gui::AnyElement render_loading(gui::Window& window, Context& cx);

    // ---- rows, for the grouped list ----
    [[nodiscard]] float row_height(const GithubPullRequestRow& row) const;
    gui::AnyElement render_row(const GithubPullRequestRow& row, Context& cx);
};

using PullRequestListState = ui::variable_list::VariableListState<GithubPullRequestListDelegate>;

} // namespace workspace::github_page
