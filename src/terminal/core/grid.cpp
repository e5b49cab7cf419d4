#include "terminal/core/grid.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <optional>

namespace terminal::core {

namespace {

const Cell kBlank {};

void fit_columns(Row& row, int columns)
{
    if (int(row.size()) > columns && columns > 0 && has_flag(row[std::size_t(columns - 1)].flags, CellFlag::WideChar))
        row[std::size_t(columns - 1)] = Cell {};
    row.resize(std::size_t(columns));
}

} // namespace

Grid::Grid(int columns, int rows, std::size_t history_limit)
    : columns_(columns)
    , rows_(rows)
    , rows_data_ { std::vector<Row>(std::size_t(rows), Row(std::size_t(columns))) }
    , alternate_rows_ { std::vector<Row>(std::size_t(rows), Row(std::size_t(columns))) }
    , history_(history_limit)
{
}

int Grid::history_size() const
{
    // Lines still waiting to be wrapped anew are not shown yet: every line the grid shows
    // has the current width. They join the history, oldest last, as they are wrapped.
    return alternate_ ? 0 : int(history_.size());
}

void Grid::scroll_display(int delta)
{
    const long long target = (long long)display_offset_ + delta;
    display_offset_ = int(std::clamp<long long>(target, 0, history_size()));
}

Cell Grid::cell(int line, int column) const
{
    if (column < 0)
        return kBlank;
    if (line >= 0 && line < rows_) {
        const Row& row = active()[line];
        return std::size_t(column) < row.size() ? row[std::size_t(column)] : kBlank;
    }
    if (line < 0 && -line <= history_size())
        return history_.line(std::size_t(-line)).cell(std::size_t(column));
    return kBlank;
}

void Grid::push_history(const Row& row)
{
    const std::size_t before = history_.size();
    history_.push(row);
    trim_history();
    if (history_.size() > before && display_offset_ > 0)
        ++display_offset_; // keep the lines the user scrolled back to in view
}

void Grid::Screen::straighten()
{
    std::rotate(rows.begin(), rows.begin() + std::ptrdiff_t(top), rows.end());
    top = 0;
}

void Grid::scroll_up(int top, int bottom, int count, const Cell& blank)
{
    auto& screen = active();
    count = std::min(count, bottom - top);
    if (count <= 0)
        return;
    const bool to_history = top == 0 && !alternate_;
    for (int i = 0; i < count; ++i) {
        auto& row = screen[top + i];
        if (to_history)
            push_history(row);
        std::fill(row.begin(), row.end(), blank);
    }
    if (top == 0 && bottom == rows_) {
        // The whole screen: the blanked rows become the bottom ones as the ring turns.
        screen.top = screen.index(count);
        return;
    }
    for (int row = top; row + count < bottom; ++row)
        std::swap(screen[row], screen[row + count]);
}

void Grid::scroll_down(int top, int bottom, int count, const Cell& blank)
{
    auto& screen = active();
    count = std::min(count, bottom - top);
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        auto& row = screen[bottom - 1 - i];
        std::fill(row.begin(), row.end(), blank);
    }
    for (int row = bottom - 1; row - count >= top; --row)
        std::swap(screen[row], screen[row - count]);
}

void Grid::set_alternate_screen(bool on, const Cell& blank)
{
    if (on == alternate_)
        return;
    alternate_ = on;
    display_offset_ = 0;
    if (on) {
        for (auto& row : alternate_rows_.rows)
            row = blank_row(blank);
    }
}

int Grid::fit_rows(Screen& screen, int new_rows, int cursor_row, bool with_history)
{
    screen.straighten();
    auto& rows = screen.rows;
    int moved = 0;
    const int old_rows = int(rows.size());
    if (new_rows < old_rows) {
        // Drop rows below the cursor first; then the top rows leave for the history.
        const int below_cursor = std::max(0, old_rows - 1 - cursor_row);
        const int from_bottom = std::min(below_cursor, old_rows - new_rows);
        rows.resize(std::size_t(old_rows - from_bottom));
        const int from_top = int(rows.size()) - new_rows;
        for (int i = 0; i < from_top; ++i) {
            if (with_history)
                push_history(rows[std::size_t(i)]);
        }
        rows.erase(rows.begin(), rows.begin() + from_top);
        moved = -from_top;
    } else if (new_rows > old_rows) {
        // Rows coming back from the history are wrapped at the current width first.
        while (with_history && int(history_.size()) < new_rows - old_rows && !stale_.empty())
            continue_reflow(std::size_t(columns_) * std::size_t(new_rows - old_rows));
        int from_history = with_history ? std::min<int>(new_rows - old_rows, int(history_.size())) : 0;
        for (int i = 0; i < from_history; ++i) {
            rows.insert(rows.begin(), history_.pop_newest().to_row(columns_));
        }
        rows.resize(std::size_t(new_rows), blank_row(kBlank));
        moved = from_history;
    }
    return moved;
}

