/*
 * Runs a searchable command dialog as a small state machine: screen_ decides which list or text
 * input is drawn and focused, and confirming a row or pressing Enter either moves to another
 * screen or hands an action to on_action_. An action that succeeds closes the dialog; one that
 * fails leaves its message in error_, shown below the current list or input. create builds the
 * lists and inputs up front and subscribes to them. Several screens share one list or input, so
 * the shared handlers read screen_ to learn what a confirmed row or text is meant for.
 */
#include "ui/command_palette.h"

#include "gui/window.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "ui/github_url.h"
#include "ui/palette_frame.h"
#include "ui/text_match.h"

namespace ui::command_palette {

using Screen = CommandPaletteScreen;
using Kind = CommandPaletteCommandKind;
using Action = CommandPaletteAction;
using Cx = gui::Context<CommandPalette>;

namespace {

gui::Entity<kit::InputState> make_input(gui::Window& window, gui::App& app, std::string_view placeholder)
{
    auto input = kit::InputState::create(window, app);
    input.update(app, [&](kit::InputState& s, gui::Context<kit::InputState>& cx) {
        s.set_placeholder(std::string(placeholder), cx);
    });
    return input;
}

// The first row starts highlighted, so Enter works as soon as the palette opens.
gui::Entity<kit::ListState> highlight_first(gui::Entity<kit::ListState> list, gui::Window& window, gui::App& app)
{
    list.update(app, [&](kit::ListState& s, kit::ListContext& cx) {
        s.set_selected_index(s.delegate().first_index(cx.app()), window, cx);
    });
    return list;
}

// The caller names the delegate type and the item type follows from the vector, which is taken by
// value so that callers can move theirs in.
template<typename D, typename Item>
gui::Entity<kit::ListState> make_list(gui::Window& window, gui::App& app, std::vector<Item> items)
{
    return highlight_first(kit::ListState::create(window, app, D(share_all(std::move(items)))), window, app);
}

// These rows are ordinary commands, so confirming one goes through on_command_confirm and
// select_command just like a row of the main list. Each leads on to a further screen that asks for
// a branch or a count.
std::vector<CommandPaletteCommand> rebase_modes()
{
    return {
        { "Edit branch commits", "Reorder, squash, or edit commits without incorporating upstream changes",
            Kind::InteractiveRebaseEditCommits },
        { "Onto branch", "Start interactive rebase onto another branch", Kind::InteractiveRebaseOnto },
        { "Last N commits (HEAD~n)", "Start interactive rebase for the last N commits",
            Kind::InteractiveRebaseLastCommits },
    };
}

// Each row holds either a command or a shared branch record, and on_switch_branch_confirm tells
// the two apart. The two command rows come first, which is why the reserve adds 2: five branches
// make seven rows. The branches are copied, not taken, because create still needs the originals
// for another list.
std::vector<std::shared_ptr<const BranchListWithCommands>> switch_branch_rows(
    const std::vector<CommandPaletteBranch>& branches)
{
    std::vector<std::shared_ptr<const BranchListWithCommands>> rows;
    rows.reserve(branches.size() + 2);
    rows.push_back(std::make_shared<const BranchListWithCommands>(
        CommandPaletteCommand { "Create branch", "Create a new branch", Kind::CreateBranch }));
    rows.push_back(std::make_shared<const BranchListWithCommands>(CommandPaletteCommand {
        "Create branch from...", "Create a new branch from an existing branch", Kind::CreateBranchFrom }));
    for (const auto& branch : branches)
        rows.push_back(
            std::make_shared<const BranchListWithCommands>(std::make_shared<const CommandPaletteBranch>(branch)));
    return rows;
}

// The row's record in the list's current match set; null when the row is outside it.
template<typename D> auto matched_row(const gui::Entity<kit::ListState>& list, std::size_t row, gui::App& app)
{
    return list.read(app).delegate<D>().matched_at(row);
}

// These screens share lists_.branches, and on_branches_confirm decides by screen what the chosen
// branch is for. A screen added here needs its own branch of code there, or confirming a row does
// nothing. Switching and deleting are left out because they have lists of their own.
bool is_branch_screen(Screen screen)
{
    return screen == Screen::CreateBranchFrom || screen == Screen::MergeBranch || screen == Screen::RebaseBranch
        || screen == Screen::InteractiveRebaseOnto || screen == Screen::EditBranchCommits;
}

// The screens that share lists_.stashes; on_stashes_confirm needs a case for each of them.
bool is_stash_list_screen(Screen screen)
{
    return screen == Screen::ApplyStash || screen == Screen::DropStash || screen == Screen::PopStash;
}

} // namespace

// Serves both kinds of screen: create gives an input its text once, while render asks again for
// the search list of the current screen. The two stash message screens share one input, so they
// have to share one text too. With no default in the switch, a compiler's switch warning can point
// out a screen added without a text.
std::string_view CommandPalette::placeholder(Screen screen)
{
    switch (screen) {
    case Screen::Commands:
        return "Search commands...";
    case Screen::Repositories:
        return "Search repositories...";
    case Screen::SwitchBranch:
    case Screen::CreateBranchFrom:
    case Screen::MergeBranch:
    case Screen::RebaseBranch:
    case Screen::InteractiveRebaseOnto:
    case Screen::EditBranchCommits:
        return "Search branches...";
    case Screen::CheckoutDetached:
        return "Enter commit hash or tag...";
    case Screen::BranchName:
        return "Enter branch name...";
    case Screen::DeleteBranch:
        return "Select branch to delete...";
    case Screen::InteractiveRebaseMode:
        return "Select interactive rebase mode...";
    case Screen::HeadCount:
        return "Enter commit count (n >= 2)...";
    case Screen::CherryPick:
        return "Enter one or more commit hashes (space-separated)...";
    case Screen::StashMessage:
    case Screen::StashWithUntrackedMessage:
        return "Enter stash message...";
    case Screen::ApplyStash:
    case Screen::DropStash:
    case Screen::PopStash:
        return "Search stashes...";
    case Screen::OpenGithubUrl:
        return "Paste GitHub URL...";
    }
    return "";
}

// ---- construction ----

gui::Entity<CommandPalette> CommandPalette::create(gui::Window& window, gui::App& app, CommandPaletteConfig config)
{
    // The values are matched to the members by position, and they are all of the same type, so
    // swapping two of them would still compile and would wire an input to the wrong screen.
    Inputs inputs {
        make_input(window, app, placeholder(Screen::BranchName)),
        make_input(window, app, placeholder(Screen::CheckoutDetached)),
        make_input(window, app, placeholder(Screen::CherryPick)),
        make_input(window, app, placeholder(Screen::HeadCount)),
        make_input(window, app, placeholder(Screen::StashMessage)),
        make_input(window, app, placeholder(Screen::OpenGithubUrl)),
    };
    // This has to run before the lists below are built, because config.branches is moved into one
    // of them.
    auto switch_rows = switch_branch_rows(config.branches);
    Lists lists {
        make_list<CommandListDelegate>(window, app, std::move(config.commands)),
        make_list<CommandListDelegate>(window, app, rebase_modes()),
        make_list<RepositoriesListDelegate>(window, app, std::move(config.repositories)),
        make_list<BranchesListDelegate>(window, app, std::move(config.branches)),
        make_list<BranchesListDelegate>(window, app, std::move(config.delete_branches)),
        make_list<StashesListDelegate>(window, app, std::move(config.stashes)),
        highlight_first(
            kit::ListState::create(window, app, BranchesListWithCommandsDelegate(std::move(switch_rows))), window, app),
    };
    // The handlers subscribed in here receive the palette as an argument instead of capturing this
    // local object, which is returned by value and would not be there when an event arrives.
    return app.new_entity<CommandPalette>([&](Cx& cx) {
        CommandPalette palette(std::move(lists), std::move(inputs));
        palette.default_stash_message_ = config.default_stash_message.value_or("");
        palette.window_ = window.id();
        palette.subscribe_lists(cx);
        palette.subscribe_inputs(cx);
        // The callback reads screen_ when it runs, so it focuses the first screen even though
        // screen_ is assigned further down. The weak handle lets the palette go away before the
        // next frame, in which case nothing is focused.
        window.on_next_frame([weak = cx.weak_entity()](gui::Window& w, gui::App& app) {
            if (auto palette = weak.upgrade())
                palette->read(app).focus_screen_input(w, app);
        });
        palette.focus_ = cx.focus_handle();
        palette.on_action_ = std::move(config.on_action);
        palette.screen_ = config.open_on_switch_branch ? Screen::SwitchBranch : Screen::Commands;
        return palette;
    });
}

// Wires each list's confirm event to a handler. The on_confirm helper suits a list whose handler
// already knows which list it reads and needs only the row. The two command lists share
// on_command_confirm, so their subscription passes the list along as well.
void CommandPalette::subscribe_lists(Cx& cx)
{
    auto on_confirm
        = [&](const gui::Entity<kit::ListState>& list, void (CommandPalette::*handle)(std::size_t, gui::Window&, Cx&)) {
              subscriptions_.push_back(cx.subscribe(list,
                  [handle](CommandPalette& p, const gui::Entity<kit::ListState>&, const kit::ListConfirm& e, Cx& cx) {
                      // The window is looked up anew when the event arrives, not captured as a
                      // reference that could outlive it. Without a window the confirm is dropped.
                      if (gui::Window* w = p.window(cx.app()))
                          (p.*handle)(e.index.row, *w, cx);
                  }));
          };
    for (const auto* list : { &lists_.commands, &lists_.rebase_modes }) {
        subscriptions_.push_back(cx.subscribe(
            *list, [](CommandPalette& p, const gui::Entity<kit::ListState>& list, const kit::ListConfirm& e, Cx& cx) {
                if (gui::Window* w = p.window(cx.app()))
                    p.on_command_confirm(list, e.index.row, *w, cx);
            }));
    }
    on_confirm(lists_.repositories, &CommandPalette::on_repositories_confirm);
    on_confirm(lists_.branches, &CommandPalette::on_branches_confirm);
    on_confirm(lists_.delete_branches, &CommandPalette::on_delete_branches_confirm);
    on_confirm(lists_.stashes, &CommandPalette::on_stashes_confirm);
    on_confirm(lists_.switch_branch, &CommandPalette::on_switch_branch_confirm);
}

// Wires Enter in each input to its handler. The stash message input serves two screens with one
// subscription, and on_stash_enter tells them apart by screen_.
void CommandPalette::subscribe_inputs(Cx& cx)
{
    auto on_enter = [&](const gui::Entity<kit::InputState>& input, void (CommandPalette::*handle)(gui::Window&, Cx&)) {
        subscriptions_.push_back(cx.subscribe(input,
            [handle](CommandPalette& p, const gui::Entity<kit::InputState>&, const kit::InputPressEnter&, Cx& cx) {
                if (gui::Window* w = p.window(cx.app()))
                    (p.*handle)(*w, cx);
            }));
    };
    on_enter(inputs_.branch_name, &CommandPalette::on_branch_name_enter);
    on_enter(inputs_.checkout_detached, &CommandPalette::on_checkout_detached_enter);
    on_enter(inputs_.cherry_pick, &CommandPalette::on_cherry_pick_enter);
    on_enter(inputs_.head_count, &CommandPalette::on_head_count_enter);
    on_enter(inputs_.stash_message, &CommandPalette::on_stash_enter);
    on_enter(inputs_.github_url, &CommandPalette::on_github_url_enter);
}

// ---- screens ----

void CommandPalette::set_screen(Screen screen, gui::Window& window, Cx& cx)
{
    // Asking for the current screen changes nothing: the error stays, no redraw is requested and
    // the focus is left where it is.
    if (screen == screen_)
        return;
    screen_ = screen;
    // An error belongs to the screen it arose on, so it is dropped when that screen is left.
    error_.reset();
    cx.notify();
    // The focus waits for the next frame, while the notify above asks for the new screen to be
    // drawn. Since the callback reads screen_ only then, two quick changes both end with the focus
    // on the latest screen.
    window.on_next_frame([weak = cx.weak_entity()](gui::Window& w, gui::App& app) {
        if (auto palette = weak.upgrade())
            palette->read(app).focus_screen_input(w, app);
    });
}

// Gives the list the current screen shows, or null when the screen is a text input. Each screen
// should be known to either this method or screen_input: one known to neither would draw an empty
// frame and take no focus, and for one known to both the list would win, here and in render.
const gui::Entity<kit::ListState>* CommandPalette::screen_list() const
{
    switch (screen_) {
    case Screen::Commands:
        return &lists_.commands;
    case Screen::Repositories:
        return &lists_.repositories;
    case Screen::SwitchBranch:
        return &lists_.switch_branch;
    case Screen::DeleteBranch:
        return &lists_.delete_branches;
    case Screen::InteractiveRebaseMode:
        return &lists_.rebase_modes;
    default:
        break;
    }
    if (is_branch_screen(screen_))
        return &lists_.branches;
    if (is_stash_list_screen(screen_))
        return &lists_.stashes;
    return nullptr;
}

// The counterpart of screen_list for the screens that ask for text; null for all the list screens.
const gui::Entity<kit::InputState>* CommandPalette::screen_input() const
{
    switch (screen_) {
    case Screen::CheckoutDetached:
        return &inputs_.checkout_detached;
    case Screen::BranchName:
        return &inputs_.branch_name;
    case Screen::HeadCount:
        return &inputs_.head_count;
    case Screen::CherryPick:
        return &inputs_.cherry_pick;
    case Screen::StashMessage:
    case Screen::StashWithUntrackedMessage:
        return &inputs_.stash_message;
    case Screen::OpenGithubUrl:
        return &inputs_.github_url;
    default:
        return nullptr;
    }
}

void CommandPalette::focus_screen_input(gui::Window& window, gui::App& app) const
{
    if (const auto* list = screen_list())
        list->read(app).focus(window, app);
    else if (const auto* input = screen_input())
        input->read(app).focus(window);
}

// Commands fall into two groups: those that need more from the user open a screen, and the rest
// trigger their action at once. Besides the command lists, the command rows among the branches and
// the choice of a base branch also come through here, so a command behaves the same wherever it
// was picked.
void CommandPalette::select_command(Kind kind, gui::Window& window, Cx& cx)
{
    gui::App& app = cx.app();
    switch (kind) {
    case Kind::SwitchRepository:
        return set_screen(Screen::Repositories, window, cx);
    case Kind::SwitchBranch:
        return set_screen(Screen::SwitchBranch, window, cx);
    case Kind::CheckoutDetached:
        // The input object lives as long as the palette, so its text is reset before the screen
        // opens.
        set_input(inputs_.checkout_detached, "", app);
        return set_screen(Screen::CheckoutDetached, window, cx);
    case Kind::CreateBranch:
        return set_screen(Screen::BranchName, window, cx);
    case Kind::CreateBranchFrom:
        return set_screen(Screen::CreateBranchFrom, window, cx);
    case Kind::DeleteBranch:
        return set_screen(Screen::DeleteBranch, window, cx);
    case Kind::MergeBranch:
        return set_screen(Screen::MergeBranch, window, cx);
    case Kind::RebaseBranch:
        return set_screen(Screen::RebaseBranch, window, cx);
    case Kind::InteractiveRebase:
        return set_screen(Screen::InteractiveRebaseMode, window, cx);
    case Kind::InteractiveRebaseOnto:
        return set_screen(Screen::InteractiveRebaseOnto, window, cx);
    case Kind::InteractiveRebaseEditCommits:
        return set_screen(Screen::EditBranchCommits, window, cx);
    case Kind::InteractiveRebaseLastCommits:
        set_input(inputs_.head_count, "", app);
        return set_screen(Screen::HeadCount, window, cx);
    case Kind::CherryPick:
        set_input(inputs_.cherry_pick, "", app);
        return set_screen(Screen::CherryPick, window, cx);
    case Kind::Stash:
        // Filling in the default lets a plain Enter accept it. Clearing the field is allowed too:
        // on_stash_enter then sends no message.
        set_input(inputs_.stash_message, default_stash_message_, app);
        return set_screen(Screen::StashMessage, window, cx);
    case Kind::StashWithUntracked:
        set_input(inputs_.stash_message, default_stash_message_, app);
        return set_screen(Screen::StashWithUntrackedMessage, window, cx);
    case Kind::ApplyStash:
        return set_screen(Screen::ApplyStash, window, cx);
    case Kind::DropStash:
        return set_screen(Screen::DropStash, window, cx);
    case Kind::PopStash:
        return set_screen(Screen::PopStash, window, cx);
    case Kind::OpenFromGithubUrl:
        return open_from_github_url(window, cx);
    case Kind::Commit:
        return trigger_action(Action::Commit {}, window, cx);
    case Kind::ContinueRebase:
        return trigger_action(Action::ContinueRebase {}, window, cx);
    case Kind::SkipRebase:
        return trigger_action(Action::SkipRebase {}, window, cx);
    case Kind::Push:
        return trigger_action(Action::Push {}, window, cx);
    case Kind::ForcePush:
        return trigger_action(Action::ForcePush {}, window, cx);
    case Kind::UndoLastCommit:
        return trigger_action(Action::UndoLastCommit {}, window, cx);
    case Kind::Amend:
        return trigger_action(Action::Amend {}, window, cx);
    case Kind::StageSelectedFile:
        return trigger_action(Action::StageSelectedFile {}, window, cx);
    case Kind::UnstageSelectedFile:
        return trigger_action(Action::UnstageSelectedFile {}, window, cx);
    case Kind::AcceptAllCurrentConflicts:
        return trigger_action(Action::AcceptAllCurrentConflicts {}, window, cx);
    case Kind::AcceptAllIncomingConflicts:
        return trigger_action(Action::AcceptAllIncomingConflicts {}, window, cx);
    case Kind::AbortMerge:
        return trigger_action(Action::AbortMerge {}, window, cx);
    case Kind::AbortRebase:
        return trigger_action(Action::AbortRebase {}, window, cx);
    case Kind::CreatePullRequest:
        return trigger_action(Action::CreatePullRequest {}, window, cx);
    case Kind::StageAll:
        return trigger_action(Action::StageAll {}, window, cx);
    case Kind::UnstageAll:
        return trigger_action(Action::UnstageAll {}, window, cx);
    case Kind::Pull:
        return trigger_action(Action::Pull {}, window, cx);
    case Kind::Fetch:
        return trigger_action(Action::Fetch {}, window, cx);
    case Kind::OpenRepository:
        return trigger_action(Action::OpenRepository {}, window, cx);
    case Kind::GoToGit:
        return trigger_action(Action::GoToGit {}, window, cx);
    case Kind::GoToGithub:
        return trigger_action(Action::GoToGithub {}, window, cx);
    case Kind::SwitchToPrBranch:
        return trigger_action(Action::SwitchToPrBranch {}, window, cx);
    case Kind::ToggleUnchangedFiles:
        return trigger_action(Action::ToggleUnchangedFiles {}, window, cx);
    case Kind::OpenHistoryInSidebar:
        return trigger_action(Action::OpenHistoryInSidebar {}, window, cx);
    case Kind::OpenChangesInSidebar:
        return trigger_action(Action::OpenChangesInSidebar {}, window, cx);
    case Kind::GoToGitConfig:
        return trigger_action(Action::GoToGitConfig {}, window, cx);
    case Kind::GoToSettings:
        return trigger_action(Action::GoToSettings {}, window, cx);
    case Kind::GoToAbout:
        return trigger_action(Action::GoToAbout {}, window, cx);
    case Kind::SendFeedback:
        return trigger_action(Action::SendFeedback {}, window, cx);
    }
}

// First tries the text typed into the command search as a URL, which saves the user a second
// paste. When the parser makes no action of it, as with a plain search word, the URL screen opens
// with an empty input.
void CommandPalette::open_from_github_url(gui::Window& window, Cx& cx)
{
    gui::App& app = cx.app();
    // The command search text, as the kit's list trimmed it: a pasted URL opens at once.
    const std::string& searched = lists_.commands.read(app).delegate<CommandListDelegate>().query();
    if (auto action = github_url::parse_github_url_action(searched))
        return trigger_action(std::move(*action), window, cx);
    set_input(inputs_.github_url, "", app);
    set_screen(Screen::OpenGithubUrl, window, cx);
}

// The one way out to the owner of the palette. Without an on_action_ callback nothing happens and
// the dialog stays open. Otherwise the result decides: success closes the dialog, and an error is
// shown on the current screen, whose text or selection is left alone so the user can correct it
// and try again.
void CommandPalette::trigger_action(Action action, gui::Window& window, Cx& cx)
{
    if (!on_action_)
        return;
    CommandPaletteResult result = (*on_action_)(std::move(action), window, cx.app());
    if (result)
        return kit::close_dialog(window, cx.app());
    show_error(std::move(result.error()), cx);
}

// ---- list confirmations ----

void CommandPalette::on_command_confirm(
    const gui::Entity<kit::ListState>& list, std::size_t row, gui::Window& window, Cx& cx)
{
    // The row counts within the current matches of the list that fired, so it must be looked up in
    // that same list. A row with no record behind it is ignored.
    if (auto command = matched_row<CommandListDelegate>(list, row, cx.app()))
        select_command(command->kind, window, cx);
}

void CommandPalette::on_switch_branch_confirm(std::size_t row, gui::Window& window, Cx& cx)
{
    auto item = matched_row<BranchesListWithCommandsDelegate>(lists_.switch_branch, row, cx.app());
    if (!item)
        return;
    // A command row takes the same route as in the main list, so "Create branch" here opens the
    // branch name screen. Only a branch row triggers the switch.
    if (const auto* command = std::get_if<CommandPaletteCommand>(item.get()))
        return select_command(command->kind, window, cx);
    const auto& branch = std::get<std::shared_ptr<const CommandPaletteBranch>>(*item);
    trigger_action(Action::SwitchBranch { *branch }, window, cx);
}

void CommandPalette::on_repositories_confirm(std::size_t row, gui::Window& window, Cx& cx)
{
    if (auto repository = matched_row<RepositoriesListDelegate>(lists_.repositories, row, cx.app()))
        trigger_action(Action::SwitchRepository { *repository }, window, cx);
}

void CommandPalette::on_delete_branches_confirm(std::size_t row, gui::Window& window, Cx& cx)
{
    auto branch = matched_row<BranchesListDelegate>(lists_.delete_branches, row, cx.app());
    // Deleting needs both a matched row and the delete screen still showing; a confirm that
    // arrives on another screen deletes nothing.
    if (branch && screen_ == Screen::DeleteBranch)
        trigger_action(Action::DeleteBranch { *branch }, window, cx);
}

// One list serves five purposes. Choosing a base for a new branch is only the first half of a
// command and moves on to the name screen; the other four screens have all they need and trigger
// their action with the chosen branch.
void CommandPalette::on_branches_confirm(std::size_t row, gui::Window& window, Cx& cx)
{
    auto branch = matched_row<BranchesListDelegate>(lists_.branches, row, cx.app());
    // This case stands ahead of the null check because it accepts a missing branch, which the
    // actions below could not dereference.
    if (screen_ == Screen::CreateBranchFrom) {
        // The base is taken (or cleared) even for a row outside the match set.
        base_branch_ = branch;
        return select_command(Kind::CreateBranch, window, cx);
    }
    if (!branch)
        return;
    switch (screen_) {
    case Screen::MergeBranch:
        return trigger_action(Action::MergeBranch { *branch }, window, cx);
    case Screen::RebaseBranch:
        return trigger_action(Action::RebaseBranch { *branch }, window, cx);
    case Screen::InteractiveRebaseOnto:
        return trigger_action(Action::InteractiveRebaseOnto { *branch }, window, cx);
    case Screen::EditBranchCommits:
        return trigger_action(Action::InteractiveRebaseEditCommits { *branch }, window, cx);
    default:
        return;
    }
}

// The screen alone tells whether the chosen stash is applied, dropped or popped, since all three
// confirm through the same list.
void CommandPalette::on_stashes_confirm(std::size_t row, gui::Window& window, Cx& cx)
{
    auto stash = matched_row<StashesListDelegate>(lists_.stashes, row, cx.app());
    if (!stash)
        return;
    switch (screen_) {
    case Screen::ApplyStash:
        return trigger_action(Action::ApplyStash { *stash }, window, cx);
    case Screen::DropStash:
        return trigger_action(Action::DropStash { *stash }, window, cx);
    case Screen::PopStash:
        return trigger_action(Action::PopStash { *stash }, window, cx);
    default:
        return;
    }
}

// ---- input submissions ----

void CommandPalette::on_branch_name_enter(gui::Window& window, Cx& cx)
{
    std::string name = input_value(inputs_.branch_name, cx.app());
    if (name.empty())
        return show_error("Branch name cannot be empty", cx);
    if (screen_ != Screen::BranchName)
        return;
    // A base is set only by way of the CreateBranchFrom screen. With one, the action carries both
    // the base and the name; without one, just the name.
    if (base_branch_)
        return trigger_action(Action::CreateBranchFrom { *base_branch_, std::move(name) }, window, cx);
    trigger_action(Action::CreateBranch { std::move(name) }, window, cx);
}

void CommandPalette::on_checkout_detached_enter(gui::Window& window, Cx& cx)
{
    // The trimmed text is copied into a string within this statement, because the string
    // input_value returns is a temporary that is gone after it. Text of nothing but whitespace
    // ends up empty and is refused below.
    std::string target(trim_unicode(input_value(inputs_.checkout_detached, cx.app())));
    if (target.empty())
        return show_error("Commit hash or tag cannot be empty", cx);
    trigger_action(Action::CheckoutDetached { std::move(target) }, window, cx);
}

void CommandPalette::on_cherry_pick_enter(gui::Window& window, Cx& cx)
{
    // Splitting on whitespace also disposes of spaces around and between the hashes: two hashes
    // with three spaces between them make two entries, and a blank field makes none.
    auto commits = split_unicode_whitespace(input_value(inputs_.cherry_pick, cx.app()));
    if (commits.empty())
        return show_error("Commit hash list cannot be empty", cx);
    trigger_action(Action::CherryPick { std::move(commits) }, window, cx);
}

void CommandPalette::on_head_count_enter(gui::Window& window, Cx& cx)
{
    auto count = parse_unsigned_decimal(trim_unicode(input_value(inputs_.head_count, cx.app())));
    // Text that yields no number and a number below 2 get the same message, so 1 is refused and 2
    // is the smallest count accepted. The test for a missing value has to come first, as the
    // comparison dereferences it.
    if (!count || *count < 2)
        return show_error("Commit count must be an integer >= 2", cx);
    trigger_action(Action::InteractiveRebaseLastCommits { *count }, window, cx);
}

void CommandPalette::on_stash_enter(gui::Window& window, Cx& cx)
{
    std::string message(trim_unicode(input_value(inputs_.stash_message, cx.app())));
    // A blank message is no error here, unlike in the other inputs: it becomes nullopt, so the
    // action can tell "none given" from a text.
    std::optional<std::string> given = message.empty() ? std::nullopt : std::optional(std::move(message));
    // Both screens send the same action, and its flag is true only when untracked files are to be
    // stashed too.
    if (screen_ == Screen::StashWithUntrackedMessage)
        return trigger_action(Action::Stash { std::move(given), true }, window, cx);
    if (screen_ == Screen::StashMessage)
        trigger_action(Action::Stash { std::move(given), false }, window, cx);
}

// A blank field and a text the parser rejects get different messages. Either way the screen and
// its text stay, so the URL can be corrected in place.
void CommandPalette::on_github_url_enter(gui::Window& window, Cx& cx)
{
    std::string text = input_value(inputs_.github_url, cx.app());
    if (trim_unicode(text).empty())
        return show_error("GitHub URL cannot be empty", cx);
    auto action = github_url::parse_github_url_action(text);
    if (!action)
        return show_error("Invalid GitHub URL", cx);
    trigger_action(std::move(*action), window, cx);
}

// The message stays until a later one replaces it or set_screen moves to another screen; the
// notify is what gets it drawn.
void CommandPalette::show_error(std::string message, Cx& cx)
{
    error_ = std::move(message);
    cx.notify();
}

void CommandPalette::set_input(const gui::Entity<kit::InputState>& input, std::string value, gui::App& app)
{
    input.update(
        app, [&](kit::InputState& s, gui::Context<kit::InputState>& icx) { s.set_value(std::move(value), icx); });
}

// Returns a copy, so a handler's text does not change if its action goes on to alter the input.
std::string CommandPalette::input_value(const gui::Entity<kit::InputState>& input, gui::App& app) const
{
    return input.read(app).value();
}

// ---- rendering ----

gui::AnyElement CommandPalette::render(gui::Window&, Cx& cx)
{
    gui::App& app = cx.app();
    const auto& colors = kit::Theme::of(app).colors;
    auto root = gui::div()
                    .id("command-palette")
                    .key_context("CommandPalette")
                    .track_focus(focus_)
                    .max_h(gui::rems(32))
                    .h_full()
                    .text_color(colors.foreground);
    if (const auto* list = screen_list()) {
        // The count is taken from the delegate on each render, so it follows the list as the
        // search narrows it.
        std::size_t rows = list->read(app).delegate().items_count(0, app);
        return std::move(root).child(render_search_list(*list, rows, placeholder(screen_), app));
    }
    if (const auto* input = screen_input())
        return std::move(root).child(render_input(*input, app));
    // Reached only by a screen that has neither a list nor an input.
    return root;
}

// The zero minimum height lets the column shrink below its content, so that a long list stays
// within the height cap set in render. There is no gap between the children, so the empty element
// render_error gives without an error can be added unconditionally.
gui::AnyElement CommandPalette::render_search_list(
    const gui::Entity<kit::ListState>& list, std::size_t rows, std::string_view search_placeholder, gui::App& app) const
{
    return gui::v_flex()
        .h_full()
        .min_h(gui::px(0))
        .child(palette_list("command-palette-list", list, rows, std::string(search_placeholder)))
        .child(render_error(app));
}

gui::AnyElement CommandPalette::render_input(const gui::Entity<kit::InputState>& input, gui::App& app) const
{
    auto column = gui::v_flex().gap(gui::rems(0.75f)).child(kit::text_input(input).id("command-palette-input"));
    // An empty child would still take the gap below the input.
    if (error_)
        column.child(render_error(app));
    return column;
}

// Gives an empty element when there is no error, so a caller need not check first unless, like
// render_input, it spaces its children.
gui::AnyElement CommandPalette::render_error(gui::App& app) const
{
    if (!error_)
        return gui::empty();
    return gui::div()
        .id("command-palette-error")
        .text_size(gui::rems(0.875f))
        .text_color(kit::Theme::of(app).colors.danger)
        .child(*error_);
}

// The dialog's builder captures a strong handle, so the palette lives on while the dialog holds
// that builder, even if the caller drops the handle returned here.
gui::Entity<CommandPalette> open_command_palette(gui::Window& window, gui::App& app, CommandPaletteConfig config)
{
    auto palette = CommandPalette::create(window, app, std::move(config));
    open_palette_dialog(
        window, app, [palette](gui::Window&, gui::App&) { return gui::view(palette); }, gui::px(560));
    return palette;
}

} // namespace ui::command_palette
