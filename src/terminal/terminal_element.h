#pragma once

// The element that lays out and paints the terminal grid of a `TerminalView`: it takes all
// the space it is given, measures cells from the monospace font, tells the view the grid
// size, shapes each row of the view's screen copy into one line with style runs, paints
// cell backgrounds, the selection, the text and the cursor, and sends pointer input to
// the view as grid cells. Built anew on every render of the view; UI thread only.

#include "gui/app.h"
#include "gui/element.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "terminal/colors.h"
#include "terminal/session.h"

#include <memory>
#include <optional>
#include <vector>

namespace terminal::terminal_view {
class TerminalView;
}

namespace terminal::terminal_element {

using session::ScreenSnapshot;
using session::TerminalPoint;

// One drawn row: its shaped text and where each column starts in it.
struct RowLayout {
    gui::ShapedLine line;
    // Byte offset in the row's text where each column starts, then the text's length.
    std::vector<std::size_t> column_offsets;
    std::size_t row_index = 0;
    // Cell backgrounds other than the default one: first column, end column, colour.
    struct Background {
        std::size_t first = 0;
        std::size_t end = 0;
        gui::Hsla color;
    };
    std::vector<Background> backgrounds;
    // The width of every column when all are one font advance wide (a row of ASCII), so
    // that a column's x needs no search through the line; 0 otherwise.
    float advance = 0;

    // x of `column` relative to the row's left edge (the line's width past its end).
    float x_for_column(std::size_t column) const;
};

using RowLayouts = std::shared_ptr<const std::vector<RowLayout>>;

// Cells that fit in `available` px of `cell` px each, never fewer than `minimum`.
std::uint16_t cells_that_fit(float available, float cell, std::uint16_t minimum);

// The row layout of row `row` of `snapshot`, whose cells are indexed in `table`
// (columns × rows, null where the snapshot has no cell).
RowLayout layout_row(const ScreenSnapshot& snapshot, const std::vector<const session::TerminalCellSnapshot*>& table,
    std::size_t row, const colors::TerminalPalette& palette, const gui::TextStyle& style, gui::TextSystem& text_system);

// The viewport cell under `position`: without clamping, none outside the half-open
// bounds; with clamping, the position is first moved inside them.
std::optional<TerminalPoint> viewport_point_for_position(
    gui::Bounds bounds, const std::vector<RowLayout>& rows, bool clamp, gui::Point position, float line_height);

class TerminalElement final : public gui::Element {
public:
    TerminalElement(gui::Entity<terminal_view::TerminalView> view, colors::TerminalPalette palette, bool focused);

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    void paint_cursor(gui::Bounds bounds, gui::Window& window) const;
    void register_listeners(gui::Bounds bounds, gui::Window& window);

    gui::Entity<terminal_view::TerminalView> view_;
    colors::TerminalPalette palette_;
    bool focused_ = false;
    // Prepaint's results, used by paint and by this frame's listeners.
    ScreenSnapshot snapshot_;
    gui::Hitbox hitbox_;
    RowLayouts rows_;
    float line_height_ = 16;
};

} // namespace terminal::terminal_element
