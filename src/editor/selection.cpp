// Selection and caret movement in display rows, so that the caret and a selection can
// sit on rows that exist only in the diff base (removed lines).

#include "editor/editor.h"
#include "editor/text_offsets.h"
#include "editor/unicode_segments.h"

#include <algorithm>

namespace editor {

namespace {

uint64_t chars_before(std::string_view text, size_t byte)
{
    return char_count(text.substr(0, std::min(byte, text.size())));
}

// Cuts by character columns, not bytes, so a multi-byte character is never split: columns 1 to 2
// of "aéb" are bytes 1 to 3. Callers must pass from <= to <= the character count, as a `from` past
// the end would leave `a` at 0.
std::string slice_columns(std::string_view text, uint64_t from, uint64_t to)
{
    size_t a = 0, b = text.size();
    uint64_t seen = 0;
    // Runs one position past the last byte so that a column equal to the character count maps to
    // the end of the text.
    for (size_t i = 0; i <= text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) do not start a character and so do not advance the
        // column.
        if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen == from)
            a = i;
        if (seen == to) {
            b = i;
            break;
        }
        ++seen;
    }
    return std::string(text.substr(a, b - a));
}

// Segments that are not all white space, in characters.
std::vector<std::pair<uint64_t, uint64_t>> word_columns(std::string_view text)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& [start, end] : unicode::word_segments(text)) {
        bool blank = true;
        // Stops at the first character that is not white space; one such character makes the
        // segment a word.
        for (size_t i = start; i < end && blank;) {
            size_t next = 0;
            blank = unicode::is_whitespace(unicode::decode_at(text, i, &next));
            i = next;
        }
        if (!blank)
            out.push_back({ chars_before(text, start), chars_before(text, end) });
    }
    return out;
}

} // namespace

// Returns the end of the first word that ends past `column`. In "foo bar", column 1 gives 3 and
// column 3 gives 7. With just blanks left, the result is the end of the line.
uint64_t Editor::next_word_boundary_in_line(std::string_view text, uint64_t column)
{
    uint64_t count = char_count(text);
    if (column >= count)
        return count;
    for (const auto& [start, end] : word_columns(text))
        if (end > column)
            return end;
    return count;
}

// Returns the start of the word that holds or ends at `column`, else of the last word before it.
// In "foo bar", column 5 gives 4, while column 4, already at a word start, gives 0.
uint64_t Editor::previous_word_boundary_in_line(std::string_view text, uint64_t column)
{
    if (column == 0)
        return 0;
    std::optional<uint64_t> last;
    for (const auto& [start, end] : word_columns(text)) {
        if (start >= column)
            break;
        if (end >= column)
            return start;
        last = start;
    }
    return last.value_or(0);
}

// The display selection wins when there is one, since it can name a removed row, which a document
// offset cannot. Otherwise the position is derived from `selection_`, whose moving end is `start`
// when the selection is reversed.
std::optional<DisplayCursor> Editor::head_position() const
{
    if (display_selection_)
        return display_selection_->head;
    auto position = projection_->display_cursor_for_offset(selection_reversed_ ? selection_.start : selection_.end);
    if (!position)
        return std::nullopt;
    return DisplayCursor { position->row, position->column };
}

std::optional<DisplayCursor> Editor::anchor_position() const
{
    if (display_selection_)
        return display_selection_->anchor;
    auto position = projection_->display_cursor_for_offset(selection_reversed_ ? selection_.end : selection_.start);
    if (!position)
        return std::nullopt;
    return DisplayCursor { position->row, position->column };
}

// Sets the display caret and the document selection together, so code that reads either one sees
// the same move. `goal_column_` is left alone: vertical steps rely on it surviving, and the other
// movements set it themselves before coming here.
void Editor::place_display_caret(DisplayCursor at)
{
    display_selection_ = DisplaySelection { at, at };
    uint64_t offset = projection_->doc_offset_for_display_cursor(at.row, at.column);
    selection_ = { offset, offset };
    selection_reversed_ = false;
    pause_blinking();
    notify();
}

