/*
 * Checks row layout, the row cache and the mapping from pointer to cell on hand-built screen
 * copies, with no shell behind them. RowFixture holds the snapshot, palette and font; a test edits
 * these, then calls layout(), which indexes the cells by column and sets row 0. The cache test
 * instead sends one snapshot through a single RowCache over a chain of edits, so its cases run in
 * order and each starts from the state the one before it left.
 */
#include "terminal/terminal_element.h"

#include "gui/test/test_app.h"
#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace terminal::terminal_element;
using terminal::core::CellFlag;
using terminal::core::NamedColor;
using terminal::session::TerminalCellSnapshot;

// The row keeps its default; a test with several rows sets it on the cell afterwards.
TerminalCellSnapshot cell(std::size_t column, char32_t character, terminal::core::CellFlags flags = 0)
{
    TerminalCellSnapshot c;
    c.column = column;
    c.character = character;
    c.flags = flags;
    return c;
}

struct RowFixture {
    // Declared first, so it is built before the other members and destroyed after them; the
    // constructor measures the font with its text system.
    gui::test::TestApp t;
    terminal::colors::TerminalPalette palette = terminal::colors::TerminalPalette::default_palette();
    ScreenSnapshot snapshot;
    RowFont font;

    RowFixture()
    {
        gui::TextStyle style;
        style.font_family = gui::kMonospaceFontFamily;
        style.font_size = 14;
        font = row_font(style, t.app().text_system());
        snapshot.rows = 1;
        snapshot.columns = 8;
    }

    RowLayout layout()
    {
        // The table points into snapshot.cells, so it is good only while that vector is unchanged.
        // Columns without a cell stay null. Each cell's column must be below snapshot.columns, as
        // the index is not checked, and the cell's row is not looked at.
        std::vector<const TerminalCellSnapshot*> table(snapshot.columns, nullptr);
        for (const auto& c : snapshot.cells)
            table[c.column] = &c;
        return layout_row(snapshot, table, 0, palette, font);
    }
};

// The palette and the layout use separate colour types with the same four channels; converting
// lets the tests compare them.
gui::Hsla to_gui(terminal::colors::Hsla c)
{
    return { c.h, c.s, c.l, c.a };
}

TEST(TerminalElement, RowGlyphsAndStylesFollowTheCells)
{
    RowFixture f;
    // There is no cell for column 3, which the wide character at column 2 covers. Columns 4 and 5
    // are both inverse and only the second is dim, so they share a background but not a text
    // colour.
    f.snapshot.cells = { cell(0, U'a', std::uint16_t(CellFlag::Bold)), cell(1, U'b', std::uint16_t(CellFlag::Bold)),
        cell(2, U'\x4e2d', std::uint16_t(CellFlag::WideChar)), cell(4, U'x', std::uint16_t(CellFlag::Inverse)),
        cell(5, U'y', std::uint16_t(CellFlag::Inverse) | std::uint16_t(CellFlag::Dim)),
        cell(6, U'h', std::uint16_t(CellFlag::Hidden)) };
    f.snapshot.cells.push_back(cell(7, U'l'));
    f.snapshot.cells.back().hyperlink = std::make_shared<const std::string>("https://x");
    const auto layout = f.layout();
    ASSERT_TRUE(layout.line);
    const auto& line = *layout.line;

    // A wide character covers its column and the next; a hidden cell draws nothing.
    std::u32string characters;
    std::vector<std::uint32_t> columns;
    for (const auto& glyph : line.glyphs)
        characters += glyph.character, columns.push_back(glyph.column);
    // Eight columns give six glyphs: column 3 belongs to the wide character and column 6 is
    // hidden. The style checks below count glyphs, not columns, so 3 is x, 4 is y and 5 is the
    // linked l.
    EXPECT_EQ(characters, U"ab\x4e2dxyl");
    EXPECT_EQ(columns, (std::vector<std::uint32_t> { 0, 1, 2, 4, 5, 7 }));
    EXPECT_TRUE(line.glyphs[2].wide);
    EXPECT_EQ(line.columns, 8u);

    const auto foreground = to_gui(f.palette.resolve(NamedColor::Foreground, {}));
    const auto background = to_gui(f.palette.resolve(NamedColor::Background, {}));
    auto style = [&](std::size_t glyph) { return line.styles[line.glyphs[glyph].style]; };
    // Equal neighbours share a style; bold is the weight.
    EXPECT_EQ(line.glyphs[0].style, line.glyphs[1].style);
    EXPECT_EQ(style(0).font.weight, gui::FontWeight::Bold);
    EXPECT_EQ(style(2).font.weight, gui::FontWeight::Normal);
    // Inverse swaps the colours; dim then fades the text; a link is underlined.
    EXPECT_EQ(style(3).color, background);
    EXPECT_EQ(style(4).color, background.opacity(0.72f));
    ASSERT_TRUE(style(5).underline);
    EXPECT_FALSE(style(5).underline->wavy);
    // x and y merge into one run from column 4 up to, not including, 6. Dim fades only the text;
    // had it touched the background too, there would be two runs.
    ASSERT_EQ(layout.backgrounds.size(), 1u);
    EXPECT_EQ(layout.backgrounds[0], (RowLayout::Background { 4, 6, foreground }));
}

