// Mouse selection: clicks place the caret or select words, lines or everything, Shift
// extends, dragging selects; pointer movement tracks the change group and conflict under
// the pointer.

#include "editor/boundaries.h"
#include "editor/editor.h"
#include "editor/editor_element.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// A missing row counts as selectable.
bool not_selectable(const std::optional<DisplayLine>& row)
{
    return row
        && (std::holds_alternative<projection::Gap>(*row)
            || std::holds_alternative<projection::ReviewCommentRow>(*row));
}

} // namespace

// Two selections are kept side by side: `selection_` in document offsets and `display_selection_`
// in rows and columns. Removed rows have no document text, so a selection inside one can be
// expressed in display positions alone.
void Editor::mouse_left_down(const gui::MouseDownEvent& event, const PositionMap& map, gui::Context<Editor>& cx)
{
    if (!map.bounds.contains(event.position))
        return;
    goal_column_.reset();
    mouse_selecting_ = true;
    pause_blinking();
    auto row = map.row_at(event.position.y);
    if (row && map.projection && *row < map.projection->lines.size() && not_selectable(map.projection->lines[*row])) {
        // Clearing the flag again makes the drag events that follow this press do nothing.
        mouse_selecting_ = false;
        return;
    }
    auto p = map.display_cursor_for_position(event.position);
    if (!p)
        return;
    last_mouse_position_ = event.position;
    DisplayCursor anchor = *p;
    // Shift keeps the end that does not move: the display anchor if there is one, else the
    // document selection's fixed end, which is `end` when reversed and `start` otherwise. If that
    // offset has no row, the clicked point stays the anchor.
    if (event.modifiers.shift) {
        if (display_selection_)
            anchor = display_selection_->anchor;
        else if (auto position
            = projection_->display_cursor_for_offset(selection_reversed_ ? selection_.end : selection_.start))
            anchor = { position->row, position->column };
    }
    display_selection_ = DisplaySelection { anchor, *p };
    uint64_t len = text().len();
    uint64_t offset = map.point_for_position(text(), event.position)
                          .value_or(projection_->doc_offset_for_display_cursor(p->row, p->column));
    offset = std::min(offset, len);
    // Moves the loose end and keeps start <= end by swapping. With 5..10 not reversed, a Shift
    // click at 2 sets the end to 2, then swaps to 2..5 and marks it reversed, so 5 stays fixed.
    if (event.modifiers.shift) {
        if (selection_reversed_)
            selection_.start = offset;
        else
            selection_.end = offset;
        if (selection_.end < selection_.start) {
            std::swap(selection_.start, selection_.end);
            selection_reversed_ = !selection_reversed_;
        }
        cx.notify();
        return;
    }
    bool removed = is_removed_row(p->row);
    switch (event.click_count) {
    // The display selection set above stays, collapsed on the clicked point, and serves as the
    // anchor of a drag.
    case 1:
        selection_ = { offset, offset };
        selection_reversed_ = false;
        pause_blinking();
        break;
    case 2:
        // The word is looked up in the row's own text by column, because the document offset found
        // above belongs to a neighbouring line.
        if (removed) {
            auto row_text = projection_->removed_line_text(p->row);
            if (!row_text)
                return;
            auto [start, end] = boundaries::word_range_in_text(*row_text, p->column);
            set_display_selection_with_anchor(p->row, start, p->row, end);
            return;
        } else {
            auto [start, end] = boundaries::word_range_at_offset(text(), offset);
            selection_ = { start, end };
            selection_reversed_ = false;
            // Dropping the display selection leaves the document range as the one in force.
            display_selection_.reset();
        }
        break;
    case 3:
        if (removed) {
            set_display_selection_with_anchor(p->row, 0, p->row, projection_->display_line_len(p->row));
            return;
        } else {
            auto [start, end] = boundaries::line_range_at_offset(text(), offset);
            selection_ = { start, end };
            selection_reversed_ = false;
            display_selection_.reset();
        }
        break;
    // Four clicks or more select everything, through the display rows if that succeeds, else as
    // the whole document range.
    default:
        if (!select_all_display_lines()) {
            selection_ = { 0, len };
            selection_reversed_ = false;
            display_selection_.reset();
        }
        break;
    }
    cx.notify();
}