void Editor::extend_display_selection(DisplayCursor anchor, DisplayCursor head)
{
    display_selection_ = DisplaySelection { anchor, head };
    uint64_t a = projection_->doc_offset_for_display_cursor(anchor.row, anchor.column);
    uint64_t h = projection_->doc_offset_for_display_cursor(head.row, head.column);
    // The direction is taken from the display cursors, and `selection_reversed_` keeps it even if
    // the offsets are swapped below.
    bool reversed = head < anchor;
    selection_ = reversed ? Selection { h, a } : Selection { a, h };
    selection_reversed_ = reversed;
    // `selection_` must keep start <= end, also when the mapped offsets come out in a different
    // order from the display cursors.
    if (selection_.end < selection_.start)
        std::swap(selection_.start, selection_.end);
    pause_blinking();
    notify();
}

void Editor::set_display_selection_with_anchor(
    uint64_t anchor_row, uint64_t anchor_column, uint64_t head_row, uint64_t head_column)
{
    extend_display_selection({ anchor_row, anchor_column }, { head_row, head_column });
}

// Looks strictly above `row`, so `row` itself is not a candidate and row 0 gives nothing.
std::optional<uint64_t> Editor::previous_non_gap_row(uint64_t row) const
{
    while (row > 0) {
        --row;
        auto line = display_line(row);
        if (line && !std::holds_alternative<projection::Gap>(*line))
            return row;
    }
    return std::nullopt;
}

std::optional<uint64_t> Editor::next_non_gap_row(uint64_t row) const
{
    uint64_t rows = display_row_count();
    // Written as `row + 1 < rows` because `rows - 1` would wrap around for an empty display.
    while (row + 1 < rows) {
        ++row;
        auto line = display_line(row);
        if (line && !std::holds_alternative<projection::Gap>(*line))
            return row;
    }
    return std::nullopt;
}

bool Editor::is_removed_row(uint64_t row) const
{
    auto line = display_line(row);
    return line && std::holds_alternative<projection::RemovedLine>(*line);
}

// Selects from the first to the last row that is not a fold. Returns false, with the selection
// untouched, when there is no projection or no such row.
bool Editor::select_all_display_lines()
{
    if (!projection())
        return false;
    std::optional<uint64_t> first;
    uint64_t rows = display_row_count();
    auto line = display_line(0);
    first = line && !std::holds_alternative<projection::Gap>(*line) ? std::optional<uint64_t>(0) : next_non_gap_row(0);
    if (!first)
        return false;
    auto last_line = rows > 0 ? display_line(rows - 1) : std::nullopt;
    std::optional<uint64_t> last = last_line && !std::holds_alternative<projection::Gap>(*last_line)
        ? std::optional<uint64_t>(rows - 1)
        : previous_non_gap_row(rows - 1);
    if (!last)
        return false;
    display_selection_ = DisplaySelection { { *first, 0 }, { *last, projection_->display_line_len(*last) } };
    // The document selection covers the whole text, including lines folded away before the first
    // or after the last row shown.
    selection_ = { 0, text().len() };
    selection_reversed_ = false;
    notify();
    return true;
}

// Turns a selection whose head is on a removed row into a caret at its earlier or later end. In
// other cases it changes nothing and returns false.
bool Editor::collapse_removed_selection(bool to_start)
{
    if (!display_selection_ || display_selection_->anchor == display_selection_->head)
        return false;
    if (!is_removed_row(display_selection_->head.row))
        return false;
    const auto& s = *display_selection_;
    // These are copies because `place_display_caret` overwrites the selection that `s` refers to.
    DisplayCursor earlier = std::min(s.anchor, s.head), later = std::max(s.anchor, s.head);
    place_display_caret(to_start ? earlier : later);
    return true;
}

