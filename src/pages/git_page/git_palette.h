#pragma once

// The Git page's part of the command palette: which commands it offers in which state,
// the lists it hands over (recent repositories, branches, branches that may be deleted,
// stashes, a default stash message), and what each chosen action does.
//
// The palette is built afresh from the page every time it opens and does not follow the
// page while open, so every action tests its condition again before it acts; a condition
// that no longer holds answers "… is currently disabled." and the palette stays open.
// Opening reads no repository: the branches, stashes and stash message are the page's, as
// its last branch refresh and status snapshot read them. UI thread only.

#include "git/branch.h"
#include "git/status.h"
#include "gui/app.h"
#include "gui/window.h"
#include "ui/command_palette_command.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace workspace::git_page {

class GitPage;

using ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPaletteCommand;
using ui::command_palette::CommandPaletteConfig;
using ui::command_palette::CommandPaletteResult;

// The page state the offer depends on, read once when the palette opens.
struct PaletteFacts {
    bool repo_selected = false;
    std::vector<git::status::RepoStatusEntry> entries;
    std::optional<git::branch::BranchStatus> branch;
    bool head_has_commit = false;
    bool head_has_parent = false;
    bool can_push = false;
    bool can_force_push = false;
    bool merge_in_progress = false;
    bool rebase_in_progress = false;
    // The status entry of the file open in the diff area, if it is listed.
    std::optional<git::status::RepoStatusEntry> selected_entry;
    // An editable editor shows the selected (conflicted) file with unresolved markers.
    bool editor_has_unresolved_conflicts = false;
    std::string commit_message;
    // What the page's last reads found; a failed read counts as none.
    bool branches_listed = false;
    bool can_delete_a_branch = false;
    bool has_stashes = false;
    bool pull_request_context = false;
    std::size_t repository_count = 0;
};

// A branch name of exactly "HEAD" means a detached HEAD.
[[nodiscard]] bool is_detached(const PaletteFacts& facts);

// The conditions under which the commands are offered, also tested again before acting.
[[nodiscard]] bool should_show_commit_command(const PaletteFacts& facts);
[[nodiscard]] bool should_show_checkout_detached_command(const PaletteFacts& facts);
[[nodiscard]] bool should_show_interactive_rebase_command(const PaletteFacts& facts);
[[nodiscard]] bool should_show_stage_selected_file_command(const PaletteFacts& facts);
[[nodiscard]] bool should_show_unstage_selected_file_command(const PaletteFacts& facts);
[[nodiscard]] bool should_show_accept_all_conflicts_commands(const PaletteFacts& facts);

// "Push (Publish branch)" for a branch with commits and no upstream, else "Push".
[[nodiscard]] CommandPaletteCommand push_command(const PaletteFacts& facts);

// The page's own commands in their order, before the global ones the shell appends.
[[nodiscard]] std::vector<CommandPaletteCommand> git_palette_commands(const PaletteFacts& facts);

// The page's part of the palette: reads the page's state through its public interface,
// builds the palette and carries out the chosen actions (git_palette_actions.cpp).
class GitPalette {
public:
    // The facts of the page's state, without repository reads.
    [[nodiscard]] static PaletteFacts facts(const GitPage& page, gui::App& app);
    // The whole configuration less the global commands, with the repository reads.
    [[nodiscard]] static CommandPaletteConfig config(GitPage& page, gui::App& app);
    // Registers the page's part of the palette and answers its actions.
    static void install(gui::Context<GitPage>& cx);
    // Opens the palette (the Switch branch screen first when asked); not from inside an
    // update of the page, since building it reads the page.
    static void open(bool on_branch_switcher, gui::Window& window, gui::App& app);
    // Carries out `action`; success closes the palette, an error text stays shown in it.
    static CommandPaletteResult handle(
        GitPage& page, const CommandPaletteAction& action, gui::Window& window, gui::Context<GitPage>& cx);

    // The reload that follows most actions: status, branches and the open editor's bases.
    static void refresh(GitPage& page, gui::Context<GitPage>& cx);
};

} // namespace workspace::git_page
