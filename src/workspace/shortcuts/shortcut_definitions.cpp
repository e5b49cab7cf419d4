/*
 * Holds the tables of customizable and reserved shortcuts and turns their rows into bindings for
 * the current desktop. Keystrokes are written the Apple way, with cmd, and translated when asked
 * for: customizable defaults by one general rule, reserved ones by a list of desktop editing keys
 * first and that rule second. A customizable row becomes a binding from its keystroke, the action
 * made for its id, and a predicate joining its pages, the excluded contexts and a generation. The
 * id ties table, lookup index and action list together, so a new shortcut needs an entry in each.
 */
#include "workspace/shortcuts/shortcut_definitions.h"

#include "editor/actions.h"
#include "workspace/actions/actions.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace workspace::shortcuts {

namespace {

// The page lists below name contexts one by one, while the predicates further down say the same in
// the keymap's language. Matching is decided by the predicate alone, so a page added to a list
// must be added to its predicate as well.
constexpr std::array<std::string_view, 9> kAllPages = {
    kGitContext,
    kGithubHomeContext,
    kRepositoryContext,
    kRepositoryCodeContext,
    kPullRequestContext,
    kPullRequestChangesContext,
    kGitConfigContext,
    kSettingsContext,
    kAboutContext,
};
// The six Git and GitHub pages; settings, about and Git config have nothing to refresh and are
// left out.
constexpr std::array<std::string_view, 6> kRefreshPages = {
    kGitContext,
    kGithubHomeContext,
    kRepositoryContext,
    kRepositoryCodeContext,
    kPullRequestContext,
    kPullRequestChangesContext,
};
// Pages with files to search. The plain pull request page is missing on purpose: only its changes
// view shows files.
constexpr std::array<std::string_view, 3> kFileSearchPages
    = { kGitContext, kRepositoryCodeContext, kPullRequestChangesContext };
constexpr std::array<std::string_view, 2> kDiffPages = { kGitContext, kPullRequestChangesContext };
constexpr std::array<std::string_view, 2> kPullRequestPages = { kPullRequestContext, kPullRequestChangesContext };
// Pages with a tab strip, which is every GitHub page and no other.
constexpr std::array<std::string_view, 5> kTabbedPages = { kGithubHomeContext, kRepositoryContext,
    kRepositoryCodeContext, kPullRequestContext, kPullRequestChangesContext };
constexpr std::array<std::string_view, 1> kGitPage = { kGitContext };
constexpr std::array<std::string_view, 3> kSecondaryPages = { kGitConfigContext, kSettingsContext, kAboutContext };

// The alternatives are joined by || and carry no outer parentheses; predicate_at adds those before
// it appends further conditions.
constexpr std::string_view kRefreshPredicate
    = "WorkspaceGit || WorkspaceGithubHome || WorkspaceGithubRepo || "
      "WorkspaceGithubRepoCode || WorkspaceGithubPr || WorkspaceGithubPrChanges";
// Asks for WorkspaceGithubPrChanges rather than WorkspaceGithubPr. The changes page carries both
// names, so the shorter one would also let the shortcut fire on the conversation page.
constexpr std::string_view kFileSearchPredicate = "WorkspaceGit || WorkspaceGithubRepoCode || WorkspaceGithubPrChanges";
constexpr std::string_view kDiffPredicate = "WorkspaceGit || WorkspaceGithubPrChanges";
constexpr std::string_view kPullRequestPredicate = "WorkspaceGithubPr || WorkspaceGithubPrChanges";
constexpr std::string_view kTabbedPredicate
    = "WorkspaceGithubHome || WorkspaceGithubRepo || WorkspaceGithubRepoCode || "
      "WorkspaceGithubPr || WorkspaceGithubPrChanges";
// Matches the pages that Close Page can close. The Git and GitHub pages are not among them, so the
// shortcut does nothing there.
constexpr std::string_view kSecondaryPredicate = "WorkspaceGitConfig || WorkspaceSettings || WorkspaceAbout";

using G = ShortcutGroup;
using Id = ShortcutId;

// Gives every action type the same plain function signature, so that tables can store makers as
// pointers. Each call returns a new, default-constructed action that the caller owns.
template<typename A> std::unique_ptr<gui::Action> make()
{
    return std::make_unique<A>();
}

} // namespace