// Moves or extends by `delta` rows. True means the step was dealt with, even if the caret stayed
// put at the top or bottom; false means there was no projection or no position to start from.
bool Editor::vertical_step(int delta, Step step)
{
    const bool extend = step == Step::Extend;
    if (!projection())
        return false;
    auto head = head_position();
    auto anchor = anchor_position();
    if (!head || (extend && !anchor))
        return false;
    // The goal column is set on the first step of a run and then kept. Going from column 12 over a
    // row of 3 characters to one of 20 puts the caret at 3 and then back at 12.
    if (!goal_column_)
        goal_column_ = head->column;
    // Signed, so that a step up from row 0 gives -1 and fails the range check instead of wrapping
    // around.
    int64_t target = static_cast<int64_t>(head->row) + delta;
    auto rows = static_cast<int64_t>(display_row_count());
    auto in_rows = [&](int64_t r) { return r >= 0 && r < rows; };
    if (!in_rows(target))
        return true;
    // Folded runs are stepped over.
    while (true) {
        auto line = display_line(static_cast<uint64_t>(target));
        if (!line || !std::holds_alternative<projection::Gap>(*line))
            break;
        target += delta;
        if (!in_rows(target))
            return true;
    }
    auto row = static_cast<uint64_t>(target);
    // Clamps the column for this row alone; `goal_column_` keeps the wider value for the next
    // step.
    DisplayCursor to { row, std::min(projection_->display_line_len(row), *goal_column_) };
    if (extend)
        extend_display_selection(*anchor, to);
    else
        place_display_caret(to);
    return true;
}

bool Editor::move_display_cursor_vertical(int delta)
{
    return vertical_step(delta, Step::Move);
}

bool Editor::select_display_cursor_vertical(int delta)
{
    return vertical_step(delta, Step::Extend);
}

// Handles two moves: crossing from one row to the next at a row's end, and moving inside a removed
// row. Returns false for a move inside any other row, with nothing changed.
bool Editor::horizontal_step(int delta, Step step)
{
    const bool extend = step == Step::Extend;
    auto head = head_position();
    // A plain move has no use for an anchor; taking the head in its place lets one check cover
    // both kinds of step.
    auto anchor = extend ? anchor_position() : head;
    if (!head || !anchor)
        return false;
    auto go = [&](DisplayCursor to) {
        if (extend)
            extend_display_selection(*anchor, to);
        else
            place_display_caret(to);
    };
    uint64_t len = projection_->display_line_len(head->row);
    if (projection()) {
        if (delta < 0 && head->column == 0) {
            auto previous = previous_non_gap_row(head->row);
            if (!previous)
                return true;
            // A sideways move sets a new goal column, so the next vertical step starts from where
            // the caret lands.
            goal_column_ = projection_->display_line_len(*previous);
            go({ *previous, *goal_column_ });
            return true;
        }
        if (delta > 0 && head->column == len) {
            auto next = next_non_gap_row(head->row);
            // At the last row the step counts as dealt with, although the caret does not move.
            if (!next)
                return true;
            goal_column_ = 0;
            go({ *next, 0 });
            return true;
        }
    }
    if (!is_removed_row(head->row))
        return false;
    // Signed arithmetic lets a step left of column 0 clamp to 0. A larger `delta` stops at the
    // row's end and does not run on into the next row.
    int64_t column = std::clamp<int64_t>(static_cast<int64_t>(head->column) + delta, 0, static_cast<int64_t>(len));
    if (static_cast<uint64_t>(column) == head->column)
        return false;
    goal_column_ = static_cast<uint64_t>(column);
    go({ head->row, *goal_column_ });
    return true;
}

bool Editor::move_display_cursor_horizontal(int delta)
{
    return horizontal_step(delta, Step::Move);
}

bool Editor::select_display_cursor_horizontal(int delta)
{
    auto anchor = anchor_position();
    auto head = head_position();
    if (!anchor || !head)
        return false;
    // A selection that already exists is extended in display rows whatever kind of row its head is
    // on. Without one, `horizontal_step` decides below.
    if (display_selection_ && !selection_.empty()) {
        DisplayCursor at = *head;
        // Walks one character at a time. Crossing to the next or previous row costs one step, as a
        // newline would, and folds in between cost nothing.
        for (int step = 0; step < std::abs(delta); ++step) {
            if (delta > 0) {
                if (at.column < projection_->display_line_len(at.row)) {
                    ++at.column;
                } else {
                    auto next = next_non_gap_row(at.row);
                    if (!next)
                        return true;
                    at = { *next, 0 };
                }
            } else {
                if (at.column > 0) {
                    --at.column;
                } else {
                    auto previous = previous_non_gap_row(at.row);
                    if (!previous)
                        return true;
                    at = { *previous, projection_->display_line_len(*previous) };
                }
            }
        }
        if (at == *head)
            return true;
        // Updated together with the head, so a later vertical extension keeps this column.
        goal_column_ = at.column;
        extend_display_selection(*anchor, at);
        return true;
    }
    return horizontal_step(delta, Step::Extend);
}

