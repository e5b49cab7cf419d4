#include "terminal/terminal_view.h"

#include "gui/action.h"
#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "kit/button.h"
#include "tests/support/kit/kit_test_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace terminal::terminal_view;
using namespace std::chrono_literals;

// A terminal view running /bin/sh in a kit window, the way a page embeds it.
struct ShellFixture {
    gui::test::TestApp t;
    std::optional<gui::Entity<TerminalView>> view;
    std::optional<gui::test::TestWindow> window;

    // `wrap` puts the view inside what a page would hold it in.
    explicit ShellFixture(std::function<gui::AnyElement(gui::AnyElement)> wrap = {})
    {
        setenv("SHELL", "/bin/sh", 1);
        setenv("PS1", "$ ", 1);
        view = TerminalView::create(t.app(), std::filesystem::temp_directory_path());
        window = kit::test::open_kit_window(t,
            [this, wrap](gui::Window&, gui::App&) {
                return wrap ? wrap(gui::AnyElement(gui::view(*view))) : gui::AnyElement(gui::view(*view));
            },
            { 640, 400 });
        wait_for([&](const std::string& screen) {
            return screen.find('$') != std::string::npos || screen.find('#') != std::string::npos;
        });
        // Clicking the terminal focuses it, as a user would before typing.
        window->simulate_click_at(cell_center(0, 0));
        window->draw();
    }

    TerminalView& state() { return const_cast<TerminalView&>(view->read(t.app())); }
    TerminalSession& session() { return *state().session(); }

    std::string screen()
    {
        const auto& snapshot = state().snapshot();
        std::string text;
        for (std::size_t row = 0; row < snapshot.rows; ++row) {
            auto line
                = selection_text_from_screen(snapshot, { { row, 0 }, { row, snapshot.columns - 1 } }).value_or("");
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            text += line + "\n";
        }
        return text;
    }