// clang-format off
const std::array<ShortcutDefinition, ShortcutId::kCount> SHORTCUT_DEFINITIONS = {{
    { "Command Palette", "Open the command palette for the current page.", "All workspace pages",
      "cmd-k", "Workspace", kGitContext, kAllPages, Id::ShowCommandPalette, G::Core },
    { "Back", "Go back to the previous page in navigation history.", "All workspace pages",
      "cmd-[", "Workspace", kGitContext, kAllPages, Id::NavigateBack, G::Core },
    { "Go to Git", "Switch to the Git page.", "All workspace pages",
      "cmd-1", "Workspace", kGitContext, kAllPages, Id::OpenGitPage, G::Core },
    { "Go to GitHub", "Switch to the GitHub page.", "All workspace pages",
      "cmd-2", "Workspace", kGithubHomeContext, kAllPages, Id::OpenGithubPage, G::Core },
    { "Refresh Current Page", "Refresh the current Git or GitHub page.", "Git and GitHub pages",
      "cmd-r", kRefreshPredicate, kGitContext, kRefreshPages, Id::RefreshCurrentPage, G::Core },
    { "File Search", "Open file search where file navigation is available.", "Git, Repo Code, and PR Changes pages",
      "cmd-p", kFileSearchPredicate, kGitContext, kFileSearchPages, Id::ShowFileSearch, G::Core },
    { "Previous Annotation", "Jump to the previous conflict or review comment.", "Git conflicts and PR Changes comments",
      "cmd-alt-up", kDiffPredicate, kGitContext, kDiffPages, Id::PreviousAnnotation, G::Review },
    { "Next Annotation", "Jump to the next conflict or review comment.", "Git conflicts and PR Changes comments",
      "cmd-alt-down", kDiffPredicate, kGitContext, kDiffPages, Id::NextAnnotation, G::Review },
    { "Previous Tab", "Move to the previous tab of the GitHub, repository or pull request page.",
      "GitHub, repository and pull request pages",
      "cmd-shift-[", kTabbedPredicate, kRepositoryContext, kTabbedPages, Id::PreviousPageTab, G::Review },
    { "Next Tab", "Move to the next tab of the GitHub, repository or pull request page.",
      "GitHub, repository and pull request pages",
      "cmd-shift-]", kTabbedPredicate, kRepositoryContext, kTabbedPages, Id::NextPageTab, G::Review },
    { "Toggle Diff View", "Switch between inline and split diff view.", "Git page and PR Changes page",
      "cmd-/", kDiffPredicate, kGitContext, kDiffPages, Id::ToggleDiffView, G::Review },
    { "Switch To PR Branch", "Switch the local repo to the current pull request branch.", "Pull request pages",
      "cmd-.", kPullRequestPredicate, kPullRequestContext, kPullRequestPages, Id::SwitchToPrBranch, G::Review },
    { "Open Repository", "Open a local repository from the Git page.", "Git page",
      "cmd-o", "WorkspaceGit", kGitContext, kGitPage, Id::OpenRepository, G::LocalGit },
    { "Commit Changes", "Commit changes from the Git page.", "Git page",
      "cmd-enter", "WorkspaceGit", kGitContext, kGitPage, Id::CommitChanges, G::LocalGit },
    { "Pull Changes", "Pull the current branch from its upstream remote.", "Git page",
      "cmd-u", "WorkspaceGit", kGitContext, kGitPage, Id::PullChanges, G::LocalGit },
    { "Push Changes", "Push the current branch to its upstream remote.", "Git page",
      "cmd-y", "WorkspaceGit", kGitContext, kGitPage, Id::PushChanges, G::LocalGit },
    { "Force Push Changes", "Force push the current branch to its upstream remote.", "Git page",
      "cmd-shift-y", "WorkspaceGit", kGitContext, kGitPage, Id::ForcePushChanges, G::LocalGit },
    { "Toggle Terminal", "Show or hide the terminal sidebar on the Git page.", "Git page",
      "cmd-j", "WorkspaceGit", kGitContext, kGitPage, Id::ToggleTerminalSidebar, G::LocalGit },
    { "Switch Branch", "Open branch switching on the Git page.", "Git page",
      "cmd-shift-b", "WorkspaceGit", kGitContext, kGitPage, Id::ShowBranchSwitcher, G::LocalGit },
    { "Open History Sidebar", "Open the Git history sidebar.", "Git page",
      "cmd-shift-h", "WorkspaceGit", kGitContext, kGitPage, Id::OpenGitHistorySidebar, G::LocalGit },
    { "Open Changes Sidebar", "Open the Git changes sidebar.", "Git page",
      "cmd-shift-e", "WorkspaceGit", kGitContext, kGitPage, Id::OpenGitChangesSidebar, G::LocalGit },
    { "Go to Settings", "Open settings from anywhere in the workspace.", "All workspace pages",
      "cmd-,", "Workspace", kGitContext, kAllPages, Id::OpenSettingsPage, G::App },
    { "Close Page", "Close the current secondary workspace page.", "Settings, About, and Git Config pages",
      "cmd-w", kSecondaryPredicate, kSettingsContext, kSecondaryPages, Id::CloseWorkspacePage, G::App },
}};