// Acts just on removed rows; on other rows it returns false and leaves the caret alone.
bool Editor::move_display_cursor_line_boundary(bool to_start)
{
    auto head = head_position();
    if (!head || !is_removed_row(head->row))
        return false;
    goal_column_ = to_start ? 0 : projection_->display_line_len(head->row);
    place_display_caret({ head->row, *goal_column_ });
    return true;
}

bool Editor::select_display_cursor_line_boundary(bool to_start)
{
    // An existing selection can be extended on any kind of row, and true is returned even when the
    // head is already at that boundary. The part below starts a new selection, which it does just
    // on a removed row.
    if (display_selection_ && !selection_.empty()) {
        DisplayCursor head = display_selection_->head;
        uint64_t target = to_start ? 0 : projection_->display_line_len(head.row);
        if (head.column != target) {
            goal_column_ = target;
            extend_display_selection(display_selection_->anchor, { head.row, target });
        }
        return true;
    }
    auto anchor = anchor_position();
    auto head = head_position();
    if (!anchor || !head || !is_removed_row(head->row))
        return false;
    goal_column_ = to_start ? 0 : projection_->display_line_len(head->row);
    extend_display_selection(*anchor, { head->row, *goal_column_ });
    return true;
}

// Moves by one word inside a removed row; just the sign of `delta` counts, not its size. It does
// not cross rows: with no boundary left in that direction it returns false.
bool Editor::word_step(int delta, Step step)
{
    const bool extend = step == Step::Extend;
    auto head = head_position();
    auto anchor = extend ? anchor_position() : head;
    if (!head || !anchor || !is_removed_row(head->row))
        return false;
    auto row_text = projection_->removed_line_text(head->row);
    if (!row_text)
        return false;
    // The boundary functions take a column within the text, so a head beyond the row's end is
    // pulled back first.
    uint64_t column = std::min(head->column, char_count(*row_text));
    uint64_t target
        = delta < 0 ? previous_word_boundary_in_line(*row_text, column) : next_word_boundary_in_line(*row_text, column);
    if (target == head->column)
        return false;
    goal_column_ = target;
    if (extend)
        extend_display_selection(*anchor, { head->row, target });
    else
        place_display_caret({ head->row, target });
    return true;
}

bool Editor::move_display_cursor_word_horizontal(int delta)
{
    return word_step(delta, Step::Move);
}

bool Editor::select_display_cursor_word_horizontal(int delta)
{
    return word_step(delta, Step::Extend);
}

// Takes a caret at column 0 to the end of the nearest row above that is not a fold. With
// `RemovedRow::Current` the caret must be on a removed row and the row above may be of any other
// kind; with `RemovedRow::Previous` the row above must be the removed one. Otherwise it returns
// false.
bool Editor::prev_line_end(Step step, RemovedRow removed)
{
    const bool extend = step == Step::Extend;
    const bool from_removed_row = removed == RemovedRow::Current;
    auto head = head_position();
    auto anchor = extend ? anchor_position() : head;
    if (!head || !anchor || !projection() || head->column != 0)
        return false;
    if (from_removed_row && (head->row == 0 || !is_removed_row(head->row)))
        return false;
    auto previous = previous_non_gap_row(head->row);
    if (!previous || (!from_removed_row && !is_removed_row(*previous)))
        return false;
    goal_column_ = projection_->display_line_len(*previous);
    if (extend)
        extend_display_selection(*anchor, { *previous, *goal_column_ });
    else
        place_display_caret({ *previous, *goal_column_ });
    return true;
}