TEST(TerminalElement, LinesUnderAndThroughBlanks)
{
    RowFixture f;
    f.snapshot.columns = 4;
    f.snapshot.cells = { cell(0, U' ', std::uint16_t(CellFlag::Undercurl)),
        cell(1, U' ', std::uint16_t(CellFlag::Strikeout)), cell(2, U' '), cell(3, U'\x7f') };
    // A colour of its own lets the check below tell the curl's colour from the text's.
    f.snapshot.cells[0].underline_color = NamedColor::Red;
    const auto layout = f.layout();
    const auto& line = *layout.line;
    // Plain blanks and control characters draw nothing; decorated blanks keep their line.
    ASSERT_EQ(line.glyphs.size(), 2u);
    const auto& curl = line.styles[line.glyphs[0].style];
    ASSERT_TRUE(curl.underline);
    EXPECT_TRUE(curl.underline->wavy);
    EXPECT_EQ(curl.underline->color, to_gui(f.palette.resolve(NamedColor::Red, {})));
    EXPECT_TRUE(line.styles[line.glyphs[1].style].strikethrough);
}

// Rows are set again only when what they are set from changed; a kept row keeps its
// prepared text, which lets the window keep its pixels.
TEST(TerminalElement, RowCacheSetsOnlyChangedRows)
{
    RowFixture f;
    f.snapshot.rows = 3;
    f.snapshot.columns = 4;
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 4; ++column) {
            // The letters run from a to l, and a cell's index is row × 4 + column: cells[5] is row
            // 1, column 1, and cells[11] is row 2, column 3. The cases below rely on this.
            f.snapshot.cells.push_back(cell(column, char32_t(U'a' + row * 4 + column)));
            f.snapshot.cells.back().row = row;
        }
    const float line_height = 18;
    auto texts = [](const RowLayouts& rows) {
        // The address of the prepared text tells a kept row from one set again. The older rows are
        // still held while two frames are compared, so a new text cannot take an old one's
        // address.
        std::vector<const void*> result;
        for (const auto& row : *rows)
            result.push_back(row.text.layout.get());
        return result;
    };
    struct Case {
        const char* name;
        std::function<void(RowFixture&, float&)> change;
        std::vector<bool> set_again; // by row
    };
    const std::vector<Case> cases = {
        { "nothing changes", [](RowFixture&, float&) {}, { false, false, false } },
        { "a cell of the middle row changes", [](RowFixture& f, float&) { f.snapshot.cells[5].character = U'Z'; },
            { false, true, false } },
        { "a cell of the last row turns bold",
            [](RowFixture& f, float&) { f.snapshot.cells[11].flags = std::uint16_t(CellFlag::Bold); },
            { false, false, true } },
        { "the palette changes", [](RowFixture& f, float&) { f.palette.foreground.l += 0.1f; }, { true, true, true } },
        { "the program overrides a colour",
            [](RowFixture& f, float&) {
                f.snapshot.colors[0] = terminal::core::Rgb { 1, 2, 3 };
            },
            { true, true, true } },
        { "the font grows", [](RowFixture& f, float&) { f.font.size += 1; }, { true, true, true } },
        { "the rows grow taller", [](RowFixture&, float& height) { height += 1; }, { true, true, true } },
    };
    RowCache cache;
    float height = line_height;
    // Fills the empty cache, so that the first case already has kept rows to compare with.
    auto before = cache.rows(f.snapshot, f.palette, f.font, height);
    for (const auto& c : cases) {
        // Changes add up: each one is made to the same fixture and is not undone.
        c.change(f, height);
        const auto after = cache.rows(f.snapshot, f.palette, f.font, height);
        ASSERT_EQ(after->size(), 3u) << c.name;
        for (std::size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(texts(after)[row] != texts(before)[row], c.set_again[row]) << c.name << ", row " << row;
            // Kept or set again, each row is what setting it afresh gives.
            std::vector<const TerminalCellSnapshot*> table(4, nullptr);
            for (const auto& cell : f.snapshot.cells)
                if (cell.row == row)
                    table[cell.column] = &cell;
            // Set without the cache, then compared by content, since its prepared text has another
            // address even for a kept row.
            const auto fresh = layout_row(f.snapshot, table, row, f.palette, f.font);
            EXPECT_EQ(*(*after)[row].line, *fresh.line) << c.name << ", row " << row;
            EXPECT_EQ((*after)[row].backgrounds, fresh.backgrounds) << c.name << ", row " << row;
            EXPECT_EQ((*after)[row].row_index, row);
        }
        before = after;
    }
    // A screen with fewer rows drops the rest; one with more sets the new ones.
    f.snapshot.rows = 2;
    // Eight cells are two full rows of four, so nothing is left in row 2.
    f.snapshot.cells.resize(8);
    EXPECT_EQ(cache.rows(f.snapshot, f.palette, f.font, height)->size(), 2u);
    f.snapshot.rows = 3;
    // The new row 2 has one cell where the dropped one had four, so a glyph count of 1 shows that
    // the old layout did not come back.
    f.snapshot.cells.push_back(cell(0, U'q'));
    f.snapshot.cells.back().row = 2;
    const auto grown = cache.rows(f.snapshot, f.palette, f.font, height);
    ASSERT_EQ(grown->size(), 3u);
    EXPECT_EQ((*grown)[2].line->glyphs.size(), 1u);
}