// Editor and application keys the user cannot rebind. The label is more than display text:
// reserved_keystroke_text compares it with the desktop list, so renaming a row here without
// renaming it there brings back the general cmd translation. A row without a context applies
// everywhere; Escape is limited to "Editor", leaving the key free for other uses elsewhere.
const std::array<ReservedAppShortcut, 40> RESERVED_APP_SHORTCUTS = {{
    { "Confirm", "enter", std::nullopt, make<editor::Enter> },
    { "Next Field", "tab", std::nullopt, make<editor::Tab> },
    { "Delete Backward", "backspace", std::nullopt, make<editor::Backspace> },
    { "Delete Word Backward", "alt-backspace", std::nullopt, make<editor::BackspaceWord> },
    { "Delete to Start of Line", "cmd-backspace", std::nullopt, make<editor::BackspaceAll> },
    { "Delete Forward", "delete", std::nullopt, make<editor::Delete> },
    { "Delete Word Forward", "alt-delete", std::nullopt, make<editor::DeleteWordForward> },
    { "Move Up", "up", std::nullopt, make<editor::Up> },
    { "Move Down", "down", std::nullopt, make<editor::Down> },
    { "Move Left", "left", std::nullopt, make<editor::Left> },
    { "Move Word Left", "alt-left", std::nullopt, make<editor::AltLeft> },
    { "Move to Line Start", "cmd-left", std::nullopt, make<editor::CmdLeft> },
    { "Move Right", "right", std::nullopt, make<editor::Right> },
    { "Move Word Right", "alt-right", std::nullopt, make<editor::AltRight> },
    { "Move to Line End", "cmd-right", std::nullopt, make<editor::CmdRight> },
    { "Move to Document Start", "cmd-up", std::nullopt, make<editor::CmdUp> },
    { "Move to Document End", "cmd-down", std::nullopt, make<editor::CmdDown> },
    { "Select Up", "shift-up", std::nullopt, make<editor::SelectUp> },
    { "Select Down", "shift-down", std::nullopt, make<editor::SelectDown> },
    { "Select to Line Start", "shift-cmd-left", std::nullopt, make<editor::SelectCmdLeft> },
    { "Select to Line End", "shift-cmd-right", std::nullopt, make<editor::SelectCmdRight> },
    { "Select to Document Start", "shift-cmd-up", std::nullopt, make<editor::SelectCmdUp> },
    { "Select to Document End", "shift-cmd-down", std::nullopt, make<editor::SelectCmdDown> },
    { "Select Left", "shift-left", std::nullopt, make<editor::SelectLeft> },
    { "Select Word Left", "shift-alt-left", std::nullopt, make<editor::SelectWordLeft> },
    { "Select Right", "shift-right", std::nullopt, make<editor::SelectRight> },
    { "Select Word Right", "shift-alt-right", std::nullopt, make<editor::SelectWordRight> },
    { "Select All", "cmd-a", std::nullopt, make<editor::SelectAll> },
    { "Paste", "cmd-v", std::nullopt, make<editor::Paste> },
    { "Copy", "cmd-c", std::nullopt, make<editor::Copy> },
    { "Cut", "cmd-x", std::nullopt, make<editor::Cut> },
    { "Undo", "cmd-z", std::nullopt, make<editor::Undo> },
    { "Redo", "cmd-shift-z", std::nullopt, make<editor::Redo> },
    { "Save", "cmd-s", std::nullopt, make<editor::Save> },
    { "Find", "cmd-f", std::nullopt, make<editor::Find> },
    { "Close Find", "escape", "Editor", make<editor::CloseFind> },
    { "Home", "home", std::nullopt, make<editor::Home> },
    { "End", "end", std::nullopt, make<editor::End> },
    { "Character Palette", "ctrl-cmd-space", std::nullopt, make<editor::ShowCharacterPalette> },
    { "Quit", "cmd-q", std::nullopt, make<editor::Quit> },
}};
// clang-format on

