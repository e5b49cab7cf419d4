/*
 * Drives the palette from the outside: keystrokes and text go in, and the checks read back the
 * screen, the drawn rows, the error line, the heights and the actions handed to the handler.
 * PaletteWindow owns the application, window and palette, git_config supplies the shared records,
 * and choose picks a row by searching for it. A test calls open first, since the palette handle is
 * empty until then. Input helpers settle the window before they return, so a check that follows
 * sees the drawn result.
 */
#include "ui/command_palette.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "tests/support/kit/kit_test_window.h"

namespace ui::command_palette {
namespace {

using Action = CommandPaletteAction;
using Screen = CommandPaletteScreen;

// A palette opened in a dialog of a kit window, recording every action it hands over and
// answering with `answer` (success unless a test says otherwise).
struct PaletteWindow {
    // Declaration order matters: the window's initialiser uses t, and destruction runs in reverse,
    // so the palette handle and the window go before the application.
    gui::test::TestApp t;
    gui::test::TestWindow window
        = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); }, { 1000, 800 });
    std::vector<Action> actions;
    std::function<CommandPaletteResult(const Action&)> answer = [](const Action&) { return CommandPaletteResult {}; };
    std::optional<gui::Entity<CommandPalette>> palette;

    void open(CommandPaletteConfig config, bool with_handler = true)
    {
        // The lambda captures this, so the object must stay in place while the palette can call
        // it. It reads `answer` at each call, so a test may replace that member beforehand.
        if (with_handler)
            config.on_action = make_handler([this](Action action, gui::Window&, gui::App&) {
                // Recorded before the answer is known, so refused actions are counted as well.
                actions.push_back(action);
                return answer(action);
            });
        palette = open_command_palette(window.window(), t.app(), std::move(config));
        settle();
    }
    // Work and drawing alternate twice, so that work scheduled by the first draw is run and shown
    // by the second.
    void settle()
    {
        t.run_until_parked();
        window.draw();
        t.run_until_parked();
        window.draw();
    }
    void keys(std::string_view keystrokes)
    {
        window.simulate_keystrokes(keystrokes);
        settle();
    }
    void type(std::string_view text)
    {
        window.simulate_text(text);
        settle();
    }
    // Selects the whole text of the focused input and types `text` over it.
    void retype(std::string_view text)
    {
        // The old text is removed even when `text` is empty, which is how a test submits an
        // emptied field.
        keys("ctrl-a backspace");
        if (!text.empty())
            type(text);
    }
    Screen screen() { return palette->read(t.app()).screen(); }
    bool is_open() { return kit::has_active_dialog(window.window(), t.app()); }
    // No error line gives nullopt, which a test can tell apart from a line with empty text.
    std::optional<std::string> error()
    {
        auto line = window.find("command-palette-error");
        return line ? std::optional(line->text) : std::nullopt;
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // Counts up from row 0 and stops at the first number with no element, so the result is
        // what was drawn and not the records behind it.
        for (int i = 0; auto row = window.find("command-palette-item-" + std::to_string(i)); ++i)
            out.push_back(row->text);
        return out;
    }
    // Needs a screen that shows a list, because the lookup is dereferenced unchecked.
    float list_height() { return window.find("command-palette-list")->bounds.size.height; }
};

CommandPaletteConfig git_config()
{
    CommandPaletteConfig config;
    config.commands = { CommandPaletteCommand::switch_branch(), CommandPaletteCommand::commit(),
        CommandPaletteCommand::merge_branch(), CommandPaletteCommand::rebase_branch(),
        CommandPaletteCommand::interactive_rebase(), CommandPaletteCommand::cherry_pick(),
        CommandPaletteCommand::stash(), CommandPaletteCommand::stash_with_untracked(),
        CommandPaletteCommand::checkout_detached(), CommandPaletteCommand::drop_stash() };
    // Eight global commands follow the ten above, which makes 18. Order counts, because tests
    // confirm the first match.
    for (auto& c : CommandPaletteCommand::default_global_commands(CommandPalettePageKind::Git, true))
        config.commands.push_back(c);
    // "main" is also part of "origin/main"; standing first, it is the one picked when "main" is
    // typed and confirmed.
    config.branches = { { "main", false }, { "feature/login", false }, { "origin/main", true } };
    // The numbers 0 and 12 differ from a plain row count in the second entry, so a mix-up of row
    // and stash number shows.
    config.stashes = { { "WIP on main", "a1b2c3", 0 }, { "experiment", "d4e5f6", 12 } };
    return config;
}