void Editor::mouse_dragged(const gui::MouseMoveEvent& event, const PositionMap& map, gui::Context<Editor>& cx)
{
    // The flag is set by a press inside the text area, so a drag begun elsewhere selects nothing.
    if (!mouse_selecting_)
        return;
    last_mouse_position_ = event.position;
    gui::Point point = event.position;
    // Points beyond the text area map onto its nearest row and column.
    point.x = std::clamp(point.x, map.bounds.left(), map.bounds.right() - 0.5f);
    point.y = std::clamp(point.y, map.bounds.top(), map.bounds.bottom() - 0.5f);
    auto p = map.display_cursor_for_position(point);
    if (p) {
        // A double or triple click on document text has cleared the display selection, so a drag
        // after it starts a new one at the current point.
        if (!display_selection_)
            display_selection_ = DisplaySelection { *p, *p };
        else
            display_selection_->head = *p;
    }
    auto offset = map.point_for_position(text(), point);
    // The row and column give the offset when the point itself maps to none; with neither, the
    // selections stay as they are.
    if (!offset) {
        if (!p)
            return;
        offset = projection_->doc_offset_for_display_cursor(p->row, p->column);
    }
    uint64_t o = std::min(*offset, text().len());
    // Same rule as for a Shift click: the loose end moves, and crossing the fixed end swaps the
    // two and flips the direction.
    if (selection_reversed_)
        selection_.start = o;
    else
        selection_.end = o;
    if (selection_.end < selection_.start) {
        std::swap(selection_.start, selection_.end);
        selection_reversed_ = !selection_reversed_;
    }
    cx.notify();
}

void Editor::mouse_left_up(gui::Window& window, gui::Context<Editor>&)
{
    mouse_selecting_ = false;
    finish_review_comment_create_drag(window);
}

void Editor::mouse_moved(const gui::MouseMoveEvent& event, const PositionMap& map, gui::Context<Editor>& cx)
{
    if (!map.bounds.contains(event.position)) {
        // Outside this pane: the other pane or the gutter tracks the comment "+".
        bool had = hovered_group_id_ || hovered_conflict_line_;
        hovered_group_id_.reset();
        hovered_conflict_line_.reset();
        if (had)
            cx.notify();
        return;
    }
    last_mouse_position_ = event.position;
    std::optional<SharedText> group;
    std::optional<uint64_t> conflict;
    // Position in rows, with `scroll_top` counted in rows as well: 50 below the top at a row
    // height of 20 and a scroll of 3 gives 5.5, so row 5.
    float value = (event.position.y - map.bounds.top()) / effective_row_height(map.line_height) + map.scroll_top;
    // A negative value is passed as "no row" with 0, since converting a negative float to an
    // unsigned integer is undefined.
    update_review_comment_create_drag_from_display_line(value >= 0, value >= 0 ? static_cast<uint64_t>(value) : 0);
    if (value >= 0) {
        auto row = map.row_at(event.position.y);
        if (row) {
            if (const auto& projection = this->projection(); projection && *row < projection->lines.size()) {
                if (const auto* slot = projection::diff_group_slot(projection->lines[*row]))
                    group = *slot;
            }
            conflict = conflict_start_line_for_display_line(*row);
        }
    }
    // Notifies on a change alone, so moving within one group or conflict causes no extra updates.
    if (group != hovered_group_id_ || conflict != hovered_conflict_line_) {
        hovered_group_id_ = std::move(group);
        hovered_conflict_line_ = conflict;
        cx.notify();
    }
}

} // namespace editor
