// Runs vttest in the terminal view and keeps each screen of its cursor-movement,
// screen-feature, character-set and VT102 insert/delete tests as a PNG in
// build/screenshots/terminal/vttest/, for a person to compare with what vttest says each
// screen should show. Skipped where vttest is not installed.

#include "terminal/terminal_view.h"

#include "gui/div.h"
#include "gui/window.h"
#include "tests/support/kit/kit_test_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace {

using namespace terminal::terminal_view;
using namespace std::chrono_literals;

constexpr const char* kVttest = "/usr/bin/vttest";

struct Vttest {
    gui::test::TestApp t;
    std::optional<gui::Entity<TerminalView>> view;
    std::optional<gui::test::TestWindow> window;

    std::string screen()
    {
        const auto& snapshot = view->read(t.app()).snapshot();
        if (snapshot.rows == 0)
            return {};
        return selection_text_from_screen(snapshot, { { 0, 0 }, { snapshot.rows - 1, snapshot.columns - 1 } })
            .value_or("");
    }

    // Polls until the screen has not changed for a moment (at most 5 s).
    std::string settle()
    {
        std::string last = screen();
        auto stable_since = std::chrono::steady_clock::now();
        const auto deadline = stable_since + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            t.advance_clock(kPollInterval);
            window->draw();
            std::this_thread::sleep_for(10ms);
            const auto now = screen();
            if (now != last) {
                last = now;
                stable_since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stable_since > 400ms) {
                break;
            }
        }
        return last;
    }

    void send(const std::string& bytes)
    {
        view->update(t.app(), [&](TerminalView& v, gui::Context<TerminalView>&) { v.session()->send_text(bytes); });
    }
};

TEST(TerminalVttest, ScreensOfTheMenuTests)
{
    if (!std::filesystem::exists(kVttest))
        GTEST_SKIP() << "vttest is not installed";
    setenv("SHELL", "/bin/sh", 1);
    Vttest v;
    v.view = TerminalView::create(v.t.app(), std::filesystem::temp_directory_path());
    v.window
        = kit::test::open_kit_window(v.t, [&](gui::Window&, gui::App&) { return gui::view(*v.view); }, { 800, 500 });
    // vttest draws for 80 × 24: size the window to exactly that grid.
    const auto cell = v.view->read(v.t.app()).size();
    v.window->resize({ 80.f * cell.cell_width, 24.f * cell.cell_height });
    v.settle();
    ASSERT_EQ(v.view->read(v.t.app()).size().columns, 80);
    ASSERT_EQ(v.view->read(v.t.app()).size().rows, 24);
    v.send(std::string("exec ") + kVttest + "\n");
    ASSERT_NE(v.settle().find("Enter choice number"), std::string::npos) << v.screen();

    const auto folder = kit::test::screenshot_dir("terminal/vttest");
    struct Menu {
        const char* choice;
        const char* name;
    };
    for (const Menu menu : { Menu { "1", "cursor-movement" }, Menu { "2", "screen-features" },
             Menu { "3", "character-sets" }, Menu { "8", "vt102-insert-delete" } }) {
        v.send(std::string(menu.choice) + "\r");
        std::string shown = v.settle();
        for (int screen = 1; screen <= 30 && shown.find("Enter choice number") == std::string::npos; ++screen) {
            ASSERT_TRUE(v.window->render_to_image((folder / fmt::format("{}-{:02}.png", menu.name, screen)).string()));
            v.send("\r");
            shown = v.settle();
        }
        EXPECT_NE(shown.find("Enter choice number"), std::string::npos) << menu.name << ":\n" << shown;
    }
}

} // namespace