// Types `query` into the command search and confirms the first match.
void choose(PaletteWindow& p, std::string_view query)
{
    // Typing must leave the first match highlighted, as enter is pressed without moving.
    p.type(query);
    p.keys("enter");
}

TEST(CommandPalette, WalksFromTheCommandListToAnActionAndClosesOnSuccess)
{
    PaletteWindow p;
    p.open(git_config());
    EXPECT_EQ(p.screen(), Screen::Commands);
    // 18 commands want 611 px; the palette stops at 32 rem and the list scrolls.
    EXPECT_EQ(p.rows().front(), "Switch branch");
    // The 611 px are 18 * 32 + 35, and 32 rem at 16 px each are 512.
    EXPECT_FLOAT_EQ(p.window.find("command-palette")->bounds.size.height, 512);
    EXPECT_LE(p.list_height(), 512);

    p.type("BRANCH");
    // "Cherry pick" by its description, "… to the current branch".
    EXPECT_EQ(p.rows(), (std::vector<std::string> { "Switch branch", "Merge branch", "Rebase branch", "Cherry pick" }));
    // The list follows the matches: 32 px a row plus the search field and frame.
    EXPECT_FLOAT_EQ(p.list_height(), 4 * 32 + 35);

    p.keys("down enter"); // the second match
    EXPECT_EQ(p.screen(), Screen::MergeBranch);
    // Nothing is clicked after the screen changes, so the new search field must already have the
    // focus and be empty.
    p.type("login");
    p.keys("enter");
    ASSERT_EQ(p.actions.size(), 1u);
    EXPECT_EQ(p.actions[0], Action(Action::MergeBranch { { "feature/login", false } }));
    EXPECT_FALSE(p.is_open());
}

TEST(CommandPalette, SharedBranchListHandsOverTheActionOfItsScreen)
{
    struct Case {
        std::string command;
        std::vector<std::string> then; // further choices by typed text
        Action expected;
    };
    const CommandPaletteBranch main { "main", false };
    const Case cases[] = {
        { "Merge branch", {}, Action::MergeBranch { main } },
        { "Rebase branch", {}, Action::RebaseBranch { main } },
        { "Rebase interactive", { "Onto" }, Action::InteractiveRebaseOnto { main } },
        { "Rebase interactive", { "Edit branch" }, Action::InteractiveRebaseEditCommits { main } },
    };
    // Each case gets its own palette, because an accepted action closes the dialog.
    for (const auto& c : cases) {
        PaletteWindow p;
        p.open(git_config());
        choose(p, c.command);
        for (const auto& step : c.then)
            choose(p, step);
        choose(p, "main");
        // ASSERT leaves the test here when nothing was recorded; actions[0] would otherwise read
        // past the end.
        ASSERT_EQ(p.actions.size(), 1u) << c.command;
        EXPECT_EQ(p.actions[0], c.expected) << c.command;
    }
}

TEST(CommandPalette, SwitchBranchListCreatesBranchesWithAndWithoutABase)
{
    {
        PaletteWindow p;
        auto config = git_config();
        // With no branches at all, the two create rows must still be offered.
        config.branches.clear();
        config.open_on_switch_branch = true;
        p.open(config);
        EXPECT_EQ(p.screen(), Screen::SwitchBranch);
        EXPECT_EQ(p.rows(), (std::vector<std::string> { "Create branch", "Create branch from..." }));
        EXPECT_FLOAT_EQ(p.list_height(), 2 * 32 + 35);

        p.keys("enter"); // the first row is highlighted on opening
        EXPECT_EQ(p.screen(), Screen::BranchName);
        // The field is still empty, so this enter is refused by the palette itself and records no
        // action.
        p.keys("enter");
        EXPECT_EQ(p.error(), "Branch name cannot be empty");
        p.type("  "); // spaces are a name as far as the palette knows
        p.keys("enter");
        ASSERT_EQ(p.actions.size(), 1u);
        EXPECT_EQ(p.actions[0], Action(Action::CreateBranch { "  " }));
    }
    PaletteWindow q;
    auto from = git_config();
    from.open_on_switch_branch = true;
    q.open(from);
    // Two create rows and the three branches of git_config.
    EXPECT_EQ(q.rows().size(), 5u);
    choose(q, "from");
    EXPECT_EQ(q.screen(), Screen::CreateBranchFrom);
    choose(q, "origin");
    EXPECT_EQ(q.screen(), Screen::BranchName);
    q.type("topic");
    q.keys("enter");
    ASSERT_EQ(q.actions.size(), 1u);
    // The base travels as the whole branch record, flag included, and not just as its name.
    EXPECT_EQ(q.actions[0], Action(Action::CreateBranchFrom { { "origin/main", true }, "topic" }));
}

