#pragma once

// Translation between document character offsets and display positions (row, column in
// characters) through a projection; a null projection is the identity view, one row per
// document line. Pure functions of their arguments.

#include "buffer/text_buffer.h"
#include "editor/projection.h"

#include <cstdint>
#include <optional>

namespace editor::projection {

struct DisplayPosition {
    uint64_t row = 0;
    uint64_t column = 0;

    bool operator==(const DisplayPosition&) const = default;
};

// Characters of a document line without its "\n" or "\r\n"; 0 past the last line.
uint64_t line_char_count(const buffer::TextBuffer& text, uint64_t line);

// The row showing `offset`'s line with the offset's column. A hidden line (in a gap or a
// hidden range) takes the row of the nearest shown line above it, else below it, keeping
// its own column; none when no line is shown. An empty text gives (0, 0).
std::optional<DisplayPosition> display_cursor_for_offset(
    const buffer::TextBuffer& text, const Projection* projection, uint64_t offset);

// The document offset at a display position. A row without a document line (removed,
// gap, marker, review rows) takes the nearest row that has one, the row below first;
// line 0 when none has. The column is clamped to the line's characters. Never fails.
uint64_t doc_offset_for_display_cursor(
    const buffer::TextBuffer& text, const Projection* projection, uint64_t row, uint64_t column);

// The document lines shown by rows [first, end): the unbroken stretch of consecutive
// lines around the middle of the rows, so that a fold ends it. Empty [0, 0) when no row
// shows a line.
LineSpan doc_range_for_display_viewport(const Projection* projection, uint64_t first, uint64_t end);

} // namespace editor::projection