Grid::Position Grid::resize(int columns, int rows, Position cursor)
{
    assert(columns >= 0 && rows >= 0);
    if (columns != columns_ && columns > 0 && columns_ > 0) {
        const Position moved
            = reflow(columns, rows, alternate_ ? Position { int(rows_data_.rows.size()) - 1, 0 } : cursor);
        // A short history is wrapped at once: only a long one is worth the wait.
        continue_reflow(kReflowAtOnceCells);
        // The alternate screen is redrawn by its program; it is only cut or padded.
        for (auto& row : alternate_rows_.rows)
            fit_columns(row, columns);
        const int alternate_moved = fit_rows(alternate_rows_, rows, alternate_ ? cursor.row : rows - 1, false);
        rows_ = rows;
        display_offset_ = 0;
        if (alternate_)
            return { cursor.row + alternate_moved, std::min(cursor.column, columns - 1) };
        return moved;
    }
    columns_ = columns;
    for (auto* screen : { &rows_data_, &alternate_rows_ }) {
        for (auto& row : screen->rows)
            fit_columns(row, columns);
    }
    int moved = 0;
    if (alternate_) {
        moved = fit_rows(alternate_rows_, rows, cursor.row, false);
        fit_rows(rows_data_, rows, int(rows_data_.rows.size()) - 1, true);
    } else {
        moved = fit_rows(rows_data_, rows, cursor.row, true);
        fit_rows(alternate_rows_, rows, int(alternate_rows_.rows.size()) - 1, false);
    }
    rows_ = rows;
    display_offset_ = std::clamp(display_offset_, 0, history_size());
    return { cursor.row + moved, std::min(cursor.column, std::max(columns - 1, 0)) };
}

namespace {

struct Rewrapped {
    std::vector<Row> rows;
    // Where the cursor is in `rows` (when one was given).
    int cursor_row = 0;
    int cursor_column = 0;
};

// Wraps `old_rows` anew at `columns`: each logical line (rows joined while they end in a
// soft wrap) is split again, its trailing blanks dropped except up to the cursor.
// `cursor_row` indexes `old_rows`; −1 for none.
Rewrapped rewrap(const std::vector<Row>& old_rows, int columns, int cursor_row, int cursor_column)
{
    Rewrapped out;
    std::vector<Cell> line;
    for (std::size_t first = 0; first < old_rows.size();) {
        std::size_t end = first;
        std::optional<std::size_t> cursor_offset;
        line.clear();
        while (true) {
            const Row& row = old_rows[end];
            const bool wraps = !row.empty() && has_flag(row.back().flags, CellFlag::WrapLine);
            if (int(end) == cursor_row)
                cursor_offset = line.size() + std::size_t(std::max(cursor_column, 0));
            for (const Cell& cell : row) {
                if (has_flag(cell.flags, CellFlag::LeadingWideCharSpacer))
                    continue;
                Cell copy = cell;
                copy.flags &= std::uint16_t(~std::uint16_t(CellFlag::WrapLine));
                line.push_back(copy);
            }
            ++end;
            if (!wraps || end == old_rows.size())
                break;
        }
        std::size_t length = line.size();
        while (length > 0 && line[length - 1].is_default_blank())
            --length;
        if (cursor_offset)
            length = std::max(length, std::min(*cursor_offset, line.size()));
        out.rows.emplace_back(std::size_t(columns));
        int column = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const bool wide = has_flag(line[i].flags, CellFlag::WideChar);
            if (column == columns || (wide && column == columns - 1 && columns > 1)) {
                Row& full = out.rows.back();
                if (column < columns) {
                    Cell spacer;
                    spacer.flags = std::uint16_t(CellFlag::LeadingWideCharSpacer);
                    full[std::size_t(column)] = spacer;
                }
                full.back().flags |= std::uint16_t(CellFlag::WrapLine);
                out.rows.emplace_back(std::size_t(columns));
                column = 0;
            }
            if (cursor_offset && i == *cursor_offset)
                out.cursor_row = int(out.rows.size()) - 1, out.cursor_column = column;
            out.rows.back()[std::size_t(column++)] = line[i];
        }
        if (cursor_offset && *cursor_offset >= length) {
            out.cursor_row = int(out.rows.size()) - 1;
            out.cursor_column = std::min(column + int(*cursor_offset - length), columns - 1);
        }
        first = end;
    }
    return out;
}

} // namespace