TEST(CommandPalette, InputScreensCheckTheirTextAndKeepItOnError)
{
    PaletteWindow p;
    p.open(git_config());
    choose(p, "interactive");
    choose(p, "Last N");
    EXPECT_EQ(p.screen(), Screen::HeadCount);
    // Without an error the screen is just the input: no gap left below it.
    EXPECT_FLOAT_EQ(
        p.window.find("command-palette")->bounds.bottom(), p.window.find("command-palette-input")->bounds.bottom());

    // In turn: two values below the minimum, a negative, a fraction, letters, nothing, a sign
    // without digits, and 21 digits, more than a 64-bit integer can hold. All must give the same
    // message and reach no handler.
    for (std::string_view bad : { "1", "0", "-3", "2.5", "abc", "", "+", "123456789012345678901" }) {
        p.retype(bad);
        p.keys("enter");
        EXPECT_EQ(p.error(), "Commit count must be an integer >= 2") << bad;
        EXPECT_TRUE(p.actions.empty()) << bad;
        EXPECT_EQ(p.screen(), Screen::HeadCount);
    }
    // Surrounding spaces and a leading plus are accepted, so this reads as 12.
    p.retype(" +12 ");
    p.keys("enter");
    ASSERT_EQ(p.actions.size(), 1u);
    EXPECT_EQ(p.actions[0], Action(Action::InteractiveRebaseLastCommits { 12 }));
}

TEST(CommandPalette, HandlerErrorsStayOnScreenUntilTheHandlerAccepts)
{
    PaletteWindow p;
    // Refuses a cherry pick of fewer than three commits, so the first list of two fails and the
    // corrected list of three passes.
    p.answer = [](const Action& a) -> CommandPaletteResult {
        const auto* pick = a.get_if<Action::CherryPick>();
        if (pick && pick->commits.size() < 3)
            return std::unexpected(std::string("fatal: bad revision 'zzz'"));
        return {};
    };
    p.open(git_config());
    choose(p, "cherry");
    // The empty field is caught before the handler is asked, which is why two actions are counted
    // at the end and not three.
    p.keys("enter");
    EXPECT_EQ(p.error(), "Commit hash list cannot be empty");
    // The run of three spaces must separate two hashes without producing empty ones between them.
    p.type("abc   zzz");
    p.keys("enter");
    EXPECT_EQ(p.error(), "fatal: bad revision 'zzz'");
    EXPECT_EQ(p.screen(), Screen::CherryPick);
    EXPECT_TRUE(p.is_open());
    // The input keeps its text: the user corrects it and tries again.
    p.type("\u2003def"); // an em space separates too
    p.keys("enter");
    ASSERT_EQ(p.actions.size(), 2u);
    EXPECT_EQ(p.actions[1], Action(Action::CherryPick { { "abc", "zzz", "def" } }));
    EXPECT_FALSE(p.is_open());
}

TEST(CommandPalette, StashScreensStartFromTheDefaultMessage)
{
    struct Case {
        std::string command;
        std::optional<std::string> default_message;
        std::string typed;
        Action expected;
    };
    // A blank message becomes nullopt, unlike a blank branch name, which is passed on. In the last
    // case the caret starts behind the default message, so "!" is appended instead of replacing
    // it.
    const Case cases[] = {
        { "Stash with untracked", std::nullopt, "  ", Action::Stash { std::nullopt, true } },
        { "Stash", "WIP on main", "", Action::Stash { "WIP on main", false } },
        { "Stash", "WIP on main", "!", Action::Stash { "WIP on main!", false } },
    };
    for (const auto& c : cases) {
        PaletteWindow p;
        auto config = git_config();
        config.default_stash_message = c.default_message;
        p.open(config);
        // "Stash" is contained in several titles; the plain command comes first in git_config and
        // therefore wins.
        p.type(c.command);
        p.keys("enter");
        p.type(c.typed);
        p.keys("enter");
        ASSERT_EQ(p.actions.size(), 1u) << c.command;
        EXPECT_EQ(p.actions[0], c.expected) << c.command;
    }
}

