/*
 * Checks the position mapping on a real projection, built by diffing two generated texts, and on
 * small hand-made ones for the edge cases. The first test pins the fixture's row layout; the row
 * numbers in the later tables are read off that layout, so a change to the fixture or to the
 * folding has to be carried through them. The remaining tests cover both directions, the round
 * trip and the viewport range.
 */
#include "editor/position_mapping.h"

#include "git/buffer_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace editor::projection;
using git::diff::compute_buffer_diff;
using git::diff::DiffKind;

namespace {

// Ends the last line with a newline too, so a text built from this has one more, empty line at its
// end.
std::string numbered(int count)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += fmt::format("line {}\n", i);
    return out;
}

// "line 1" … "line 40" against a working text with line 3 replaced, and line 30
// removed: rows "c0 c1 -2 +2 c3 c4 c5 gap(6..26) c26 c27 c28 -29 c29 c30 c31", trailing fold.
struct Mapped {
    std::string head = numbered(40);
    std::string work;
    buffer::TextBuffer text;
    Projection projection;

    Mapped()
    {
        work = head;
        work.replace(work.find("line 3\n"), 7, "LINE 3 longer\n");
        work.erase(work.find("line 30\n"), 8);
        text = buffer::TextBuffer::from_text(work);
        auto combined = compute_buffer_diff(DiffKind::Combined, head, work);
        projection = Projection::from_diffs(text.len_lines(), combined, combined, {}, {}, DiffViewMode::Inline);
    }
    // The column is not checked against the line's length; the cases have to pass one that fits.
    uint64_t offset(uint64_t line, uint64_t column) const { return text.line_to_char(line) + column; }
};

} // namespace

TEST(PositionMapping, RowLayoutOfTheFixture)
{
    Mapped m;
    std::vector<std::optional<uint64_t>> expected { 0, 1, std::nullopt, 2, 3, 4, 5, std::nullopt, 26, 27, 28,
        std::nullopt, 29, 30, 31 };
    EXPECT_EQ(m.projection.display_to_doc, expected);
    // The fold ends at 40: 39 lines are left after the removal, plus the empty one after the last
    // newline.
    EXPECT_EQ(m.projection.trailing_hidden, (LineSpan { 32, 40 }));
}

TEST(PositionMapping, OffsetsToDisplayPositions)
{
    Mapped m;
    struct Case {
        const char* name;
        uint64_t line, column;
        std::optional<DisplayPosition> expected;
    };
    const Case cases[] = {
        { "shown line", 2, 4, DisplayPosition { 3, 4 } },
        { "inside the gap: last shown line above", 10, 3, DisplayPosition { 6, 3 } },
        { "in the trailing fold", 35, 2, DisplayPosition { 14, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_cursor_for_offset(m.text, &m.projection, m.offset(c.line, c.column)), c.expected) << c.name;

    // Without a projection rows are lines; an empty text is (0, 0).
    EXPECT_EQ(display_cursor_for_offset(m.text, nullptr, m.offset(10, 3)), (DisplayPosition { 10, 3 }));
    // The empty text is handled before the projection and the offset are looked at, so the
    // mismatched projection and offset 5 do no harm.
    EXPECT_EQ(display_cursor_for_offset(buffer::TextBuffer::from_text(""), &m.projection, 5), DisplayPosition {});

    // A hidden line at the top, before any shown line, takes the first row below.
    Projection top_hidden = Projection::from_lines(10, { DocumentLine { .doc_line = 8 } }, {}, LineSpan { 0, 8 }, {});
    auto ten = buffer::TextBuffer::from_text("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    EXPECT_EQ(display_cursor_for_offset(ten, &top_hidden, ten.line_to_char(2)), (DisplayPosition { 0, 0 }));
    Projection nothing_shown = Projection::from_lines(10, {}, {}, LineSpan { 0, 10 }, LineSpan { 0, 10 });
    EXPECT_EQ(display_cursor_for_offset(ten, &nothing_shown, 4), std::nullopt);
}

TEST(PositionMapping, DisplayPositionsToOffsets)
{
    Mapped m;
    struct Case {
        const char* name;
        uint64_t row, column;
        uint64_t line, line_column;
    };
    const Case cases[] = {
        { "document row", 3, 2, 2, 2 },
        { "column clamped to the line", 0, 99, 0, 6 },
        { "removed row goes to the row below", 2, 99, 2, 13 },
        { "gap row goes to the row below", 7, 1, 26, 1 },
        { "past the last row: the last shown line", 500, 1, 31, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            doc_offset_for_display_cursor(m.text, &m.projection, c.row, c.column), m.offset(c.line, c.line_column))
            << c.name;

    // A removed row at the very end maps to the nearest row above.
    auto two = buffer::TextBuffer::from_text("a\nbb");
    Projection removed_last = Projection::from_lines(2,
        { DocumentLine { .doc_line = 0 }, DocumentLine { .doc_line = 1 }, RemovedLine { .doc_line = 2, .text = "x" } },
        {}, {}, {});
    // Row 2 has nothing below, so row 1 is taken, and column 5 is cut to the 2 characters of "bb".
    EXPECT_EQ(doc_offset_for_display_cursor(two, &removed_last, 2, 5), two.line_to_char(1) + 2);
    EXPECT_EQ(doc_offset_for_display_cursor(buffer::TextBuffer::from_text(""), &removed_last, 2, 5), 0u);
}

TEST(PositionMapping, ShownOffsetsRoundTrip)
{
    Mapped m;
    for (uint64_t line : m.projection.visible_doc_lines) {
        for (uint64_t column = 0; column <= 3; ++column) {
            // The column is limited to the line's length, since an offset beyond it would belong
            // to the next line and not come back the same.
            uint64_t offset = m.offset(line, std::min<uint64_t>(column, line_char_count(m.text, line)));
            auto position = display_cursor_for_offset(m.text, &m.projection, offset);
            ASSERT_TRUE(position) << line;
            EXPECT_EQ(doc_offset_for_display_cursor(m.text, &m.projection, position->row, position->column), offset)
                << line << ":" << column;
        }
    }
}

TEST(PositionMapping, ViewportRangeStopsAtFolds)
{
    Mapped m;
    struct Case {
        const char* name;
        uint64_t first, end;
        LineSpan expected;
    };
    const Case cases[] = {
        { "rows above the gap", 0, 7, { 0, 6 } },
        { "middle above the gap: lines below it are left out", 0, 12, { 0, 6 } },
        { "middle below the gap", 5, 15, { 26, 32 } },
        { "empty request", 4, 4, { 0, 0 } },
        { "only rows without lines", 7, 8, { 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc_range_for_display_viewport(&m.projection, c.first, c.end), c.expected) << c.name;
    EXPECT_EQ(doc_range_for_display_viewport(nullptr, 3, 9), (LineSpan { 3, 9 }));
}
