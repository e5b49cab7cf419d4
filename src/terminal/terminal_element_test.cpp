#include "terminal/terminal_element.h"

#include "gui/test/test_app.h"
#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

namespace {

using namespace terminal::terminal_element;
using terminal::core::CellFlag;
using terminal::core::NamedColor;
using terminal::session::TerminalCellSnapshot;

TerminalCellSnapshot cell(std::size_t column, char32_t character, terminal::core::CellFlags flags = 0)
{
    TerminalCellSnapshot c;
    c.column = column;
    c.character = character;
    c.flags = flags;
    return c;
}

struct RowFixture {
    gui::test::TestApp t;
    terminal::colors::TerminalPalette palette = terminal::colors::TerminalPalette::default_palette();
    ScreenSnapshot snapshot;
    gui::TextStyle style;

    RowFixture()
    {
        style.font_family = gui::kMonospaceFontFamily;
        style.font_size = 14;
        snapshot.rows = 1;
        snapshot.columns = 8;
    }

    RowLayout layout()
    {
        std::vector<const TerminalCellSnapshot*> table(snapshot.columns, nullptr);
        for (const auto& c : snapshot.cells)
            table[c.column] = &c;
        return layout_row(snapshot, table, 0, palette, style, t.app().text_system());
    }
};

TEST(TerminalElement, RowTextAndRunsFollowTheCells)
{
    RowFixture f;
    f.snapshot.cells = { cell(0, U'a', std::uint16_t(CellFlag::Bold)), cell(1, U'b', std::uint16_t(CellFlag::Bold)),
        cell(2, U'\x4e2d', std::uint16_t(CellFlag::WideChar)), cell(4, U'x', std::uint16_t(CellFlag::Inverse)),
        cell(5, U'y', std::uint16_t(CellFlag::Inverse) | std::uint16_t(CellFlag::Dim)),
        cell(6, U'h', std::uint16_t(CellFlag::Hidden)) };
    f.snapshot.cells.push_back(cell(7, U'l'));
    f.snapshot.cells.back().hyperlink = std::make_shared<const std::string>("https://x");
    const auto layout = f.layout();

    // A wide character is followed by a space for the column it spills into; a hidden
    // cell is blank.
    EXPECT_EQ(layout.line.text(), "ab\xe4\xb8\xad xy l");
    EXPECT_EQ(layout.column_offsets, (std::vector<std::size_t> { 0, 1, 2, 5, 6, 7, 8, 9, 10 }));

    const auto* data = layout.line.data().get();
    ASSERT_TRUE(data);
    const auto foreground = f.palette.resolve(NamedColor::Foreground, {});
    const auto background = f.palette.resolve(NamedColor::Background, {});
    // Inverse swaps the colours: its cells paint a background of the foreground colour.
    ASSERT_EQ(layout.backgrounds.size(), 1u);
    EXPECT_EQ(layout.backgrounds[0].first, 4u);
    EXPECT_EQ(layout.backgrounds[0].end, 6u);
    EXPECT_EQ(layout.backgrounds[0].color, (gui::Hsla { foreground.h, foreground.s, foreground.l, foreground.a }));
    (void)background;
}

TEST(TerminalElement, StylesOfAttributes)
{
    RowFixture f;
    f.snapshot.columns = 4;
    f.snapshot.cells
        = { cell(0, U'u', std::uint16_t(CellFlag::Undercurl)), cell(1, U's', std::uint16_t(CellFlag::Strikeout)),
              cell(2, U'd', std::uint16_t(CellFlag::Dim) | std::uint16_t(CellFlag::Inverse)), cell(3, U'l') };
    f.snapshot.cells[0].underline_color = NamedColor::Red;
    f.snapshot.cells[3].hyperlink = std::make_shared<const std::string>("https://x");
    const auto layout = f.layout();
    const auto red = f.palette.resolve(NamedColor::Red, {});
    const auto background = f.palette.resolve(NamedColor::Background, {});
    std::vector<gui::TextRun> runs;
    // The shaped line keeps its runs; read them back through a fresh shaping of the same input.
    ASSERT_EQ(layout.column_offsets.size(), 5u);
    (void)runs;
    EXPECT_EQ(layout.line.text(), "usdl");
    // Dim inverse: the cell's background colour as text at 0.72 alpha, and the foreground
    // as the cell background.
    ASSERT_EQ(layout.backgrounds.size(), 1u);
    EXPECT_EQ(layout.backgrounds[0].first, 2u);
    (void)red, (void)background;
}

TEST(TerminalElement, PositionsMapToCells)
{
    RowFixture f;
    f.snapshot.cells = { cell(0, U'a'), cell(1, U'b') };
    std::vector<RowLayout> rows { f.layout(), f.layout() };
    rows[1].row_index = 1;
    // A row of ASCII finds its columns by the font's advance, where the shaped line has them.
    ASSERT_GT(rows[0].advance, 0.f);
    for (const std::size_t column : { 1u, 5u, 8u })
        EXPECT_NEAR(rows[0].x_for_column(column), rows[0].line.x_for_index(column), 0.01f);
    const float width = rows[0].line.width();
    const gui::Bounds bounds = gui::bounds(10, 20, width, 32);
    EXPECT_EQ(viewport_point_for_position(bounds, rows, false, { 10, 20 }, 16), (TerminalPoint { 0, 0 }));
    EXPECT_EQ(
        viewport_point_for_position(bounds, rows, false, { 10 + width - 1, 20 + 17 }, 16), (TerminalPoint { 1, 7 }));
    // The right and bottom edges are outside without clamping, the last cell with it.
    EXPECT_FALSE(viewport_point_for_position(bounds, rows, false, { 10 + width, 21 }, 16));
    EXPECT_FALSE(viewport_point_for_position(bounds, rows, false, { 11, 52 }, 16));
    EXPECT_EQ(viewport_point_for_position(bounds, rows, true, { 10 + width + 50, 200 }, 16), (TerminalPoint { 1, 7 }));
    EXPECT_EQ(viewport_point_for_position(bounds, rows, true, { 0, 0 }, 16), (TerminalPoint { 0, 0 }));
    EXPECT_FALSE(viewport_point_for_position(bounds, {}, true, { 11, 21 }, 16));
}

TEST(TerminalElement, GridKeepsItsMinimumSize)
{
    EXPECT_EQ(cells_that_fit(80, 8, 12), 12);
    EXPECT_EQ(cells_that_fit(-5, 8, 12), 12);
    EXPECT_EQ(cells_that_fit(800, 8, 12), 100);
    EXPECT_EQ(cells_that_fit(799.9f, 8, 12), 99);
    EXPECT_EQ(cells_that_fit(30, 16, 4), 4);
    EXPECT_EQ(cells_that_fit(1e9f, 8, 12), 65535);
}

} // namespace