std::string_view shortcut_group_label(ShortcutGroup group)
{
    // There is no default label, so a compiler can warn when a group is added without a name. A
    // value outside the enumeration gets the empty text below.
    switch (group) {
    case ShortcutGroup::Core:
        return "Core";
    case ShortcutGroup::Review:
        return "Review";
    case ShortcutGroup::LocalGit:
        return "Local Git";
    case ShortcutGroup::App:
        return "App";
    }
    return "";
}

// Returns a reference into the constant table, valid for the life of the program. The index is
// needed because rows stand in display order, grouped by topic, which differs from the order of
// the ids: Toggle Diff View comes before Open Repository in the table, but after it by id.
const ShortcutDefinition& shortcut_definition(ShortcutId id)
{
    // Indexed by id, built once from the table.
    static const auto by_id = [] {
        // Starts out as null pointers, so an id without a row stays detectable.
        std::array<const ShortcutDefinition*, ShortcutId::kCount> index {};
        // If two rows shared an id, the later one would silently win, so ids must be unique in the
        // table.
        for (const auto& definition : SHORTCUT_DEFINITIONS)
            index[definition.id.index()] = &definition;
        return index;
    }();
    // Every id needs a row. The check exists only in builds with assertions enabled.
    assert(by_id[id.index()]);
    return *by_id[id.index()];
}

// Makes a new action for each call, so a binding can take ownership of its own. The list must
// follow the numbering of the ids, not the order of the definitions table: swapping two entries
// still compiles, but the keys would then run each other's commands.
std::unique_ptr<gui::Action> shortcut_action(ShortcutId id)
{
    using Maker = std::unique_ptr<gui::Action> (*)();
    // Indexed by id.
    static constexpr std::array<Maker, ShortcutId::kCount> kActions = {
        make<workspace::ShowCommandPalette>,
        make<workspace::NavigateBack>,
        make<workspace::OpenGitPage>,
        make<workspace::OpenGithubPage>,
        make<workspace::RefreshCurrentPage>,
        make<workspace::ShowFileSearch>,
        make<workspace::OpenRepository>,
        make<workspace::CommitChanges>,
        make<workspace::PullChanges>,
        make<workspace::PushChanges>,
        make<workspace::ForcePushChanges>,
        make<workspace::CloseWorkspacePage>,
        make<workspace::OpenSettingsPage>,
        make<workspace::ToggleTerminalSidebar>,
        make<workspace::ShowBranchSwitcher>,
        make<workspace::OpenGitHistorySidebar>,
        make<workspace::OpenGitChangesSidebar>,
        make<workspace::ToggleDiffView>,
        make<workspace::SwitchToPrBranch>,
        make<workspace::PreviousAnnotation>,
        make<workspace::NextAnnotation>,
        make<workspace::PreviousPageTab>,
        make<workspace::NextPageTab>,
    };
    // A list shorter than the ids would end in null pointers, and this call would go through one
    // of them.
    return kActions[id.index()]();
}

// Translates a keystroke written with cmd to the form used on this desktop. Elsewhere than on
// Apple platforms cmd becomes ctrl, so "cmd-enter" gives "ctrl-enter" and "cmd-alt-up" keeps its
// alt. Keystrokes without cmd keep their modifiers, and on Apple platforms nothing is swapped at
// all.
std::optional<std::string> native_keystroke_text(std::string_view written)
{
    gui::Keystroke keystroke = gui::Keystroke::from(written);
#ifndef __APPLE__
    if (keystroke.modifiers.platform) {
        // With ctrl already held, the swap would merge two modifiers into one: "ctrl-cmd-space"
        // would shrink to "ctrl-space", a different shortcut. Such a keystroke has no form here.
        if (keystroke.modifiers.control)
            return std::nullopt;
        keystroke.modifiers.platform = false;
        keystroke.modifiers.control = true;
    }
#endif
    // The text comes from the parsed keystroke, not from the input, so it has the framework's own
    // spelling.
    return keystroke.to_string();
}

