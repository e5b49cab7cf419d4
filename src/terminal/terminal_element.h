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
    gui::PreparedCellText text; // `line` ready to paint

    float advance() const { return line ? line->metrics.advance : 0; }
    // x of `column` relative to the row's left edge (the row's width past its end).
    float x_for_column(std::size_t column) const { return float(std::min(column, columns)) * advance(); }
};

// The font every row of a frame is set in.
struct RowFont {
    std::string family; // an installed family
    float size = 0;
    gui::CellMetrics metrics;
    bool operator==(const RowFont&) const = default;
};

RowFont row_font(const gui::TextStyle& style, gui::TextSystem& text_system);

using RowLayouts = std::shared_ptr<const std::vector<RowLayout>>;

// Cells that fit in `available` px of `cell` px each, never fewer than `minimum`.
std::uint16_t cells_that_fit(float available, float cell, std::uint16_t minimum);

// The row layout of row `row` of `snapshot`, whose cells in that row are indexed by
// column in `table` (null where the snapshot has no cell).
RowLayout layout_row(const ScreenSnapshot& snapshot, const std::vector<const session::TerminalCellSnapshot*>& table,
    std::size_t row, const colors::TerminalPalette& palette, const RowFont& font);

// The rows of the frames before, each kept while its cells, the palette and the font stay
// the same: an unchanged row is not set again, and its prepared text, painted again, lets
// the window keep its pixels. Output changing a few rows costs a few rows.
class RowCache {
public:
    // The layouts of every row of `snapshot` in rows of `line_height`.
    RowLayouts rows(
        const ScreenSnapshot& snapshot, const colors::TerminalPalette& palette, const RowFont& font, float line_height);

private:
    struct Row {
        bool set = false;
        std::vector<session::TerminalCellSnapshot> cells; // what `layout` was set from
        RowLayout layout;
    };
    std::vector<Row> rows_;
    // What every kept row was set with.
    colors::TerminalPalette palette_;
    core::ColorOverrides colors_ {};
    RowFont font_;
    float line_height_ = 0;
    std::size_t columns_ = 0;
    std::vector<const session::TerminalCellSnapshot*> table_;
};

// The viewport cell under `position`: without clamping, none outside the half-open
// bounds; with clamping, the position is first moved inside them.
std::optional<TerminalPoint> viewport_point_for_position(
    gui::Bounds bounds, const std::vector<RowLayout>& rows, bool clamp, gui::Point position, float line_height);

class TerminalElement final : public gui::Element {
public:
    TerminalElement(gui::Entity<terminal_view::TerminalView> view, colors::TerminalPalette palette, bool focused,
        std::shared_ptr<RowCache> cache);

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    void paint_cursor(gui::Bounds bounds, gui::Window& window) const;
    void register_listeners(gui::Bounds bounds, gui::Window& window);

    gui::Entity<terminal_view::TerminalView> view_;
    colors::TerminalPalette palette_;
    bool focused_ = false;
    std::shared_ptr<RowCache> cache_;
    // Prepaint's results, used by paint and by this frame's listeners.
    std::shared_ptr<const ScreenSnapshot> snapshot_ = std::make_shared<const ScreenSnapshot>();
    gui::Hitbox hitbox_;
    RowLayouts rows_;
    float line_height_ = 16;
};

} // namespace terminal::terminal_element
