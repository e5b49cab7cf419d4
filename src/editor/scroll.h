#pragma once

// The editor's scroll model. The vertical position is a number of display rows (the top
// edge, fractional while scrolling); the view may scroll up to three rows past the last
// row, fewer when fewer rows fit. Every reader of the view — the text element, the
// gutter, the wheel handling and the edits that ask for highlighting — takes its visible
// rows from `visible_rows`, so all of them agree on one range. Pure functions.

#include "gui/input_events.h"

#include <cstdint>

namespace editor {

inline constexpr float kDefaultRowHeight = 20.0f;

// Display rows [first, end).
struct RowRange {
    uint64_t first = 0;
    uint64_t end = 0;
    bool empty() const { return first >= end; }
    bool contains(uint64_t row) const { return row >= first && row < end; }
    bool operator==(const RowRange&) const = default;
};

// `line_height` when it is a positive number, else the default row height.
float effective_row_height(float line_height);

// The largest top row: rows − visible + overscroll, at least 0; overscroll is
// min(visible − 1, 3), at least 0; visible is viewport / row height, at least 1.
float max_scroll_top(uint64_t rows, float line_height, float viewport_height);

// `scroll_top` within [0, max_scroll_top]; 0 without rows.
float clamp_scroll_top(float scroll_top, uint64_t rows, float line_height, float viewport_height);

// The rows drawn at `scroll_top` (clamped first): from its floor, as many as the
// viewport holds rounded up, one more while the top row is cut, never past the last.
RowRange visible_rows(uint64_t rows, float line_height, float viewport_height, float scroll_top);

// Keeping the caret row visible: `Outside` scrolls only when the row leaves the view;
// `Margin` keeps up to three rows of room around it.
enum class CaretPolicy : uint8_t { Outside = 0, Margin = 1 };

// The top that shows `caret_row` (the current one when it already does), clamped.
float scroll_top_for_caret(
    CaretPolicy policy, uint64_t caret_row, uint64_t rows, float line_height, float viewport_height, float scroll_top);

// What one wheel event asks for: pixels on both axes (to pick an axis) and rows.
struct WheelDeltas {
    float dx = 0;
    float dy = 0;
    float rows = 0;
};
// A line step is three rows; twenty pixels are one row whatever the row height.
WheelDeltas wheel_deltas(const gui::ScrollDelta& delta, float line_height);

enum class WheelAxis : uint8_t { None, Vertical, Horizontal };

// The axis of a gesture: a new one goes vertical unless the horizontal movement is more
// than 1.1 times the vertical one; a locked axis changes only when the other one moves
// more than 1.4 times as far.
WheelAxis next_wheel_axis(WheelAxis current, float dx, float dy);

// The most negative horizontal offset: the content (plus 200 px of room) beyond the
// container's width.
float max_horizontal_scroll(float content_width, float container_width);

} // namespace editor