std::vector<Row> Grid::take_stale_line()
{
    std::vector<Row> rows;
    if (stale_.empty())
        return rows;
    // The line's first row is the first one whose previous row does not wrap into it.
    std::size_t first = stale_.size() - 1;
    while (first > 0 && stale_[first - 1].wraps())
        --first;
    for (std::size_t i = first; i < stale_.size(); ++i)
        rows.push_back(stale_[i].to_row(int(stale_[i].length())));
    stale_.erase(stale_.begin() + std::ptrdiff_t(first), stale_.end());
    return rows;
}

void Grid::trim_history()
{
    while (history_.size() + stale_.size() > history_.limit() && !stale_.empty())
        stale_.pop_front();
}

void Grid::continue_reflow(std::size_t budget)
{
    // Whole lines, newest first, each wrapped on its own: lines never join across the
    // boundary, since a line that wrapped into the screen was taken with it.
    std::vector<std::vector<Row>> lines;
    std::size_t spent = 0;
    while (!stale_.empty() && (lines.empty() || spent < budget)) {
        auto rows = take_stale_line();
        for (const auto& row : rows)
            spent += row.size();
        lines.push_back(rewrap(rows, columns_, -1, 0).rows);
    }
    std::vector<HistoryLine> older;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        for (const auto& row : *line)
            older.emplace_back(row);
    // Lines wrapped anew can be more than before: the oldest of all go first.
    while (history_.size() + older.size() + stale_.size() > history_.limit() && !stale_.empty())
        stale_.pop_front();
    history_.prepend(std::move(older));
}

Grid::Position Grid::reflow(int columns, int rows, Position cursor)
{
    rows_data_.straighten();
    // The history waits, newest last, to be wrapped anew a little at a time.
    for (auto& line : history_.take_all())
        stale_.push_back(std::move(line));

    // The screen's rows down to the last that holds anything (or the cursor), and before
    // them the history rows of the line that wraps onto the screen.
    std::vector<Row> old_rows;
    while (!stale_.empty() && stale_.back().wraps()) {
        old_rows.insert(old_rows.begin(), stale_.back().to_row(int(stale_.back().length())));
        stale_.pop_back();
    }
    const int cursor_row = int(old_rows.size()) + cursor.row;
    int last = int(rows_data_.rows.size()) - 1;
    while (last > cursor.row
        && std::all_of(rows_data_.rows[std::size_t(last)].begin(), rows_data_.rows[std::size_t(last)].end(),
            [](const Cell& cell) { return cell.is_default_blank(); }))
        --last;
    for (int row = 0; row <= last; ++row)
        old_rows.push_back(std::move(rows_data_.rows[std::size_t(row)]));
    Rewrapped screen = rewrap(old_rows, columns, cursor_row, cursor.column);

    // History lines move onto a screen that the rewrapped rows no longer fill.
    std::vector<Row> above;
    while (int(above.size() + screen.rows.size()) < rows && !stale_.empty()) {
        auto line = rewrap(take_stale_line(), columns, -1, 0).rows;
        above.insert(above.begin(), std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
    }
    std::vector<Row> new_rows = std::move(above);
    const int cursor_offset = int(new_rows.size());
    new_rows.insert(
        new_rows.end(), std::make_move_iterator(screen.rows.begin()), std::make_move_iterator(screen.rows.end()));
    const Position new_cursor { screen.cursor_row + cursor_offset, screen.cursor_column };

    // The newest rows fill the screen; the cursor's row stays on it.
    int top = std::max(0, int(new_rows.size()) - rows);
    if (new_cursor.row < top)
        top = new_cursor.row;
    for (int row = 0; row < top; ++row)
        history_.push(new_rows[std::size_t(row)]);
    rows_data_.rows.clear();
    for (int row = top; row < int(new_rows.size()) && int(rows_data_.rows.size()) < rows; ++row)
        rows_data_.rows.push_back(std::move(new_rows[std::size_t(row)]));
    while (int(rows_data_.rows.size()) < rows)
        rows_data_.rows.emplace_back(std::size_t(columns));
    rows_data_.top = 0;
    columns_ = columns;
    trim_history();
    return { new_cursor.row - top, new_cursor.column };
}

} // namespace terminal::core
