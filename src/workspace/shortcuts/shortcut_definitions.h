#pragma once

// The constant tables of key bindings: the 23 customizable workspace shortcuts and the 40
// reserved editor bindings, with the page key contexts they apply in.
//
// Keystroke texts here are written as on a desktop whose platform key (cmd) is the
// shortcut modifier. `native_keystroke_text` turns one into the text bound on this
// desktop: on Linux Ctrl takes cmd's place, so "cmd-shift-y" is bound as "ctrl-shift-y".

#include "workspace/core/shortcut_id.h"
#include "workspace/core/workspace_route.h"

#include "gui/keymap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace workspace::shortcuts {

// Page key-context texts: what the workspace root element carries on each page, as the
// page rows give them.
inline constexpr std::string_view kGitContext = page_facts(WorkspaceRoute::Git).key_context;
inline constexpr std::string_view kGithubHomeContext = page_facts(WorkspaceRoute::GithubHome).key_context;
inline constexpr std::string_view kRepositoryContext = page_facts(WorkspaceRoute::GithubRepo).key_context;
inline constexpr std::string_view kRepositoryCodeContext = page_facts(WorkspaceRoute::GithubRepo).files_key_context;
inline constexpr std::string_view kPullRequestContext = page_facts(WorkspaceRoute::GithubPr).key_context;
inline constexpr std::string_view kPullRequestChangesContext = page_facts(WorkspaceRoute::GithubPr).files_key_context;
inline constexpr std::string_view kGitConfigContext = page_facts(WorkspaceRoute::GitConfig).key_context;
inline constexpr std::string_view kSettingsContext = page_facts(WorkspaceRoute::Settings).key_context;
inline constexpr std::string_view kAboutContext = page_facts(WorkspaceRoute::About).key_context;

// No customizable shortcut fires while focus is inside one of these.
inline constexpr std::string_view kCommandPaletteContext = "CommandPalette";
inline constexpr std::string_view kShortcutRecordingContext = "WorkspaceShortcutRecording";
inline constexpr std::string_view kGitRepoSelectContext = "GitRepoSelect";
inline constexpr std::string_view kGitBranchSelectContext = "GitBranchSelect";
// The key of the generation value in the workspace root's key context.
inline constexpr std::string_view kGenerationKey = "workspace_shortcuts_generation";

// The workflow group a shortcut is listed under on the settings page.
enum class ShortcutGroup : std::uint8_t { Core = 0, Review = 1, LocalGit = 2, App = 3 };
// "Core", "Review", "Local Git", "App".
std::string_view shortcut_group_label(ShortcutGroup group);

struct ShortcutDefinition {
    std::string_view label; // shown to the user and quoted in conflict messages
    std::string_view description; // one sentence for the settings page
    std::string_view scope; // the pages where it works, for the settings page
    std::string_view default_keystroke;
    std::string_view context; // predicate, before the installer's additions
    std::string_view primary_context; // page context the settings page resolves in
    std::span<const std::string_view> contexts; // page contexts where it is active
    ShortcutId id;
    ShortcutGroup group;

    // The default keystroke as bound on this desktop.
    std::string native_default_keystroke() const;
    // The binding of this shortcut's action to `keystroke` under the generation-tagged
    // predicate; a keystroke text that does not parse is a programming error.
    gui::KeyBinding key_binding_with_keystroke(std::string_view keystroke, std::uint32_t generation) const;
    // The predicate text of `key_binding_with_keystroke`.
    std::string predicate_at(std::uint32_t generation) const;
};

// Sorted by group; the settings page lists, the installer binds and the conflict test
// reports in this order.
extern const std::array<ShortcutDefinition, ShortcutId::kCount> SHORTCUT_DEFINITIONS;

const ShortcutDefinition& shortcut_definition(ShortcutId id);
// A new instance of the workspace action the shortcut dispatches.
std::unique_ptr<gui::Action> shortcut_action(ShortcutId id);

// A fixed editor binding the user cannot change.
struct ReservedAppShortcut {
    std::string_view label; // quoted in conflict messages only
    std::string_view keystroke;
    std::optional<std::string_view> context;
    std::unique_ptr<gui::Action> (*make_action)();
};

// In binding order.
extern const std::array<ReservedAppShortcut, 40> RESERVED_APP_SHORTCUTS;

// The canonical text under which a written keystroke is bound on this desktop; none
// when it has no form here (a keystroke holding both ctrl and cmd, which would collide
// with its ctrl-only twin once cmd becomes ctrl). A text that does not parse is a
// programming error.
std::optional<std::string> native_keystroke_text(std::string_view written);

// The canonical text under which a reserved shortcut is bound on this desktop (editing
// keys follow the desktop's conventions); none when it is not bound here.
std::optional<std::string> reserved_keystroke_text(const ReservedAppShortcut& reserved);

} // namespace workspace::shortcuts
