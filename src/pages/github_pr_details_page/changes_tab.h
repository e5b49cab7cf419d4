#pragma once

// The Changes tab: the files tree beside the viewer, the file search and the content
// search. It keeps the tree's state to itself and reaches the page through the page's
// public interface (the shown files, the selection, the inputs and the client). UI
// thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/window.h"
#include "kit/tree.h"
#include "pages/github_pr_details_page/pr_write.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

class ChangesTab {
public:
    explicit ChangesTab(gui::Entity<kit::TreeState> tree_state)
        : tree_state_(std::move(tree_state))
    {
    }

    // The files tree.
    [[nodiscard]] const gui::Entity<kit::TreeState>& tree_state() const { return tree_state_; }

    // ---- the tree and the searches ----
    // The paths the content search looks at, in byte order, and those the tree shows.
    [[nodiscard]] std::vector<std::string> search_scope_paths(const GithubPrDetailsPage& page) const;
    [[nodiscard]] std::vector<std::string> visible_tree_paths(const GithubPrDetailsPage& page) const;
    [[nodiscard]] std::size_t visible_tree_path_count(const GithubPrDetailsPage& page) const;
    // Rebuilds the tree from the visible paths, keeping the selection while it is shown.
    void sync_changes_tree_state(GithubPrDetailsPage& page, PrPageContext& cx);
    // Selects the changed file at `path`; any other path clears the selection.
    void select_visible_tree_path(GithubPrDetailsPage& page, const std::string& path, PrPageContext& cx);
    // The user chose `path` in the tree (a click or the keys) or in the file search: a
    // comment link still waiting to be revealed was the user's wish only until now, so it
    // is dropped and never takes the viewer back to its file.
    void choose_tree_path(GithubPrDetailsPage& page, const std::string& path, PrPageContext& cx);
    // Selects the selected file's row (fetching its contents if they are still missing).
    void sync_tree_selection(GithubPrDetailsPage& page, PrPageContext& cx);
    void select_file_from_palette(
        GithubPrDetailsPage& page, std::string_view path, gui::Window& window, PrPageContext& cx);
    // Opens the file search palette over the shown paths (Changes tab only).
    void show_file_search_action(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    // The content search input's text changed.
    void tree_search_input_changed(GithubPrDetailsPage& page, PrPageContext& cx);
    // Starts the content search afresh for the current query and scope.
    void refresh_tree_text_search(GithubPrDetailsPage& page, PrPageContext& cx);

private:
    gui::Entity<kit::TreeState> tree_state_;
};

} // namespace workspace::github_pr_details_page
