#pragma once

// The modal command palette. A host builds a `CommandPaletteConfig`, creates the palette
// with `CommandPalette::create` and shows it as the only content of a dialog on the
// window root (`open_command_palette` does both). The palette walks the user through its
// screens — the command list, then for commands that need one a branch, stash or
// repository list or a one-line input — and hands the finished choice to the host's
// `on_action`. Success closes the dialog; an error text is shown under the list or input
// and the palette stays open on the same screen. There is no way back to an earlier
// screen: Escape dismisses the dialog without an action.
//
// The palette runs no git or GitHub operation itself and checks only its own inputs. A
// handler that opens another dialog must do so after the palette's dialog has closed
// (on the next frame), since success closes the top dialog.
//
// Key context "CommandPalette" on its root, which workspace shortcuts test to stay quiet
// while the palette has the keyboard. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/subscription.h"
#include "kit/list.h"
#include "kit/text_input.h"
#include "ui/command_palette_command.h"
#include "ui/command_palette_lists.h"

namespace ui::command_palette {

enum class CommandPaletteScreen : std::uint8_t {
    Commands,
    Repositories,
    SwitchBranch,
    CheckoutDetached,
    BranchName,
    CreateBranchFrom,
    DeleteBranch,
    MergeBranch,
    RebaseBranch,
    InteractiveRebaseMode,
    InteractiveRebaseOnto,
    EditBranchCommits,
    HeadCount,
    CherryPick,
    StashMessage,
    StashWithUntrackedMessage,
    ApplyStash,
    DropStash,
    PopStash,
    OpenGithubUrl,
};

class CommandPalette {
public:
    // Builds every list and input once, from `config`; starts on the Switch branch list
    // when the configuration asks for it, else on the command list, and focuses it on
    // the next frame.
    static gui::Entity<CommandPalette> create(gui::Window& window, gui::App& app, CommandPaletteConfig config);

    gui::AnyElement render(gui::Window& window, gui::Context<CommandPalette>& cx);

    // Moves to the kind's screen, or builds its action and hands it over.
    void select_command(CommandPaletteCommandKind kind, gui::Window& window, gui::Context<CommandPalette>& cx);
    // Hands `action` to `on_action`: success closes the top dialog, an error is shown.
    // Without a handler the action is dropped.
    void trigger_action(CommandPaletteAction action, gui::Window& window, gui::Context<CommandPalette>& cx);
    // Switches screens (nothing at all when already there): clears the error and focuses
    // the new screen's list or input on the next frame.
    void set_screen(CommandPaletteScreen screen, gui::Window& window, gui::Context<CommandPalette>& cx);
    void focus_screen_input(gui::Window& window, gui::App& app) const;

    CommandPaletteScreen screen() const { return screen_; }
    const std::optional<std::string>& error() const { return error_; }
    const gui::FocusHandle& focus_handle() const { return focus_; }

    // Placeholders of the six inputs and the search texts of the list screens.
    static std::string_view placeholder(CommandPaletteScreen screen);

private:
    struct Lists {
        gui::Entity<kit::ListState> commands, rebase_modes, repositories, branches, delete_branches, stashes,
            switch_branch;
    };
    struct Inputs {
        gui::Entity<kit::InputState> branch_name, checkout_detached, cherry_pick, head_count, stash_message, github_url;
    };

    CommandPalette(Lists lists, Inputs inputs)
        : lists_(std::move(lists))
        , inputs_(std::move(inputs))
    {
    }

    void subscribe_lists(gui::Context<CommandPalette>& cx);
    void subscribe_inputs(gui::Context<CommandPalette>& cx);
    gui::Window* window(gui::App& app) const { return app.window(window_); }

    void on_command_confirm(const gui::Entity<kit::ListState>& list, std::size_t row, gui::Window& window,
        gui::Context<CommandPalette>& cx);
    void on_switch_branch_confirm(std::size_t row, gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_branches_confirm(std::size_t row, gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_repositories_confirm(std::size_t row, gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_delete_branches_confirm(std::size_t row, gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_stashes_confirm(std::size_t row, gui::Window& window, gui::Context<CommandPalette>& cx);

    void on_branch_name_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_checkout_detached_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_cherry_pick_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_head_count_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_stash_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void on_github_url_enter(gui::Window& window, gui::Context<CommandPalette>& cx);
    void open_from_github_url(gui::Window& window, gui::Context<CommandPalette>& cx);

    void show_error(std::string message, gui::Context<CommandPalette>& cx);
    void set_input(const gui::Entity<kit::InputState>& input, std::string value, gui::App& app);
    std::string input_value(const gui::Entity<kit::InputState>& input, gui::App& app) const;

    const gui::Entity<kit::ListState>* screen_list() const;
    const gui::Entity<kit::InputState>* screen_input() const;
    gui::AnyElement render_search_list(const gui::Entity<kit::ListState>& list, std::size_t rows,
        std::string_view search_placeholder, gui::App& app) const;
    gui::AnyElement render_input(const gui::Entity<kit::InputState>& input, gui::App& app) const;
    gui::AnyElement render_error(gui::App& app) const;

    Lists lists_;
    Inputs inputs_;
    std::string default_stash_message_;
    std::optional<std::string> error_;
    std::vector<gui::Subscription> subscriptions_;
    gui::FocusHandle focus_;
    std::shared_ptr<const CommandPaletteBranch> base_branch_;
    CommandPaletteHandler on_action_;
    CommandPaletteScreen screen_ = CommandPaletteScreen::Commands;
    gui::WindowId window_ = 0;
};

// Opens `config` as a palette in a dialog on `window`'s root (a narrow margin, no title,
// no close button; a click outside or Escape dismisses it).
gui::Entity<CommandPalette> open_command_palette(gui::Window& window, gui::App& app, CommandPaletteConfig config);

} // namespace ui::command_palette
