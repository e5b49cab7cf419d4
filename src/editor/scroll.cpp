/*
 * Turns row counts, pixel sizes and wheel input into scroll positions. Vertical positions are
 * measured in rows, and pixel heights are first divided by `effective_row_height`, which keeps the
 * divisor positive. `max_scroll_top` sets the limit, `clamp_scroll_top` applies it, and both
 * `visible_rows` and `scroll_top_for_caret` clamp the incoming position before using it. Nothing
 * is stored between calls, so the caller keeps the position and the wheel axis.
 */
#include "editor/scroll.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

float visible_row_count(float line_height, float viewport_height)
{
    return std::max(viewport_height / effective_row_height(line_height), 1.0f);
}

float overscroll(float visible)
{
    // With 2.5 rows visible the overscroll is 1.5, which leaves the last row at the top edge at
    // full scroll.
    return std::clamp(visible - 1.0f, 0.0f, 3.0f);
}

} // namespace

float effective_row_height(float line_height)
{
    return line_height > 0 && std::isfinite(line_height) ? line_height : kDefaultRowHeight;
}

float max_scroll_top(uint64_t rows, float line_height, float viewport_height)
{
    float visible = visible_row_count(line_height, viewport_height);
    return std::max(static_cast<float>(rows) - visible + overscroll(visible), 0.0f);
}

float clamp_scroll_top(float scroll_top, uint64_t rows, float line_height, float viewport_height)
{
    // NaN has to be caught here, because `std::clamp` would pass it through.
    if (rows == 0 || !std::isfinite(scroll_top))
        return 0;
    return std::clamp(scroll_top, 0.0f, max_scroll_top(rows, line_height, viewport_height));
}

RowRange visible_rows(uint64_t rows, float line_height, float viewport_height, float scroll_top)
{
    if (rows == 0)
        return {};
    float top = clamp_scroll_top(scroll_top, rows, line_height, viewport_height);
    float height = effective_row_height(line_height);
    auto shown = static_cast<uint64_t>(std::max(std::ceil(std::max(viewport_height, 0.0f) / height), 1.0f));
    auto first = std::min(static_cast<uint64_t>(std::floor(top)), rows - 1);
    // The tolerance keeps a tiny rounding remainder from counting as a cut row.
    if (top - std::floor(top) > 0.001f)
        ++shown;
    return { first, std::min(rows, first + shown) };
}

float scroll_top_for_caret(
    CaretPolicy policy, uint64_t caret_row, uint64_t rows, float line_height, float viewport_height, float scroll_top)
{
    float top = clamp_scroll_top(scroll_top, rows, line_height, viewport_height);
    float visible = visible_row_count(line_height, viewport_height);
    float margin = overscroll(visible);
    auto row = static_cast<float>(caret_row);
    float room = policy == CaretPolicy::Margin ? margin : 0.0f;
    if (row < top + room)
        top = row - margin;
    else if (top + visible - room < row + 1)
        top = row + 1 + margin - visible;
    top = std::max(top, 0.0f);
    return clamp_scroll_top(top, rows, line_height, viewport_height);
}

WheelDeltas wheel_deltas(const gui::ScrollDelta& delta, float line_height)
{
    // Scrolling down has a negative y, so the sign is flipped to make positive `rows` move down.
    if (delta.unit == gui::ScrollDelta::Unit::Lines) {
        float height = effective_row_height(line_height);
        return { delta.delta.x * height, -delta.delta.y * height, delta.delta.y * -3.0f };
    }
    return { delta.delta.x, -delta.delta.y, delta.delta.y / -20.0f };
}

WheelAxis next_wheel_axis(WheelAxis current, float dx, float dy)
{
    float x = std::abs(dx), y = std::abs(dy);
    switch (current) {
    case WheelAxis::None:
        return y * 1.1f >= x ? WheelAxis::Vertical : WheelAxis::Horizontal;
    case WheelAxis::Vertical:
        return y * 1.4f < x ? WheelAxis::Horizontal : WheelAxis::Vertical;
    case WheelAxis::Horizontal:
        return x * 1.4f < y ? WheelAxis::Vertical : WheelAxis::Horizontal;
    }
    return current;
}

float max_horizontal_scroll(float content_width, float container_width)
{
    return std::max(content_width + 200.0f - container_width, 0.0f);
}

} // namespace editor
