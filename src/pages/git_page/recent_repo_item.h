#pragma once

// An entry of the Git page's repository dropdown: a recently opened repository, shown as
// its directory followed by its folder name.

#include "gui/element.h"
#include "gui/window.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::git_page {

struct RecentRepoItem {
    std::string name; // the folder name, or the whole path text when that is not UTF-8
    std::string parent; // the path text before `name`, with its final separator
    std::filesystem::path path;
    bool selected = false;

    // `selected_path` is compared component by component.
    RecentRepoItem(std::filesystem::path path, const std::optional<std::filesystem::path>& selected_path);

    // ---- the dropdown's item ----
    using Value = std::filesystem::path;
    const std::filesystem::path& value() const { return path; }
    bool is_selected() const { return selected; }
    // The trimmed query in the folder name, else in the directory, ignoring case.
    bool matches(std::string_view query) const;
    gui::AnyElement render_item(gui::Window& window, gui::App& app) const;
    gui::AnyElement render_selected(gui::Window& window, gui::App& app) const;
};

// Whether two paths name the same folder component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The one form a repository path is kept and compared in: without doubled or trailing
// separators ("/r/" and "/r//" are "/r").
std::filesystem::path repository_identity(const std::filesystem::path& path);

} // namespace workspace::git_page
