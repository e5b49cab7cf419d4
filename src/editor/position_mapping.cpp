/*
 * Converts between document offsets and display rows by way of the projection's line tables. Going
 * to the display, an offset is split into line and column, and the line is looked up or replaced
 * by a shown neighbour. Going back, a row is resolved to a line and the column is walked along its
 * characters. Offsets and columns count characters, while the text arrives as UTF-8 chunks, so the
 * helpers at the top step over bytes that do not start a character.
 */
#include "editor/position_mapping.h"

#include "editor/extra_line_breaks.h"

#include <algorithm>

namespace editor::projection {

namespace {

// UTF-8 bytes of the form 10xxxxxx continue a character; counting the other bytes counts
// characters.
bool is_continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Byte offset of character `chars` in `chunk`.
size_t byte_of_char(std::string_view chunk, uint64_t chars)
{
    // In "aéb" character 2 is at byte 3, because é takes two bytes. A chunk with too few
    // characters gives its size.
    size_t i = 0;
    for (; i < chunk.size(); ++i) {
        if (is_continuation(chunk[i]))
            continue;
        if (chars == 0)
            return i;
        --chars;
    }
    return i;
}

// Characters from `from` to the end of its line without a "\n" or "\r\n" break (other
// breaks count as characters), at most `limit`. Reads the text in place, so a short
// line or a small limit costs one lookup of `from`.
uint64_t chars_before_break(const buffer::TextBuffer& text, uint64_t from, uint64_t limit)
{
    uint64_t count = 0;
    // The loop tests the limit after counting a character, so a limit of 0 would never be met
    // there.
    if (limit == 0)
        return 0;
    text.rope().for_each_chunk(
        [&](std::string_view chunk, uint64_t first_char) {
            // Skips ahead in the chunk that holds `from`; later chunks are read from their first
            // byte.
            size_t i = from > first_char ? byte_of_char(chunk, from - first_char) : 0;
            for (; i < chunk.size(); ++i) {
                char c = chunk[i];
                if (is_continuation(c))
                    continue;
                if (c == '\n' || (c == '\r' && i + 1 < chunk.size() && chunk[i + 1] == '\n'))
                    return false;
                // The character is counted before the break test, which is how an extra break ends
                // the line and still counts as part of it.
                if (++count == limit || extra_break_at(chunk, i))
                    return false;
            }
            return true;
        },
        from);
    return count;
}

} // namespace

uint64_t line_char_count(const buffer::TextBuffer& text, uint64_t line)
{
    auto range = text.line_range(line);
    if (!range)
        return 0;
    auto [start, end] = *range;
    // Only the last two characters can be the "\r\n" or "\n" that does not count.
    uint64_t tail = end - std::min<uint64_t>(end - start, 2);
    return (tail - start) + chars_before_break(text, tail, end - tail);
}

std::optional<DisplayPosition> display_cursor_for_offset(
    const buffer::TextBuffer& text, const Projection* projection, uint64_t offset)
{
    if (text.is_empty())
        return DisplayPosition {};
    offset = std::min(offset, text.len());
    uint64_t line = text.char_to_line(offset);
    uint64_t line_start = text.line_to_char(line);
    uint64_t column = offset > line_start ? offset - line_start : 0;
    if (!projection)
        return DisplayPosition { line, column };

    auto row_of = [&](uint64_t doc_line) -> std::optional<uint64_t> {
        if (doc_line < projection->doc_to_display.size())
            return projection->doc_to_display[doc_line];
        return std::nullopt;
    };
    if (auto row = row_of(line))
        return DisplayPosition { *row, column };

    // The binary searches rely on `visible_doc_lines` being sorted, as `Projection::from_lines`
    // leaves it. The entry before the lower bound is the nearest shown line above.
    const auto& visible = projection->visible_doc_lines;
    auto above_end = std::lower_bound(visible.begin(), visible.end(), line);
    if (above_end != visible.begin()) {
        if (auto row = row_of(*(above_end - 1)))
            return DisplayPosition { *row, column };
    }
    auto below = std::upper_bound(visible.begin(), visible.end(), line);
    if (below != visible.end()) {
        if (auto row = row_of(*below))
            return DisplayPosition { *row, column };
    }
    return std::nullopt;
}

namespace {

std::optional<uint64_t> nearest_doc_line(const Projection& projection, uint64_t row)
{
    const auto& map = projection.display_to_doc;
    uint64_t size = map.size();
    if (size == 0)
        return std::nullopt;
    if (row < size && map[row])
        return map[row];
    // A row far past the end would make the two-way search below count up through all the missing
    // rows first.
    if (row >= size) {
        // Only rows above can be tried; the nearest is the last row.
        for (uint64_t r = size; r-- > 0;)
            if (map[r])
                return map[r];
        return std::nullopt;
    }
    // Widens one row at a time, below before above, and stops once both directions have run out.
    for (uint64_t distance = 1; row + distance < size || distance <= row; ++distance) {
        if (row + distance < size && map[row + distance])
            return map[row + distance];
        if (distance <= row && map[row - distance])
            return map[row - distance];
    }
    return std::nullopt;
}

} // namespace

uint64_t doc_offset_for_display_cursor(
    const buffer::TextBuffer& text, const Projection* projection, uint64_t row, uint64_t column)
{
    if (text.is_empty())
        return 0;
    uint64_t line = projection ? nearest_doc_line(*projection, row).value_or(0) : row;
    line = std::min(line, text.len_lines() - 1);
    uint64_t start = text.line_to_char(line);
    // The column serves as the limit, so a column past the end stops at the line's break.
    return start + chars_before_break(text, start, column);
}

LineSpan doc_range_for_display_viewport(const Projection* projection, uint64_t first, uint64_t end)
{
    if (!projection)
        return { first, end };
    if (first >= end)
        return { 0, 0 };
    struct Shown {
        uint64_t row;
        uint64_t line;
    };
    std::vector<Shown> shown;
    uint64_t last = std::min<uint64_t>(end, projection->display_to_doc.size());
    for (uint64_t row = first; row < last; ++row)
        if (auto line = projection->display_to_doc[row])
            shown.push_back({ row, *line });
    if (shown.empty())
        return { 0, 0 };

    // The middle of the requested rows, even if some do not exist: rows 0 to 12 give row 5. On a
    // tie the upper row wins, as the comparison is strict.
    uint64_t mid = first + (end - first - 1) / 2;
    size_t center = 0;
    auto distance = [mid](uint64_t row) { return row > mid ? row - mid : mid - row; };
    for (size_t i = 1; i < shown.size(); ++i)
        if (distance(shown[i].row) < distance(shown[center].row))
            center = i;

    // Rows that repeat a line or step by one extend the stretch. Rows without a line were never
    // collected, so a removed row does not break it, while a gap does through the jump in line
    // numbers.
    size_t low = center;
    while (low > 0 && (shown[low - 1].line == shown[low].line || shown[low - 1].line + 1 == shown[low].line))
        --low;
    size_t high = center;
    while (high + 1 < shown.size()
        && (shown[high + 1].line == shown[high].line || shown[high + 1].line == shown[high].line + 1))
        ++high;
    return { shown[low].line, shown[high].line + 1 };
}

} // namespace editor::projection
