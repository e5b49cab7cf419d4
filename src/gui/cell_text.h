#pragma once

// Text on a fixed pitch, as a terminal shows it: the glyph of column c sits at
// c × `advance`, and a double-width glyph is centred over its two columns whatever advance
// the font that has it gives it, so the columns after it stay on the grid. Painted from
// rasterised glyphs kept between frames: a screen of changed text costs a copy per glyph
// instead of a text layout per line.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/style.h"
#include "gui/text_system.h"

namespace gui {

class Window;

namespace detail {
struct TextLayoutData;
}

// What a fixed-pitch font needs to set text in cells: the advance of "m" as a shaped line
// places it, and the ascent and descent of a line of that font.
struct CellMetrics {
    float advance = 0;
    float ascent = 0;
    float descent = 0;
    bool operator==(const CellMetrics&) const = default;
};

// The cell metrics of `font` (an installed family, see `TextSystem::resolve_family`).
CellMetrics cell_metrics(const Font& font, float font_size);

struct CellTextStyle {
    Font font;
    Hsla color = black();
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    bool operator==(const CellTextStyle&) const = default;
};

struct CellGlyph {
    char32_t character = U' ';
    std::uint32_t column = 0;
    std::uint16_t style = 0; // index into the line's styles
    bool wide = false; // covers this column and the next
    bool operator==(const CellGlyph&) const = default;
};

// One row. Blank columns need no glyph unless their style draws a line through or under
// them; glyphs are in column order. Fonts name installed families.
struct CellTextLine {
    float font_size = 0;
    CellMetrics metrics;
    std::uint32_t columns = 0;
    std::vector<CellTextStyle> styles;
    std::vector<CellGlyph> glyphs;

    float width() const { return float(columns) * metrics.advance; }
    bool operator==(const CellTextLine&) const = default;
};

// A line made ready to paint in rows of one height. Painting the same one again in the
// next frame, at the same place, lets the window find the row unchanged and keep its
// pixels: a caller that keeps it while its row stays the same repaints only what changed.
struct PreparedCellText {
    std::shared_ptr<const detail::TextLayoutData> layout;
};

// `line` ready to paint with the glyphs' baseline where a shaped line of the same font
// would put it in a row of `line_height`.
PreparedCellText prepare_cell_text(std::shared_ptr<const CellTextLine> line, float line_height);

// Paints `text` with its row's top-left at `origin`.
void paint_cell_text(const PreparedCellText& text, Point origin, Window& window);

// Paints `line` once (see `prepare_cell_text`).
void paint_cell_text(std::shared_ptr<const CellTextLine> line, Point origin, float line_height, Window& window);

} // namespace gui