namespace {

// Editing keys follow the desktop's own conventions rather than the mechanical cmd→ctrl
// swap (which made Home jump to the document's start and Ctrl+Backspace delete the whole
// line): Home/End keep to the line, Ctrl+Home/End go to the document's ends, Ctrl with an
// arrow, Backspace or Delete works by word. None: not bound on this desktop.
struct DesktopEditingKey {
    // Must equal the label of a reserved shortcut exactly; a label that matches none has no
    // effect.
    std::string_view label;
    // In the framework's notation and already meant for this desktop, so no cmd translation
    // follows.
    std::optional<std::string_view> keystroke;
};
#ifndef __APPLE__
// Holds just the rows where the general rule gives the wrong key. "cmd-backspace", for instance,
// would turn into "ctrl-backspace", which deletes a word here, so deleting to the start of the
// line moves to "ctrl-shift-backspace". Rows such as Copy need no entry, as "cmd-c" becomes
// "ctrl-c" by the general rule.
constexpr std::array<DesktopEditingKey, 18> kDesktopEditingKeys = { {
    { "Delete Word Backward", "ctrl-backspace" },
    { "Delete to Start of Line", "ctrl-shift-backspace" },
    { "Delete Word Forward", "ctrl-delete" },
    { "Move Word Left", "ctrl-left" },
    { "Move to Line Start", "home" },
    { "Move Word Right", "ctrl-right" },
    { "Move to Line End", "end" },
    { "Move to Document Start", "ctrl-home" },
    { "Move to Document End", "ctrl-end" },
    { "Select to Line Start", "shift-home" },
    { "Select to Line End", "shift-end" },
    { "Select to Document Start", "ctrl-shift-home" },
    { "Select to Document End", "ctrl-shift-end" },
    { "Select Word Left", "ctrl-shift-left" },
    { "Select Word Right", "ctrl-shift-right" },
    // Home and End move within the line here; the document's ends are Ctrl+Home/End.
    { "Home", std::nullopt },
    { "End", std::nullopt },
    { "Character Palette", std::nullopt },
} };
#endif

} // namespace

// Gives the keystroke of a reserved shortcut on this desktop, or none when it is not bound;
// reserved_bindings leaves those out of the keymap. "Move to Line Start" is written "cmd-left" but
// comes back as "home", while "Undo" is not in the desktop list and goes from "cmd-z" to "ctrl-z".
std::optional<std::string> reserved_keystroke_text(const ReservedAppShortcut& reserved)
{
#ifndef __APPLE__
    // The first matching label settles the result, even when it holds no keystroke. Falling
    // through in that case would bind Home a second time, next to the line-start shortcut.
    for (const auto& key : kDesktopEditingKeys)
        if (key.label == reserved.label)
            return key.keystroke ? std::optional(gui::Keystroke::from(*key.keystroke).to_string()) : std::nullopt;
#endif
    return native_keystroke_text(reserved.keystroke);
}

// Dereferences the translation without a check, relying on the table. A new default that combined
// ctrl with cmd would have no value to return outside Apple platforms.
std::string ShortcutDefinition::native_default_keystroke() const
{
    // Every default holds cmd without ctrl, so it always has a native form.
    return *native_keystroke_text(default_keystroke);
}

// Writes the full condition for one generation. Pull Changes at generation 2 gives
// "((WorkspaceGit) && !CommandPalette && !WorkspaceShortcutRecording && !GitRepoSelect &&
// !GitBranchSelect) && workspace_shortcuts_generation == 2". The exclusions keep shortcuts quiet
// while a palette or select has the focus, or while a new shortcut is being recorded.
std::string ShortcutDefinition::predicate_at(std::uint32_t generation) const
{
    // The parentheses matter for rows with several pages. Since && binds tighter than ||,
    // "WorkspaceGit || WorkspaceGithubPrChanges" without them would apply the exclusions to the
    // second page only.
    std::string inner = "(" + std::string(context) + ") && !" + std::string(kCommandPaletteContext) + " && !"
        + std::string(kShortcutRecordingContext) + " && !" + std::string(kGitRepoSelectContext) + " && !"
        + std::string(kGitBranchSelectContext);
    // The key must be the one written into the root's context by current_key_context_for_route,
    // otherwise no customizable shortcut matches.
    return "(" + inner + ") && " + std::string(kGenerationKey) + " == " + std::to_string(generation);
}

// Used for defaults and overrides alike: the caller picks the keystroke, and the row supplies its
// action and pages.
gui::KeyBinding ShortcutDefinition::key_binding_with_keystroke(
    std::string_view keystroke, std::uint32_t generation) const
{
    // Kept in a named variable because only a view of it is passed on, and the text has to outlive
    // the call.
    std::string predicate = predicate_at(generation);
    auto binding = gui::KeyBinding::create(keystroke, shortcut_action(id), std::string_view(predicate));
    // Stops the program instead of skipping the shortcut. Override text arrives here too, so it
    // has to be a valid keystroke before an installation starts.
    if (!binding) {
        std::fprintf(stderr, "invalid shortcut binding: %s\n", binding.error().to_string().c_str());
        std::abort();
    }
    // Moves the binding out of the result object; returning the dereferenced value directly would
    // ask for a copy.
    return std::move(*binding);
}

} // namespace workspace::shortcuts
