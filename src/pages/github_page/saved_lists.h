#pragma once

// The home page's saved pull-request lists: every list with the rows of its last fetch,
// the active one (or the management view), fetching it, and saving, moving and deleting
// lists, each change written to the configuration database at once, in one transaction.
// Its state changes only here; the page draws it through the reads below, and the calls
// that change it take the page for its pull-request list and its backend. UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/scroll_handle.h"
#include "gui/task.h"
#include "gui/window.h"
#include "pages/github_page/pull_request_list.h"
#include "workspace/api/api_client.h"

namespace workspace::github_page {

class GithubPage;

// The active id while the management view is shown; never a saved list's id.
inline constexpr std::string_view kManageTabsId = "github-home-manage-tabs";

class SavedLists {
public:
    using PageContext = gui::Context<GithubPage>;

    // The lists of the configuration database (seeded the first time), the first active.
    void load();

    [[nodiscard]] const std::vector<GithubPullRequestTabState>& tabs() const { return tabs_; }
    [[nodiscard]] const std::optional<std::string>& active_id() const { return active_id_; }
    [[nodiscard]] bool managing() const { return active_id_ == kManageTabsId; }
    // The saved list the active id names, if any.
    [[nodiscard]] const GithubPullRequestTabState* active() const;
    [[nodiscard]] std::optional<std::size_t> position_of(std::string_view id) const;
    // The last fetch's failure, until the next fetch.
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    // Of the management view.
    [[nodiscard]] const gui::ScrollHandle& manage_scroll() const { return manage_scroll_; }

    // Selects tab `index` of the tab bar (the last one is "Manage tabs").
    void set_active(GithubPage& page, std::size_t index, PageContext& cx);
    // Selects the tab `step` places after the active one (before it when negative), round
    // the bar: the keys of the next and previous tab. The keyboard goes to the list's search,
    // or to the page for "Manage tabs", which has none.
    void step(GithubPage& page, std::ptrdiff_t step, gui::Window& window, PageContext& cx);
    // Fetches the active list; a fetch it replaces loses its loading mark.
    void refresh_active(GithubPage& page, PageContext& cx);
    // Stores a list from the dialog (replacing the list `editing_id` names, else appending)
    // and shows it.
    void save(
        GithubPage& page, api::GithubHomePullRequestTab tab, std::optional<std::string> editing_id, PageContext& cx);
    // Moves list `from` before the list now at `to` (`to` may be the count: the end).
    void move(GithubPage& page, std::size_t from, std::size_t to, PageContext& cx);
    void remove(GithubPage& page, const std::string& id, PageContext& cx);

private:
    [[nodiscard]] GithubPullRequestTabState* find(std::string_view id);
    void ensure_active();
    // Shows the active list's cached rows.
    void show_active_rows(GithubPage& page, PageContext& cx);
    void apply(GithubPage& page, const api::GithubHomePullRequestTab& tab,
        api::ApiResult<std::vector<api::GithubPullRequest>> result, PageContext& cx);
    // Writes every list, in order, in one transaction.
    void persist() const;

    std::vector<GithubPullRequestTabState> tabs_;
    std::optional<std::string> active_id_;
    std::optional<std::string> error_;
    gui::Task<void> task_;
    // The saved list whose fetch runs in `task_`.
    std::optional<std::string> fetching_id_;
    gui::ScrollHandle manage_scroll_;
};

} // namespace workspace::github_page
