#include "workspace/core/shortcut_id.h"

namespace workspace::shortcuts {

namespace {

// Indexed by id.
constexpr std::array<std::string_view, ShortcutId::kCount> kStorageKeys = {
    "show_command_palette",
    "navigate_back",
    "open_git_page",
    "open_github_page",
    "refresh_current_page",
    "show_file_search",
    "open_repository",
    "commit_changes",
    "pull_changes",
    "push_changes",
    "force_push_changes",
    "close_workspace_page",
    "open_settings_page",
    "toggle_terminal_sidebar",
    "show_branch_switcher",
    "open_git_history_sidebar",
    "open_git_changes_sidebar",
    "toggle_diff_view",
    "switch_to_pr_branch",
    "previous_annotation",
    "next_annotation",
    "previous_page_tab",
    "next_page_tab",
};

} // namespace

std::optional<ShortcutId> ShortcutId::from_storage_key(std::string_view key)
{
    for (std::size_t i = 0; i < kStorageKeys.size(); ++i)
        if (kStorageKeys[i] == key)
            return ShortcutId(static_cast<Value>(i));
    return std::nullopt;
}

std::optional<ShortcutId> ShortcutId::from_index(std::size_t index)
{
    if (index >= kCount)
        return std::nullopt;
    return ShortcutId(static_cast<Value>(index));
}

std::string_view ShortcutId::storage_key() const
{
    return kStorageKeys[value_];
}

} // namespace workspace::shortcuts
