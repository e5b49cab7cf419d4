// The terminal view running a real shell, light and dark, with colours, a selection and a
// link, written to build/screenshots/terminal/ for a person to look at.

#include "terminal/terminal_view.h"

#include "gui/div.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using namespace terminal::terminal_view;
using namespace std::chrono_literals;

// What the demo script prints: colours, attributes, wide characters, box drawing, a link.
constexpr const char* kDemo = R"(printf 'norla$ ls --color\n'
printf '\033[1;34msrc\033[0m  \033[1;32mbuild.sh\033[0m  README.md  \033[36mlink\033[0m -> src\n'
printf '\033[1mbold\033[0m \033[3mitalic\033[0m \033[4munderline\033[0m \033[4:3;58;5;1mcurly\033[0m \033[9mstrike\033[0m \033[2mdim\033[0m \033[7minverse\033[0m\n'
for i in 0 1 2 3 4 5 6 7; do printf "\033[4${i}m  \033[0m"; done; printf '  '
for i in 0 1 2 3 4 5 6 7; do printf "\033[3${i}m\342\226\210\342\226\210\033[0m"; done; printf '\n'
printf '\033[38;2;255;128;0mtrue colour\033[0m \033[48;5;24m 256 colours \033[0m\n'
printf '\342\224\214\342\224\200\342\224\200\342\224\200\342\224\220 \344\275\240\345\245\275\357\274\214\344\270\226\347\225\214\n'
printf '\342\224\224\342\224\200\342\224\200\342\224\200\342\224\230 wide characters\n'
printf 'Docs: \033]8;;https://example.com/docs\033\\https://example.com/docs\033]8;;\033\\\n'
printf 'selected text here\n'
printf 'norla$ '
)";

// Starts a shell in a view, waits until the demo has been printed, drags over some of it and
// writes the image. It returns void because the ASSERT macros need that; a failed one leaves only
// this call, so the other theme is still captured.
void capture(kit::ThemeMode mode, const std::string& name)
{
    // Set before the view is created, since creating it starts the shell.
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", "", 1);
    gui::test::TestApp t;
    kit::Theme::set(t.app(), kit::Theme::for_mode(mode));
    auto view = TerminalView::create(t.app(), std::filesystem::temp_directory_path());
    auto window = kit::test::open_kit_window(
        t, [&](gui::Window&, gui::App&) { return gui::div().size_full().child(gui::view(view)); }, { 720, 300 });
    auto screen_has = [&](std::string_view text) {
        const auto& snapshot = view.read(t.app()).snapshot();
        // For a screen without rows or columns the subtractions wrap, but the callee returns
        // nothing for such a screen before it uses the range.
        const auto all
            = selection_text_from_screen(snapshot, { { 0, 0 }, { snapshot.rows - 1, snapshot.columns - 1 } });
        return all && all->find(text) != std::string::npos;
    };
    // A folder of its own: two test runs at once must not share (and remove) one script.
    test_support::ScratchDir scratch;
    const auto script = scratch.path() / ("terminal-gallery-" + name + ".sh");
    // The unnamed stream closes at the end of the statement, so the script is complete before the
    // shell is told to run it.
    std::ofstream(script) << kDemo;
    view.update(t.app(), [&](TerminalView& v, gui::Context<TerminalView>&) {
        // The quotes keep a path with spaces one argument. The typed line does not contain the
        // text waited for, so its echo cannot end the wait early.
        v.session()->send_text("clear; sh '" + script.string() + "'\n");
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Two clocks are at work: the shell runs in real time, while the view's poll timer follows the
    // test clock. Each turn advances the one and sleeps a little for the other.
    while (!screen_has("selected text here") && std::chrono::steady_clock::now() < deadline) {
        t.advance_clock(kPollInterval);
        window.draw();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(screen_has("selected text here"));
    // Select "selected text" with a drag, focus the terminal.
    const auto size = view.read(t.app()).size();
    const auto bounds = window.find("terminal-screen")->bounds;
    std::size_t row = 0;
    const auto& snapshot = view.read(t.app()).snapshot();
    // The last match wins: the listing's row begins with "src", but the row wanted is printed
    // after it.
    for (const auto& cell : snapshot.cells)
        if (cell.column == 0 && cell.character == U's')
            row = cell.row;
    // Has to equal the advance the view lays its cells out with, or the drag lands on other
    // columns.
    const float advance = t.app().text_system().em_advance(gui::Font { gui::kMonospaceFontFamily }, 14);
    auto at = [&](std::size_t column) {
        // Aims at the middle of the cell, so small rounding errors do not reach a neighbour.
        return gui::Point { bounds.left() + (float(column) + 0.5f) * advance,
            bounds.top() + (float(row) + 0.5f) * size.cell_height };
    };
    window.window().dispatch_mouse_down({ gui::MouseButton::Left, at(0), {}, 1 });
    // Both ends of a selection are included: columns 0 to 12 are the 13 characters of "selected
    // text".
    window.simulate_mouse_move(at(12), gui::MouseButton::Left);
    window.window().dispatch_mouse_up({ gui::MouseButton::Left, at(12), {}, 1 });
    window.draw();
    EXPECT_TRUE(view.read(t.app()).selection_range());
    ASSERT_TRUE(window.render_to_image((kit::test::screenshot_dir("terminal") / name).string()));
}

TEST(TerminalGallery, ShellLightAndDark)
{
    capture(kit::ThemeMode::Light, "terminal-light.png");
    capture(kit::ThemeMode::Dark, "terminal-dark.png");
}

} // namespace