    // Polls (as the view's timer does) until `done(screen)` holds, for at most 10 s.
    template<typename F> bool wait_for(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            t.advance_clock(kPollInterval);
            window->draw();
            if (done(screen()))
                return true;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "screen never matched:\n" << screen();
        return false;
    }
    bool wait_for_text(const std::string& text)
    {
        return wait_for([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
    }

    // Runs a command without going through the keys.
    void run(const std::string& command) { session().send_text(command + "\n"); }

    // The window position of a cell's centre.
    gui::Point cell_center(std::size_t row, std::size_t column)
    {
        const auto bounds = window->find("terminal-screen")->bounds;
        const auto size = state().size();
        // Glyphs sit at the font's own advance; the grid's cell width is that rounded up.
        const float advance = t.app().text_system().em_advance(gui::Font { gui::kMonospaceFontFamily }, 14);
        return { bounds.left() + (float(column) + 0.5f) * advance,
            bounds.top() + (float(row) + 0.5f) * size.cell_height };
    }
    std::size_t row_of(const std::string& text)
    {
        const auto lines = screen();
        std::size_t row = 0;
        for (std::size_t at = 0; at < lines.size();) {
            const auto end = lines.find('\n', at);
            if (lines.substr(at, end - at).find(text) != std::string::npos)
                return row;
            ++row;
            at = end + 1;
        }
        return row;
    }
};

TEST(TerminalView, KeysReachTheShell)
{
    ShellFixture f;
    f.window->simulate_keystrokes("e c h o space k e y s space o k enter");
    EXPECT_TRUE(f.wait_for_text("keys ok\n"));
    // Ctrl is a control key: Ctrl+C interrupts the running program.
    // Interrupt only once the command runs: an interrupt that reaches the shell before it
    // starts the command is spent on the shell, and the sleep then holds the terminal. A
    // child shell prints "sleeping" and becomes the sleep, so once the word shows the
    // command runs (output reaches the screen as soon as it is printed).
    f.run("sh -c 'echo sleeping; exec sleep 30'; echo slept");
    ASSERT_TRUE(f.wait_for_text("\nsleeping\n"));
    f.window->simulate_keystrokes("ctrl-c");
    // The echoed ^C shows before the shell's next prompt; a command typed ahead of that
    // prompt lands on its line.
    ASSERT_TRUE(f.wait_for([](const std::string& screen) {
        const auto at = screen.find("^C\n");
        return at != std::string::npos && screen.find_first_of("$#", at) != std::string::npos;
    }));
    f.run("echo after");
    EXPECT_TRUE(f.wait_for_text("\nafter\n"));
    EXPECT_EQ(f.screen().find("\nslept\n"), std::string::npos);
}

struct AppCommand : gui::ActionBase<AppCommand> {
    static constexpr std::string_view kName = "test::AppCommand";
};
struct TerminalToggle : gui::ActionBase<TerminalToggle> {
    static constexpr std::string_view kName = "test::TerminalToggle";
};

// The page around the terminal binds Ctrl+letter keys (as the workspace binds Ctrl+Y to
// publish and Ctrl+U to pull): the shell reads them as its line editing, so they reach the
// shell, except the terminal's own toggle; chords with other modifiers stay the app's.
TEST(TerminalView, ControlKeysReachTheShellBeforeTheAppsBindings)
{
    auto commands = std::make_shared<std::vector<std::string>>();
    auto page = [commands](gui::AnyElement terminal) {
        return gui::AnyElement(gui::div()
                                   .size_full()
                                   .key_context("Page")
                                   .on_action<AppCommand>([commands](const AppCommand&, gui::Window&, gui::App&) {
                                       commands->push_back("command");
                                   })
                                   .on_action<TerminalToggle>([commands](const TerminalToggle&, gui::Window&,
                                                                  gui::App&) { commands->push_back("toggle"); })
                                   .child(std::move(terminal)));
    };
    ShellFixture f(page);
    gui::register_action<AppCommand>();
    gui::register_action<TerminalToggle>();
    std::vector<gui::KeyBinding> bindings;
    for (const char* key : { "ctrl-y", "ctrl-u", "ctrl-r", "ctrl-p", "ctrl-k", "ctrl-]", "ctrl-shift-y", "alt-y" })
        bindings.push_back(gui::KeyBinding::make(key, AppCommand {}, "Page"));
    bindings.push_back(gui::KeyBinding::make("ctrl-j", TerminalToggle {}, "Page"));
    f.t.app().bind_keys(std::move(bindings));
    f.t.app().set_global(ActionsKeptFromShell { { std::string(TerminalToggle::kName) } });

    // The shell's own handling off, so od sees each byte as the key sent it.
    f.run("stty -echo -icanon -isig -ixon -iexten; echo go; od -An -tx1 -N6; stty sane");
    ASSERT_TRUE(f.wait_for_text("\ngo\n"));
    f.window->simulate_keystrokes("ctrl-y ctrl-u ctrl-r ctrl-p ctrl-k ctrl-]");
    EXPECT_TRUE(f.wait_for_text(" 19 15 12 10 0b 1d"));
    EXPECT_TRUE(commands->empty()) << commands->front();
    f.window->simulate_keystrokes("ctrl-j ctrl-shift-y alt-y");
    EXPECT_EQ(*commands, (std::vector<std::string> { "toggle", "command", "command" }));
}

// Tab and Shift+Tab are the shell's (completion, menus), not the window's moves between
// controls, though a button stands beside the terminal.
TEST(TerminalView, TabAndShiftTabReachTheShellAndTheKeyboardStays)
{
    ShellFixture f([](gui::AnyElement terminal) {
        return gui::AnyElement(
            gui::div().size_full().child(kit::button("beside").label("Beside")).child(std::move(terminal)));
    });
    f.run("stty -echo -icanon -isig -ixon -iexten; echo go; od -An -tx1 -N4; stty sane");
    ASSERT_TRUE(f.wait_for_text("\ngo\n"));
    f.window->simulate_keystrokes("tab shift-tab");
    EXPECT_TRUE(f.wait_for_text(" 09 1b 5b 5a"));
    EXPECT_TRUE(f.window->find("terminal-scaffold")->focused);
}

TEST(TerminalView, CopiesASelectionAcrossWrappedLines)
{
    ShellFixture f;
    const auto columns = f.state().size().columns;
    f.run("clear; printf '%0" + std::to_string(columns + 10) + "d|end\\n' 7");
    ASSERT_TRUE(f.wait_for_text("7|end"));
    // Drag from the first row's start to the end of the wrapped part.
    const auto row = f.row_of("0000");
    f.window->window().dispatch_mouse_down({ gui::MouseButton::Left, f.cell_center(row, 0), {}, 1 });
    f.window->simulate_mouse_move(f.cell_center(row + 1, 14), gui::MouseButton::Left);
    f.window->window().dispatch_mouse_up({ gui::MouseButton::Left, f.cell_center(row + 1, 14), {}, 1 });
    f.window->draw();
    ASSERT_TRUE(f.state().selection_range());
    EXPECT_TRUE(f.window->simulate_keystrokes("ctrl-shift-c"));
    const auto copied = f.t.app().clipboard().read_text();
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, std::string(std::size_t(columns + 9), '0') + "7|end") << "a wrapped line copies as one";
    // Without a selection the chord copies nothing and goes on.
    f.window->simulate_click_at(f.cell_center(row, 3));
    EXPECT_FALSE(f.state().selection_range());
}

TEST(TerminalView, PastesPlainlyOrBracketedAndCleaned)
{
    ShellFixture f;
    f.run("stty -echo; echo ready; cat -v");
    ASSERT_TRUE(f.wait_for_text("\nready\n"));
    f.t.app().clipboard().write_text("one");
    f.window->simulate_keystrokes("ctrl-shift-v enter");
    EXPECT_TRUE(f.wait_for_text("\none\n"));
    // End cat with end-of-file rather than an interrupt: an interrupt makes the terminal
    // discard input already queued behind it, which can swallow the next command.
    f.window->simulate_keystrokes("ctrl-d");
    f.run("printf '\\033[?2004h'; cat -v");
    ASSERT_TRUE(f.wait_for(
        [&](const std::string&) { return has_any(f.session().mode(), terminal::TermMode::BracketedPaste); }));
    f.t.app().clipboard().write_text("two\x1b[201~\x07three");
    f.window->simulate_keystrokes("ctrl-shift-v enter");
    // The pasted ESC and BEL are gone, so the paste cannot end itself early.
    EXPECT_TRUE(f.wait_for_text("^[[200~two[201~three^[[201~"));
}

TEST(TerminalView, OpensLinksOnlyWithAllowedSchemesOnCtrlClick)
{
    ShellFixture f;
    f.run("clear; printf '\\033]8;;https://example.com/a\\033\\\\web\\033]8;;\\033\\\\ "
          "\\033]8;;norla://auth/callback?code=x\\033\\\\app\\033]8;;\\033\\\\\\n'");
    ASSERT_TRUE(f.wait_for_text("web app"));
    const auto row = f.row_of("web app");
    const gui::Modifiers ctrl { .control = true };
    for (const std::size_t column : { std::size_t(1), std::size_t(5) }) {
        f.window->simulate_mouse_move(f.cell_center(row, column));
        f.window->window().dispatch_mouse_down({ gui::MouseButton::Left, f.cell_center(row, column), ctrl, 1 });
        f.window->window().dispatch_mouse_up({ gui::MouseButton::Left, f.cell_center(row, column), ctrl, 1 });
        f.window->draw();
    }
    EXPECT_EQ(f.t.platform().opened_urls, std::vector<std::string> { "https://example.com/a" });
    EXPECT_FALSE(f.state().selection_range()) << "a link click starts no selection";

    // Hovering shows the address; a click without Ctrl opens nothing.
    f.window->simulate_mouse_move(f.cell_center(row, 1));
    EXPECT_EQ(f.state().hovered_hyperlink(), "https://example.com/a");
    f.window->simulate_click_at(f.cell_center(row, 1));
    EXPECT_EQ(f.t.platform().opened_urls.size(), 1u);
}

TEST(TerminalView, MouseReportsWhenAskedOtherwiseSelects)
{
    ShellFixture f;
    f.run("stty -echo; printf '\\033[?1000h\\033[?1006h'; cat -v");
    ASSERT_TRUE(f.wait_for(
        [&](const std::string&) { return has_any(f.session().mode(), terminal::TermMode::MouseReportClick); }));
    f.window->simulate_click_at(f.cell_center(2, 3));
    f.window->simulate_keystrokes("enter");
    EXPECT_TRUE(f.wait_for_text("^[[<0;4;3M^[[<0;4;3m"));
    EXPECT_FALSE(f.state().selection_range());

    // Shift-drag selects locally even while the program asked for reports.
    const gui::Modifiers shift { .shift = true };
    f.window->window().dispatch_mouse_down({ gui::MouseButton::Left, f.cell_center(0, 0), shift, 1 });
    f.window->window().dispatch_mouse_move({ f.cell_center(0, 4), gui::MouseButton::Left, shift });
    f.window->window().dispatch_mouse_up({ gui::MouseButton::Left, f.cell_center(0, 4), shift, 1 });
    f.window->draw();
    EXPECT_EQ(f.state().selection_range(), (TerminalSelectionRange { { 0, 0 }, { 0, 4 } }));
    EXPECT_EQ(f.state().last_reported_button(), ReportedButton::None);
}

TEST(TerminalView, WheelScrollsHistoryOrSendsKeysInTheAlternateScreen)
{
    ShellFixture f;
    f.run("i=0; while [ $i -lt 100 ]; do echo line$i; i=$((i+1)); done");
    ASSERT_TRUE(f.wait_for_text("line99"));
    const auto line_height = float(f.state().size().cell_height);
    f.window->simulate_scroll(f.cell_center(1, 1), { 0, 3 * line_height });
    EXPECT_EQ(f.state().snapshot().display_offset, 3u);
    // Part of a line is kept for the next event.
    f.window->simulate_scroll(f.cell_center(1, 1), { 0, line_height / 2 });
    EXPECT_EQ(f.state().snapshot().display_offset, 3u);
    f.window->simulate_scroll(f.cell_center(1, 1), { 0, line_height / 2 });
    EXPECT_EQ(f.state().snapshot().display_offset, 4u);

    f.window->simulate_scroll(f.cell_center(1, 1), { 0, -100 * line_height });
    f.run("stty -echo; printf '\\033[?1049h'; cat -v");
    ASSERT_TRUE(
        f.wait_for([&](const std::string&) { return has_any(f.session().mode(), terminal::TermMode::AltScreen); }));
    f.window->simulate_scroll(f.cell_center(1, 1), { 0, 2 * line_height });
    f.window->simulate_keystrokes("enter");
    EXPECT_TRUE(f.wait_for_text("^[[A^[[A"));
}

TEST(TerminalView, DirectoryChangesRestartTheShellOnlyWhenTheDirectoryDiffers)
{
    ShellFixture f;
    auto* first = f.state().session();
    const auto directory = std::filesystem::temp_directory_path();
    f.view->update(f.t.app(),
        [&](TerminalView& view, gui::Context<TerminalView>& cx) { view.set_working_directory(directory / "", cx); });
    EXPECT_EQ(f.state().session(), first) << "a trailing separator names the same directory";
    f.view->update(f.t.app(), [&](TerminalView& view, gui::Context<TerminalView>& cx) {
        view.set_working_directory(directory / "no-such-directory", cx);
    });
    EXPECT_FALSE(f.state().has_session());
    ASSERT_TRUE(f.state().start_error());
    EXPECT_NE(f.state().start_error()->find("Working directory does not exist"), std::string::npos);
    f.view->update(f.t.app(),
        [&](TerminalView& view, gui::Context<TerminalView>& cx) { view.set_working_directory(std::nullopt, cx); });
    EXPECT_FALSE(f.state().start_error());
    EXPECT_EQ(f.state().snapshot().rows, 0u);
    // Keys go on to the rest of the application without a shell.
    EXPECT_FALSE(f.window->simulate_keystrokes("x"));
}

// Idle means asleep: a view without a shell, or with a quiet one, has no poll due and
// no timer of its own; output wakes it from the shell's thread, with the clock standing
// still (no timer could have found it), and then shows.
TEST(TerminalView, SleepsWhileThereIsNothingToShow)
{
    {
        gui::test::TestApp t;
        auto view = TerminalView::create(t.app(), std::nullopt);
        t.run_until_parked();
        EXPECT_FALSE(view.read(t.app()).polling());
        EXPECT_EQ(t.clock().pending_timers(), 0u) << "no shell, no timer";
    }
    ShellFixture f;
    for (int i = 0; i < 100 && f.state().polling(); ++i) {
        f.t.advance_clock(kPollInterval);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(f.state().polling()) << "a quiet shell stops the polls";
    f.view->update(f.t.app(),
        [](TerminalView& view, gui::Context<TerminalView>&) { view.session()->send_text("echo woken-$((6*7))\n"); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!f.state().polling() && std::chrono::steady_clock::now() < deadline) {
        f.t.run_until_parked();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(f.state().polling()) << "the shell's echo woke the view";
    EXPECT_TRUE(f.wait_for_text("woken-42"));
}

TEST(TerminalView, SelectionSurvivesOutputOnlyWhileItsTextStays)
{
    ShellFixture f;
    f.run("clear; echo keep-'this'");
    ASSERT_TRUE(f.wait_for([](const std::string& screen) { return screen.starts_with("keep-this\n"); }));
    const auto row = f.row_of("keep-this");
    f.window->simulate_click_at(f.cell_center(row, 0), {}, 2);
    ASSERT_EQ(f.state().selection_range(), (TerminalSelectionRange { { row, 0 }, { row, 8 } }));
    f.run("echo more");
    ASSERT_TRUE(f.wait_for_text("more\n"));
    EXPECT_TRUE(f.state().selection_range()) << "the selected word did not change";
    f.run("clear");
    f.wait_for([&](const std::string& screen) { return screen.find("keep-this") == std::string::npos; });
    EXPECT_FALSE(f.state().selection_range());
}

TEST(TerminalView, ResizeRewrapsAndKeepsTheHistory)
{
    ShellFixture f;
    f.run("clear; i=0; while [ $i -lt 60 ]; do echo row$i; i=$((i+1)); done; printf '%070d|tail\\n' 5");
    ASSERT_TRUE(f.wait_for_text("tail\n"));
    const std::size_t wide = f.state().size().columns;
    f.window->resize({ 320, 400 });
    f.window->draw();
    const std::size_t narrow = f.state().size().columns;
    ASSERT_LT(narrow, 70u);
    ASSERT_LT(narrow, wide);
    // The long line wraps at the new width and copies back as one line. Its first row is
    // the only one of `narrow` zeros ("tail" itself may be split across rows).
    const auto first = f.row_of(std::string(narrow, '0'));
    const std::size_t rows_taken = (70 + 5 + narrow - 1) / narrow;
    const auto copied = f.session().selection_text({ { first, 0 }, { first + rows_taken - 1, narrow - 1 } });
    EXPECT_EQ(copied, std::string(69, '0') + "5|tail");
    // Every line that scrolled away is still in the history.
    const auto line_height = float(f.state().size().cell_height);
    f.window->simulate_scroll(f.cell_center(1, 1), { 0, 200 * line_height });
    EXPECT_NE(f.screen().find("row0\nrow1\n"), std::string::npos) << f.screen();
}

TEST(TerminalView, ScrollRemainderKeepsPartialLines)
{
    gui::test::TestApp t;
    auto view = TerminalView::create(t.app(), std::nullopt);
    auto scroll = [&](float pixels, gui::TouchPhase phase = gui::TouchPhase::Moved) {
        view.update(t.app(), [&](TerminalView& v, gui::Context<TerminalView>& cx) {
            v.handle_scroll({ {}, { gui::ScrollDelta::Unit::Pixels, { 0, pixels } }, {}, phase }, {}, cx);
        });
        return view.read(t.app()).scroll_remainder();
    };
    EXPECT_FLOAT_EQ(scroll(10), 10);
    EXPECT_FLOAT_EQ(scroll(10), 4);
    EXPECT_FLOAT_EQ(scroll(-10), -6);
    EXPECT_FLOAT_EQ(scroll(5, gui::TouchPhase::Started), 0);
    EXPECT_FLOAT_EQ(scroll(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(TerminalView, RangeRuleAndScreenText)
{
    EXPECT_FALSE(character_range({ 1, 2 }, { 1, 2 }));
    EXPECT_EQ(character_range({ 1, 5 }, { 1, 2 }), (TerminalSelectionRange { { 1, 2 }, { 1, 5 } }));
    EXPECT_EQ(character_range({ 2, 1 }, { 0, 7 }), (TerminalSelectionRange { { 0, 7 }, { 2, 1 } }));

    ScreenSnapshot snapshot;
    snapshot.rows = 2;
    snapshot.columns = 4;
    snapshot.cells = { { 0, 0, U'a' }, { 0, 1, U'b' }, { 1, 0, U'c' } };
    snapshot.cells.push_back({ 1, 1, U's' });
    snapshot.cells.back().flags = std::uint16_t(terminal::core::CellFlag::Hidden);
    EXPECT_EQ(selection_text_from_screen(snapshot, { { 0, 1 }, { 1, 9 } }), "b  \nc   ");
    EXPECT_FALSE(selection_text_from_screen(ScreenSnapshot {}, { { 0, 0 }, { 0, 0 } }));

    EXPECT_TRUE(is_openable_link("https://x"));
    EXPECT_TRUE(is_openable_link("MAILTO:a@b"));
    EXPECT_FALSE(is_openable_link("norla://auth/callback"));
    EXPECT_FALSE(is_openable_link("file:///etc/passwd"));
    EXPECT_FALSE(is_openable_link("javascript:alert(1)"));
}

} // namespace
