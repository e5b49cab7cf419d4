#include "editor/position_mapping.h"

#include <algorithm>

namespace editor::projection {

uint64_t line_char_count(const buffer::TextBuffer& text, uint64_t line)
{
    auto range = text.line_range(line);
    if (!range)
        return 0;
    auto [start, end] = *range;
    uint64_t count = end - start;
    if (count == 0)
        return 0;
    std::string tail = text.slice_to_string(std::max(start, end - 2), end);
    if (tail.ends_with("\r\n"))
        return count - 2;
    if (tail.ends_with('\n'))
        return count - 1;
    return count;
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
    if (row >= size) {
        // Only rows above can be tried; the nearest is the last row.
        for (uint64_t r = size; r-- > 0;)
            if (map[r])
                return map[r];
        return std::nullopt;
    }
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
    return text.line_to_char(line) + std::min(column, line_char_count(text, line));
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

    uint64_t mid = first + (end - first - 1) / 2;
    size_t center = 0;
    auto distance = [mid](uint64_t row) { return row > mid ? row - mid : mid - row; };
    for (size_t i = 1; i < shown.size(); ++i)
        if (distance(shown[i].row) < distance(shown[center].row))
            center = i;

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
