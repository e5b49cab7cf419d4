#pragma once

// The branches of the shown repository as the page offers them: the entries of its
// branch select and of the Code tab's branch dropdown, and the one list both are built
// from. Pure; any thread (rendering an entry: UI thread).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace workspace::github_repo_page {

// The names to offer: each trimmed, empty ones dropped, sorted by bytes (an upper-case
// initial before any lower-case one) and exact duplicates removed — branch names are
// case-sensitive. A selected branch that is not among them (say, deleted on the server)
// is added in its place.
[[nodiscard]] std::vector<std::string> repo_branch_names(
    const std::vector<std::string>& names, const std::optional<std::string>& selected);

// One entry of the page's branch select.
struct GithubRepoBranchSelectItem {
    std::shared_ptr<const std::string> label;
    std::shared_ptr<const std::string> label_lower; // full Unicode lower-casing
    std::string value;

    explicit GithubRepoBranchSelectItem(std::string name);
    // The lower-cased label contains the lower-cased query, which is not trimmed; an empty
    // query matches every entry.
    [[nodiscard]] bool matches(std::string_view query) const;
};

[[nodiscard]] std::vector<GithubRepoBranchSelectItem> build_repo_branch_select_items(
    const std::vector<std::string>& names, const std::optional<std::string>& selected);

// The page's branch select: its entries and the selected one. No view shows it; it keeps
// in step with the list and the selection, and its confirmation switches the branch.
struct GithubRepoBranchSelect {
    std::vector<GithubRepoBranchSelectItem> items;
    std::optional<std::size_t> selected;

    // Replaces the entries and selects the first whose value is `branch` exactly (none:
    // no selection).
    void set_items(std::vector<GithubRepoBranchSelectItem> entries, const std::optional<std::string>& branch);
    void select_value(const std::optional<std::string>& branch);
    [[nodiscard]] std::optional<std::string> selected_value() const;
    // The entries matching `query`, in order.
    [[nodiscard]] std::vector<const GithubRepoBranchSelectItem*> search(std::string_view query) const;
};

// One entry of the Code tab's branch dropdown.
struct GithubRepoBranchDropdownItem {
    std::shared_ptr<const std::string> label;
    std::shared_ptr<const std::string> label_lower;
    bool selected = false;

    using Value = std::string;
    [[nodiscard]] std::string value() const { return *label; }
    [[nodiscard]] bool is_selected() const { return selected; }
    // The query trimmed and lower-cased is empty or contained in the lower-cased label.
    [[nodiscard]] bool matches(std::string_view query) const;
    gui::AnyElement render_item(gui::Window& window, gui::App& app) const;
    gui::AnyElement render_selected(gui::Window& window, gui::App& app) const;
};

// The dropdown's entries from the select's, the one equal to `selected` marked.
[[nodiscard]] std::vector<GithubRepoBranchDropdownItem> branch_dropdown_items(
    const std::vector<GithubRepoBranchSelectItem>& items, const std::optional<std::string>& selected);

} // namespace workspace::github_repo_page