TEST(CommandPalette, StashListsFindEntriesByNumberAndHandOverTheEntry)
{
    PaletteWindow p;
    p.open(git_config());
    choose(p, "drop stash");
    EXPECT_EQ(p.screen(), Screen::DropStash);
    EXPECT_EQ(p.rows(), (std::vector<std::string> { "#0 WIP on main", "#12 experiment" }));
    // "#1" is part of "#12" but not of "#0", and neither message nor commit id contains it.
    p.type("#1");
    EXPECT_EQ(p.rows(), (std::vector<std::string> { "#12 experiment" }));
    p.keys("enter");
    ASSERT_EQ(p.actions.size(), 1u);
    // The entry was in row 0 of the filtered list, yet its own number 12 is handed over.
    EXPECT_EQ(p.actions[0], Action(Action::DropStash { { "experiment", "d4e5f6", 12 } }));
}

TEST(CommandPalette, GithubUrlOpensAtOnceFromTheSearchOrThroughItsScreen)
{
    {
        PaletteWindow pasted;
        pasted.open(git_config());
        // The pasted link keeps just the URL command in the list, and enter then acts on the link
        // without passing through the URL screen.
        pasted.type("https://github.com/acme/widgets/pull/42/files");
        EXPECT_EQ(pasted.rows(), (std::vector<std::string> { "Open from GitHub URL" }));
        pasted.keys("enter");
        ASSERT_EQ(pasted.actions.size(), 1u);
        EXPECT_EQ(
            pasted.actions[0], Action(Action::OpenGithubPullRequest { "acme", "widgets", 42, true, std::nullopt }));
    }

    PaletteWindow typed;
    typed.open(git_config());
    choose(typed, "github url");
    EXPECT_EQ(typed.screen(), Screen::OpenGithubUrl);
    // Spaces alone count as empty here, whereas the branch name screen accepts them.
    typed.type("   ");
    typed.keys("enter");
    EXPECT_EQ(typed.error(), "GitHub URL cannot be empty");
    typed.retype("https://example.com/acme/widgets");
    typed.keys("enter");
    EXPECT_EQ(typed.error(), "Invalid GitHub URL");
    // The scheme may be left out. The issue number 7 comes from the path and the comment number 99
    // from the fragment.
    typed.retype("github.com/acme/widgets/issues/7#issuecomment-99");
    typed.keys("enter");
    ASSERT_EQ(typed.actions.size(), 1u);
    EXPECT_EQ(
        typed.actions[0], Action(Action::OpenGithubRepository { "acme", "widgets", GithubUrlTarget::Issues, 7, 99 }));
}

TEST(CommandPalette, EscapeDismissesWithoutAnActionAndNoHandlerDropsActions)
{
    {
        PaletteWindow p;
        p.open(git_config());
        choose(p, "checkout detached");
        EXPECT_EQ(p.screen(), Screen::CheckoutDetached);
        // Text is entered first, so that escape has input to discard and not just an untouched
        // screen.
        p.type("v1.2");
        p.keys("escape");
        EXPECT_FALSE(p.is_open());
        EXPECT_TRUE(p.actions.empty());
    }

    PaletteWindow silent;
    // The false leaves the config without a handler. Nothing can accept the action then, so the
    // palette neither closes nor reports an error.
    silent.open(git_config(), false);
    choose(silent, "commit");
    EXPECT_TRUE(silent.is_open());
    EXPECT_FALSE(silent.error());
}

TEST(CommandPalette, NoMatchLeavesOnlyTheSearchFieldsHeight)
{
    PaletteWindow p;
    p.open(git_config());
    p.type("zzzz");
    EXPECT_TRUE(p.rows().empty());
    // The same sum as for a filled list, 0 * 32 + 35.
    EXPECT_FLOAT_EQ(p.list_height(), 35);
}

} // namespace
} // namespace ui::command_palette
