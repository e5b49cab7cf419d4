/*
 * Checks the constant tables of shortcuts and reserved bindings against each other and against the
 * texts bound on this desktop. Loops over the whole tables test the general rules, such as unique
 * ids, group order and parsable predicates, while short lists of expected values pin single rows.
 * No app is needed, because the tables, key texts and actions can be read directly. Adding, moving
 * or renaming a row can therefore call for a change here as well.
 */
#include "workspace/core/shortcut_id.h"
#include "workspace/shortcuts/shortcut_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace workspace::shortcuts {
namespace {

// Raises the first letter and each letter after an underscore, and drops the underscores:
// "next_page_tab" becomes "NextPageTab".
std::string camel_case(std::string_view snake)
{
    std::string out;
    bool upper = true;
    for (char c : snake) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // The cast is needed because toupper is undefined for negative values other than EOF,
        // which a plain char can hold.
        out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

TEST(ShortcutIds, StorageKeysNameEachIdAndItsActionExactly)
{
    // Going from index to id to storage key and back must give the same id, so two ids cannot
    // share a key. The action name ties the key to the action as well: "show_command_palette" has
    // to dispatch "workspace::ShowCommandPalette".
    for (std::size_t i = 0; i < ShortcutId::kCount; ++i) {
        ShortcutId id = *ShortcutId::from_index(i);
        EXPECT_EQ(ShortcutId::from_storage_key(id.storage_key()), id) << id.storage_key();
        // The storage key is the action's name in lower snake case.
        EXPECT_EQ(shortcut_action(id)->name(), "workspace::" + camel_case(id.storage_key()));
    }
    EXPECT_EQ(ShortcutId(ShortcutId::ShowCommandPalette).storage_key(), "show_command_palette");
    EXPECT_EQ(ShortcutId(ShortcutId::NextPageTab).storage_key(), "next_page_tab");
    EXPECT_EQ(ShortcutId(ShortcutId::SwitchToPrBranch).index(), 18u);
    // Near misses in case, trailing space, separator and prefix; lookup has to be exact and must
    // not trim or fold.
    for (std::string_view other : { "", "Pull_Changes", "pull_changes ", "pull-changes", "command_palette" })
        EXPECT_EQ(ShortcutId::from_storage_key(other), std::nullopt) << other;
    // The ids run from 0 to 22, so 23 is the first index past the end.
    EXPECT_EQ(ShortcutId::from_index(23), std::nullopt);
}

TEST(ShortcutDefinitions, ListEveryIdOnceGroupedInOrder)
{
    std::set<ShortcutId> seen;
    ShortcutGroup group = ShortcutGroup::Core;
    for (const auto& definition : SHORTCUT_DEFINITIONS) {
        // Inserting a repeated id gives false. Together with the size check after the loop, this
        // proves that each id has exactly one row.
        EXPECT_TRUE(seen.insert(definition.id).second) << definition.label;
        // Core is the lowest group, so the first row passes; from then on a group may stay the
        // same or rise, but not fall back.
        EXPECT_GE(definition.group, group) << definition.label;
        group = definition.group;
        // Addresses are compared, so the lookup has to return the table's own row and not an equal
        // copy.
        EXPECT_EQ(&shortcut_definition(definition.id), &definition);
        // The primary context is one of its own contexts.
        EXPECT_NE(std::ranges::find(definition.contexts, definition.primary_context), definition.contexts.end());
    }
    EXPECT_EQ(seen.size(), ShortcutId::kCount);
    EXPECT_EQ(SHORTCUT_DEFINITIONS.front().label, "Command Palette");
    EXPECT_EQ(SHORTCUT_DEFINITIONS[6].label, "Previous Annotation");
    EXPECT_EQ(SHORTCUT_DEFINITIONS.back().label, "Close Page");
    EXPECT_EQ(shortcut_group_label(ShortcutGroup::LocalGit), "Local Git");
}

// The labels are checked along with the keystrokes, so a row that has swapped places with another
// is noticed.
TEST(ShortcutDefinitions, DefaultsAreBoundWithCtrlInPlaceOfTheCommandKey)
{
    struct Case {
        ShortcutId id;
        std::string_view label;
        std::string_view native;
    };
    const Case cases[] = {
        { ShortcutId::ShowCommandPalette, "Command Palette", "ctrl-k" },
        { ShortcutId::NavigateBack, "Back", "ctrl-[" },
        { ShortcutId::OpenGithubPage, "Go to GitHub", "ctrl-2" },
        { ShortcutId::PreviousAnnotation, "Previous Annotation", "ctrl-alt-up" },
        { ShortcutId::NextPageTab, "Next Tab", "ctrl-shift-]" },
        { ShortcutId::CommitChanges, "Commit Changes", "ctrl-enter" },
        { ShortcutId::ForcePushChanges, "Force Push Changes", "ctrl-shift-y" },
        { ShortcutId::OpenSettingsPage, "Go to Settings", "ctrl-," },
        { ShortcutId::CloseWorkspacePage, "Close Page", "ctrl-w" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcut_definition(c.id).label, c.label);
        EXPECT_EQ(shortcut_definition(c.id).native_default_keystroke(), c.native) << c.label;
    }
}

TEST(ReservedShortcuts, AreBoundInNativeCanonicalFormAndTheCharacterPaletteNotAtAll)
{
    std::map<std::string_view, std::optional<std::string>> native;
    // Collected by label, so these checks do not depend on the position of a row, unlike the two
    // that index the table below.
    for (const auto& reserved : RESERVED_APP_SHORTCUTS)
        native[reserved.label] = reserved_keystroke_text(reserved);
    EXPECT_EQ(native["Copy"], "ctrl-c");
    EXPECT_EQ(native["Redo"], "ctrl-shift-z"); // written "cmd-shift-z"
    EXPECT_EQ(native["Quit"], "ctrl-q");
    EXPECT_EQ(native["Close Find"], "escape");
    EXPECT_EQ(native["Character Palette"], std::nullopt);
    EXPECT_EQ(RESERVED_APP_SHORTCUTS[35].context, "Editor");
    EXPECT_EQ(RESERVED_APP_SHORTCUTS[39].make_action()->name(), "editor::Quit");
}

// Editing keys follow the desktop, not the cmd→ctrl swap: Home/End keep to the line,
// Ctrl+Home/End reach the document's ends, Ctrl works by word.
TEST(ReservedShortcuts, EditingKeysFollowTheDesktop)
{
    // The transparent comparison lets `contains` look up a plain C string without building a
    // std::string.
    std::map<std::string, std::string, std::less<>> action_of_key;
    for (const auto& reserved : RESERVED_APP_SHORTCUTS)
        if (auto key = reserved_keystroke_text(reserved)) {
            // Contexts are left out of account: two reserved rows with the same native key fail
            // here even if their contexts differ.
            EXPECT_TRUE(action_of_key.emplace(*key, reserved.make_action()->name()).second)
                << *key << " is bound twice";
        }
    const std::pair<const char*, const char*> expected[] = {
        { "home", "editor::CmdLeft" },
        { "end", "editor::CmdRight" },
        { "shift-home", "editor::SelectCmdLeft" },
        { "shift-end", "editor::SelectCmdRight" },
        { "ctrl-home", "editor::CmdUp" },
        { "ctrl-end", "editor::CmdDown" },
        { "ctrl-shift-home", "editor::SelectCmdUp" },
        { "ctrl-shift-end", "editor::SelectCmdDown" },
        { "ctrl-left", "editor::AltLeft" },
        { "ctrl-right", "editor::AltRight" },
        { "ctrl-shift-left", "editor::SelectWordLeft" },
        { "ctrl-shift-right", "editor::SelectWordRight" },
        { "ctrl-backspace", "editor::BackspaceWord" },
        { "ctrl-delete", "editor::DeleteWordForward" },
        { "ctrl-shift-backspace", "editor::BackspaceAll" },
    };
    // A key that is not bound gives an empty name from operator[], so it shows up as a failed
    // comparison.
    for (const auto& [key, action] : expected)
        EXPECT_EQ(action_of_key[key], action) << key;
    // A plain swap of cmd for ctrl, or keeping the alt forms as written, would bind keys like
    // these, so they must be absent. `contains` is used because operator[] would add them.
    for (const char* unbound : { "ctrl-up", "ctrl-down", "alt-left", "alt-backspace" })
        EXPECT_FALSE(action_of_key.contains(unbound)) << unbound;
}

// The shortcut's own context stands in inner parentheses, so a context made of alternatives would
// still be combined as a whole with the exclusions. The generation is joined on last; with 3
// passed in, the binding matches only while the root's key context carries 3.
TEST(ShortcutDefinitions, PredicateAddsTheExcludedContextsAndTheGeneration)
{
    EXPECT_EQ(shortcut_definition(ShortcutId::OpenRepository).predicate_at(3),
        "((WorkspaceGit) && !CommandPalette && !WorkspaceShortcutRecording && !GitRepoSelect && !GitBranchSelect) && "
        "workspace_shortcuts_generation == 3");
    // Every predicate parses.
    for (const auto& definition : SHORTCUT_DEFINITIONS)
        EXPECT_TRUE(gui::KeyPredicate::parse(definition.predicate_at(7))) << definition.label;
}

} // namespace
} // namespace workspace::shortcuts
