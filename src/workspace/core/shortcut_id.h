#pragma once

// Identity of a customizable workspace shortcut, its storage key in the configuration
// database, and the map type of the user's overrides. It sits below both the
// configuration store, which keys overrides by it, and the shortcuts module, which stores
// overrides through that store.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace workspace::shortcuts {

class ShortcutId {
public:
    enum Value : std::uint8_t {
        ShowCommandPalette = 0,
        NavigateBack = 1,
        OpenGitPage = 2,
        OpenGithubPage = 3,
        RefreshCurrentPage = 4,
        ShowFileSearch = 5,
        OpenRepository = 6,
        CommitChanges = 7,
        PullChanges = 8,
        PushChanges = 9,
        ForcePushChanges = 10,
        CloseWorkspacePage = 11,
        OpenSettingsPage = 12,
        ToggleTerminalSidebar = 13,
        ShowBranchSwitcher = 14,
        OpenGitHistorySidebar = 15,
        OpenGitChangesSidebar = 16,
        ToggleDiffView = 17,
        SwitchToPrBranch = 18,
        PreviousAnnotation = 19,
        NextAnnotation = 20,
        PreviousPageTab = 21,
        NextPageTab = 22,
    };
    static constexpr std::size_t kCount = 23;

    constexpr ShortcutId(Value value)
        : value_(value)
    {
    }

    // The id whose storage key is exactly `key` (case-sensitive); none for any other text.
    static std::optional<ShortcutId> from_storage_key(std::string_view key);
    // The id with this number; none from 23 on.
    static std::optional<ShortcutId> from_index(std::size_t index);

    // The action's name in lower snake case: "show_command_palette" ... "next_page_tab".
    std::string_view storage_key() const;
    constexpr Value value() const { return value_; }
    constexpr std::size_t index() const { return value_; }

    constexpr bool operator==(const ShortcutId&) const = default;
    constexpr auto operator<=>(const ShortcutId&) const = default;

private:
    Value value_;
};

} // namespace workspace::shortcuts

template<> struct std::hash<workspace::shortcuts::ShortcutId> {
    std::size_t operator()(workspace::shortcuts::ShortcutId id) const noexcept { return id.index(); }
};

namespace workspace::shortcuts {

// Keystroke texts of the user's overrides, in canonical form, by shortcut.
using ShortcutOverrideMap = std::unordered_map<ShortcutId, std::string>;

} // namespace workspace::shortcuts
