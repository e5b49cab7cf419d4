#pragma once

// The element that lays out and paints the terminal grid of a `TerminalView`: it takes all
// the space it is given, measures cells from the monospace font, tells the view the grid
// size, sets each row of the view's screen copy on the cell grid, paints cell
// backgrounds, the selection, the text and the cursor, and sends pointer input to
// the view as grid cells. Built anew on every render of the view; UI thread only.

#include "gui/app.h"
#include "gui/cell_text.h"
#include "gui/element.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "terminal/colors.h"
#include "terminal/session.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace terminal::terminal_view {
class TerminalView;
}

namespace terminal::terminal_element {

using session::ScreenSnapshot;
using session::TerminalPoint;

// One drawn row: its glyphs on the grid and its cell backgrounds. Column c starts at
// c × the font's advance.
struct RowLayout {
    std::shared_ptr<const gui::CellTextLine> line;
    std::size_t row_index = 0;
    std::size_t columns = 0;
    // Cell backgrounds other than the default one: first column, end column, colour.
    struct Background {
        std::size_t first = 0;
        std::size_t end = 0;
        gui::Hsla color;
        bool operator==(const Background&) const = default;
    };
    std::vector<Background> backgrounds;

    float advance() const { return line ? line->metrics.advance : 0; }
    // x of `column` relative to the row's left edge (the row's width past its end).
    float x_for_column(std::size_t column) const { return float(std::min(column, columns)) * advance(); }
};

// The font every row of a frame is set in.
struct RowFont {
    std::string family; // an installed family
    float size = 0;
    gui::CellMetrics metrics;
};

RowFont row_font(const gui::TextStyle& style, gui::TextSystem& text_system);

using RowLayouts = std::shared_ptr<const std::vector<RowLayout>>;

// Cells that fit in `available` px of `cell` px each, never fewer than `minimum`.
std::uint16_t cells_that_fit(float available, float cell, std::uint16_t minimum);

// The row layout of row `row` of `snapshot`, whose cells are indexed in `table`
// (columns × rows, null where the snapshot has no cell).
RowLayout layout_row(const ScreenSnapshot& snapshot, const std::vector<const session::TerminalCellSnapshot*>& table,
    std::size_t row, const colors::TerminalPalette& palette, const RowFont& font);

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