TEST(TerminalElement, PositionsMapToCells)
{
    RowFixture f;
    f.snapshot.cells = { cell(0, U'a'), cell(1, U'\x4e2d', std::uint16_t(CellFlag::WideChar)) };
    // The two rows differ only in row_index, which is enough to place them one below the other.
    std::vector<RowLayout> rows { f.layout(), f.layout() };
    rows[1].row_index = 1;
    const float advance = rows[0].advance();
    ASSERT_GT(advance, 0.f);
    // Columns sit on the grid, whatever the glyphs before them.
    EXPECT_FLOAT_EQ(rows[0].x_for_column(5), 5 * advance);
    EXPECT_FLOAT_EQ(rows[0].x_for_column(20), 8 * advance);
    const float width = 8 * advance;
    // The grid spans x from 10 to 10 + width and y from 20 to 52: eight columns, and two rows of
    // 16.
    const gui::Bounds bounds = gui::bounds(10, 20, width, 32);
    EXPECT_EQ(viewport_point_for_position(bounds, rows, false, { 10, 20 }, 16), (TerminalPoint { 0, 0 }));
    // 3.9 cells from the left edge is still column 3: positions round down, not to the nearest
    // cell.
    EXPECT_EQ(
        viewport_point_for_position(bounds, rows, false, { 10 + 3.9f * advance, 21 }, 16), (TerminalPoint { 0, 3 }));
    // 17 below the top is past the first row of 16, so row 1; one pixel inside the right edge is
    // the last column, 7.
    EXPECT_EQ(
        viewport_point_for_position(bounds, rows, false, { 10 + width - 1, 20 + 17 }, 16), (TerminalPoint { 1, 7 }));
    // The right and bottom edges are outside without clamping, the last cell with it.
    EXPECT_FALSE(viewport_point_for_position(bounds, rows, false, { 10 + width, 21 }, 16));
    EXPECT_FALSE(viewport_point_for_position(bounds, rows, false, { 11, 52 }, 16));
    EXPECT_EQ(viewport_point_for_position(bounds, rows, true, { 10 + width + 50, 200 }, 16), (TerminalPoint { 1, 7 }));
    EXPECT_EQ(viewport_point_for_position(bounds, rows, true, { 0, 0 }, 16), (TerminalPoint { 0, 0 }));
    // With no rows there is no cell to clamp to, so even clamping gives none.
    EXPECT_FALSE(viewport_point_for_position(bounds, {}, true, { 11, 21 }, 16));
}

TEST(TerminalElement, GridKeepsItsMinimumSize)
{
    // 80 / 8 is 10 cells, below the minimum of 12.
    EXPECT_EQ(cells_that_fit(80, 8, 12), 12);
    EXPECT_EQ(cells_that_fit(-5, 8, 12), 12);
    EXPECT_EQ(cells_that_fit(800, 8, 12), 100);
    // 799.9 / 8 is just under 100, and a cell that fits only in part is not counted.
    EXPECT_EQ(cells_that_fit(799.9f, 8, 12), 99);
    EXPECT_EQ(cells_that_fit(30, 16, 4), 4);
    // The quotient, 125 million, does not fit the 16-bit result and is capped at its largest
    // value.
    EXPECT_EQ(cells_that_fit(1e9f, 8, 12), 65535);
}

} // namespace
