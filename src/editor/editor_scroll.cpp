// The editor's view state: scrolling, keeping the caret in view, the wheel, and what the
// projection state asks of the view.

#include "editor/editor.h"
#include "editor/position_mapping.h"
#include "editor/text_offsets.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Vertical and horizontal position use different units here: scroll_top_ counts display rows and
// may be fractional, while the sideways offset is in pixels and runs from zero down to minus the
// largest scroll. The sideways value lives in both scroll_handle_ and horizontal_scroll_, so code
// that moves the view writes the two together. Caret-driven scrolling reads the selection through
// caret_display_position, so the selection has to be set before the view is asked to follow it.
// Row limits come from display_row_count, which makes a scroll position meaningful only for the
// rows shown at that moment.
constexpr uint64_t kViewportHighlightMargin = 100;
constexpr auto kWheelGesture = std::chrono::milliseconds(150);
constexpr std::string_view kNoNewlineText = "\\ No newline at end of file";

} // namespace

void Editor::set_scroll_top(float rows)
{
    scroll_top_ = clamp_scroll_top(rows, display_row_count(), metrics_.line_height, metrics_.viewport_height);
}

RowRange Editor::visible_rows() const
{
    return editor::visible_rows(display_row_count(), metrics_.line_height, metrics_.viewport_height, scroll_top_);
}

void Editor::set_selection(Selection selection, gui::Context<Editor>& cx)
{
    uint64_t len = text().len();
    // Both ends are clamped before they are compared, so the reversed flag describes what is
    // stored. A selection from 8 to 3 becomes 3 to 8 with the flag set, and 50 to 40 in a text of
    // 30 becomes an unreversed caret at 30.
    selection.start = std::min(selection.start, len);
    selection.end = std::min(selection.end, len);
    selection_reversed_ = selection.end < selection.start;
    if (selection_reversed_)
        std::swap(selection.start, selection.end);
    selection_ = selection;
    // caret_display_position prefers the display selection, so a leftover one would hide the
    // selection just stored.
    display_selection_.reset();
    cx.notify();
}

void Editor::reset_selection(gui::Context<Editor>& cx)
{
    selection_ = {};
    selection_reversed_ = false;
    display_selection_.reset();
    cx.notify();
}

void Editor::reset_after_replace()
{
    // Entries are looked up by line and row number, and after a replacement the same numbers can
    // stand for other text.
    line_cache_.clear();
    row_cache_.clear();
    projection_->clear_gap_expansions();
    hovered_group_id_.reset();
    hovered_conflict_line_.reset();
    last_mouse_position_.reset();
    scroll_top_ = 0;
    metrics_.content_width = 800;
    horizontal_scroll_ = 0;
    scroll_handle_.set_offset({ 0, 0 });
    seen_highlight_revision_ = 0;
}

void Editor::invalidate_line_cache_from(uint64_t line)
{
    // Lines before the given one keep their shaped text; the line itself is dropped along with
    // those after it.
    std::erase_if(line_cache_, [line](const auto& entry) { return entry.first >= line; });
}

std::optional<DisplayCursor> Editor::caret_display_position() const
{
    // Sources are tried from most to least specific: the display selection, the projection's own
    // mapping, then the buffer position. An empty result means the caret's line has no display
    // row.
    if (display_selection_)
        return display_selection_->head;
    // The stored range is always ordered, so the flag tells which end is the moving one.
    uint64_t head = selection_reversed_ ? selection_.start : selection_.end;
    if (auto position = projection_->display_cursor_for_offset(head))
        return DisplayCursor { position->row, position->column };
    const auto& buffer = text();
    head = std::min(head, buffer.len());
    uint64_t line = buffer.char_to_line(head);
    uint64_t column = head - buffer.line_to_char(line);
    const auto& projection = projection_->projection();
    // Without a projection, document lines and display rows have the same numbers.
    if (!projection)
        return DisplayCursor { line, column };
    if (line < projection->doc_to_display.size() && projection->doc_to_display[line])
        return DisplayCursor { *projection->doc_to_display[line], column };
    return std::nullopt;
}

void Editor::ensure_cursor_visible_with_policy(CaretPolicy policy)
{
    auto caret = caret_display_position();
    if (!caret)
        return;
    uint64_t rows = display_row_count();
    scroll_top_
        = scroll_top_for_caret(policy, caret->row, rows, metrics_.line_height, metrics_.viewport_height, scroll_top_);

    // Caret x from the laid-out row when there is one, else from the character width.
    auto row = display_line(caret->row);
    // A column counts characters but x_for_index takes a byte index, so the row's text is needed
    // to convert one to the other. Rows showing a document line are cached by line number, the
    // rest by display row.
    std::string row_text;
    const gui::ShapedLine* shaped = nullptr;
    if (row) {
        if (auto line = projection::shown_doc_line(*row)) {
            row_text = text().line_content(*line).value_or(std::string());
            if (auto found = line_cache_.find(*line); found != line_cache_.end())
                shaped = &found->second;
        } else {
            if (const auto* removed = std::get_if<projection::RemovedLine>(&*row))
                row_text = removed->text.str();
            else
                row_text = kNoNewlineText;
            if (auto found = row_cache_.find(caret->row); found != row_cache_.end())
                shaped = &found->second;
        }
    }
    // A row that isn't found leaves the text empty, which brings the column and x down to 0.
    uint64_t column = std::min(caret->column, char_count(row_text));
    float char_width = metrics_.char_width > 0 ? metrics_.char_width : 7.8f;
    float x = shaped ? shaped->x_for_index(byte_of_column(row_text, column)) : static_cast<float>(column) * char_width;

    float offset = scroll_handle_.offset().x;
    float width = scroll_handle_.bounds().size.width;
    if (width <= 0)
        width = metrics_.viewport_width;
    float margin = kGutterWidth + 200;
    float largest = max_horizontal_scroll(metrics_.content_width, width);
    // The offset is zero or negative, so its negation is the content x at the pane's left edge.
    // With offset -300 and width 800, Outside reacts below 300 or above 1100, while other policies
    // move both limits inward by the margin.
    float left_edge = policy == CaretPolicy::Outside ? -offset : margin - offset;
    float right_edge = policy == CaretPolicy::Outside ? width - offset : width - offset - margin;
    // In a pane narrower than two margins the limits cross, and this side wins because it is
    // tested first. A caret closer to the line start than the margin scrolls fully back to 0.
    if (x < left_edge) {
        horizontal_scroll_ = -std::min(std::max(x - margin, 0.0f), largest);
        scroll_handle_.set_offset({ horizontal_scroll_, 0 });
    } else if (x > right_edge) {
        horizontal_scroll_ = std::min(-std::min(x - width + margin, largest), 0.0f);
        scroll_handle_.set_offset({ horizontal_scroll_, 0 });
    }
    scroll_top_ = clamp_scroll_top(scroll_top_, rows, metrics_.line_height, metrics_.viewport_height);
}

