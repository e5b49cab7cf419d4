#pragma once

// A terminal view in a kit window whose grid is exactly a given number of cells, as the
// benchmarks need it: a window of the size a user would give the terminal, drawn by the
// same code that draws the program's window.

#include "gui/scene.h"
#include "gui/window.h"
#include "terminal/terminal_view.h"
#include "tests/support/kit/kit_test_window.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

namespace terminal::bench {

using terminal_view::TerminalView;

struct ViewWindow {
    gui::Entity<TerminalView> view;
    gui::test::TestWindow window;

    const TerminalView& state(gui::test::TestApp& t) const { return view.read(t.app()); }
    // What the window shows: the scene rasterised, as every frame on screen is.
    gui::Image rasterise() const
    {
        return gui::render_scene(window.window().scene(), window.window().viewport_size(), 1, gui::white());
    }
};

// Starts `$SHELL` in `directory` in a window sized to `columns` × `rows` cells.
inline ViewWindow open_terminal_window(
    gui::test::TestApp& t, const std::filesystem::path& directory, int columns, int rows)
{
    auto view = TerminalView::create(t.app(), directory);
    auto window = kit::test::open_kit_window(t, [view](gui::Window&, gui::App&) { return gui::view(view); });
    const auto cell = view.read(t.app()).size();
    window.resize({ float(columns * cell.cell_width), float(rows * cell.cell_height) });
    const auto size = view.read(t.app()).size();
    if (size.columns != columns || size.rows != rows) {
        fmt::print(stderr, "the window holds {}x{} cells, not {}x{}\n", size.columns, size.rows, columns, rows);
        std::exit(1);
    }
    return { view, window };
}

} // namespace terminal::bench