bool Editor::move_display_cursor_prev_display_line_end()
{
    return prev_line_end(Step::Move, RemovedRow::Current);
}

bool Editor::select_display_cursor_prev_display_line_end()
{
    return prev_line_end(Step::Extend, RemovedRow::Current);
}

bool Editor::move_display_cursor_prev_removed_line_end_from_boundary()
{
    return prev_line_end(Step::Move, RemovedRow::Previous);
}

bool Editor::select_display_cursor_prev_removed_line_end_from_boundary()
{
    return prev_line_end(Step::Extend, RemovedRow::Previous);
}

// Extends the selection to the start of the first row or the end of the last row that is not a
// fold, with the anchor kept.
bool Editor::select_display_cursor_to_display_boundary(bool to_top)
{
    auto anchor = anchor_position();
    if (!anchor || !projection())
        return false;
    uint64_t rows = display_row_count();
    // Must come before `rows - 1` is used below, which would wrap around for zero rows.
    if (rows == 0)
        return false;
    // A row without a line counts as a fold, so the selection does not end on it.
    auto is_gap = [&](uint64_t row) {
        auto line = display_line(row);
        return !line || std::holds_alternative<projection::Gap>(*line);
    };
    std::optional<uint64_t> row;
    if (to_top)
        row = !is_gap(0) ? std::optional<uint64_t>(0) : next_non_gap_row(0);
    else
        row = !is_gap(rows - 1) ? std::optional<uint64_t>(rows - 1) : previous_non_gap_row(rows - 1);
    if (!row)
        return false;
    uint64_t column = to_top ? 0 : projection_->display_line_len(*row);
    goal_column_ = column;
    extend_display_selection(*anchor, { *row, column });
    return true;
}

// Copies what the display selection covers, so removed lines are included although the document no
// longer has them. When that gives no pieces, it falls back to the document selection, and with
// that empty too it returns nothing.
std::optional<std::string> Editor::selected_text_for_copy() const
{
    uint64_t rows = display_row_count();
    if (display_selection_ && display_selection_->anchor != display_selection_->head && rows > 0) {
        DisplayCursor s = std::min(display_selection_->anchor, display_selection_->head);
        DisplayCursor e = std::max(display_selection_->anchor, display_selection_->head);
        uint64_t last = std::min(e.row, rows - 1);
        // A selection ending at column 0 takes no text from its last row: from (2, 0) to (4, 0) it
        // copies rows 2 and 3, with no newline at the end.
        if (e.column == 0 && e.row > s.row && last > 0)
            --last;
        std::vector<std::string> pieces;
        for (uint64_t row = s.row; row <= last; ++row) {
            auto line = display_line(row);
            if (!line)
                continue;
            std::string row_text;
            if (auto doc = projection::shown_doc_line(*line))
                row_text = text().line_content(*doc).value_or(std::string());
            else if (const auto* removed = std::get_if<projection::RemovedLine>(&*line))
                row_text = removed->text.str();
            else
                continue;
            uint64_t count = char_count(row_text);
            // The first and last rows are cut at the selection's columns and the rows between are
            // taken whole. Clamping to the character count meets the precondition of
            // `slice_columns`.
            uint64_t from = row == s.row ? std::min(s.column, count) : 0;
            uint64_t to = row == e.row ? std::min(e.column, count) : count;
            if (from > to)
                continue;
            pieces.push_back(slice_columns(row_text, from, to));
        }
        if (!pieces.empty()) {
            // Newlines go between pieces, so skipped rows such as folds leave no blank line in the
            // copy.
            std::string out = pieces.front();
            for (size_t i = 1; i < pieces.size(); ++i)
                out += "\n" + pieces[i];
            return out;
        }
    }
    if (!selection_.empty()) {
        // The offsets are limited to the current text length before slicing.
        uint64_t len = text().len();
        return text().slice_to_string(std::min(selection_.start, len), std::min(selection_.end, len));
    }
    return std::nullopt;
}

} // namespace editor