void Editor::handle_scroll_wheel(const gui::ScrollWheelEvent& event, gui::Context<Editor>& cx)
{
    auto now = app_->dispatcher().clock().now();
    // The pause is measured from the previous event, so steady scrolling stays one gesture however
    // long it lasts.
    if (!last_wheel_time_ || now - *last_wheel_time_ > kWheelGesture) {
        wheel_axis_ = WheelAxis::None;
        horizontal_scroll_ = scroll_handle_.offset().x;
    }
    last_wheel_time_ = now;
    WheelDeltas deltas = wheel_deltas(event.delta, metrics_.line_height);
    WheelAxis axis = next_wheel_axis(wheel_axis_, deltas.dx, deltas.dy);
    if (axis == WheelAxis::Horizontal && wheel_axis_ != WheelAxis::Horizontal)
        horizontal_scroll_ = scroll_handle_.offset().x;
    wheel_axis_ = axis;

    float width = scroll_handle_.bounds().size.width;
    if (width <= 0)
        width = metrics_.viewport_width;
    float largest = max_horizontal_scroll(metrics_.content_width, width);
    if (axis == WheelAxis::Horizontal) {
        // With a largest scroll of 200, an offset of -190 and a delta of -30 stops at -200.
        horizontal_scroll_ = std::clamp(scroll_handle_.offset().x + deltas.dx, -largest, 0.0f);
        scroll_handle_.set_offset({ horizontal_scroll_, 0 });
        cx.notify();
        return;
    }
    uint64_t rows = display_row_count();
    scroll_top_ = clamp_scroll_top(scroll_top_ + deltas.rows, rows, metrics_.line_height, metrics_.viewport_height);
    // A vertical gesture puts the handle back at the remembered sideways offset, so any drift in
    // it is undone.
    float target = std::clamp(horizontal_scroll_, -largest, 0.0f);
    if (scroll_handle_.offset().x != target)
        scroll_handle_.set_offset({ target, 0 });
    horizontal_scroll_ = target;
    RowRange visible = visible_rows();
    auto lines = projection_->doc_range_for_display_viewport(visible.first, visible.end);
    document_->schedule_viewport_highlights(lines.first, lines.second, std::nullopt, kViewportHighlightMargin);
    cx.notify();
}

projection::ViewMetrics Editor::view_metrics() const
{
    return { metrics_.line_height, metrics_.review_text_line_height, 0, metrics_.viewport_height };
}

std::optional<uint64_t> Editor::take_pending_conflict_reveal()
{
    // Reading the request also clears it, so each one is handed out once.
    return std::exchange(pending_conflict_reveal_, std::nullopt);
}

void Editor::reveal_conflict_start_line(uint64_t line)
{
    const auto& projection = projection_->projection();
    uint64_t target = line;
    // A line without a display row falls back to its own number as the target row.
    if (projection && line < projection->doc_to_display.size() && projection->doc_to_display[line])
        target = *projection->doc_to_display[line];
    uint64_t offset = std::min(text().line_to_char(std::min(line, text().len_lines())), text().len());
    selection_ = { offset, offset };
    selection_reversed_ = false;
    if (!mouse_selecting_)
        display_selection_.reset();
    cursor_blink_.update(*app_, [](CursorBlink& blink, gui::Context<CursorBlink>& cx) { blink.pause_blinking(cx); });
    hovered_conflict_line_.reset();
    last_mouse_position_.reset();
    uint64_t rows = display_row_count();
    if (rows == 0) {
        scroll_top_ = 0;
    } else {
        float height = effective_row_height(metrics_.line_height);
        float visible = std::max(metrics_.viewport_height / height, 1.0f);
        // The target row is centred, with up to three blank rows allowed past the end. For 100
        // rows, 20 of them visible, the limit is 83: row 50 gives 40.5, and row 99 would give 89.5
        // but stops at 83.
        float highest = std::max(0.0f, static_cast<float>(rows) - visible + std::clamp(visible - 1, 0.0f, 3.0f));
        scroll_top_
            = std::min(highest, std::max(0.0f, static_cast<float>(target) - std::max(0.0f, (visible - 1) * 0.5f)));
    }
    // This must follow the selection change, since it scrolls to the stored caret; it also handles
    // the sideways offset and the final row clamp.
    ensure_cursor_visible_with_policy(CaretPolicy::Margin);
    notify();
}

} // namespace editor
