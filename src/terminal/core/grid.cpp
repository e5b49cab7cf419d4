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

Grid::Position Grid::reflow(int columns, int rows, Position cursor)
{
    rows_data_.straighten();
    // Every row from the oldest history line to the last screen row that holds anything
    // (or the cursor), oldest first.
    std::vector<Row> old_rows;
    old_rows.reserve(history_.size() + rows_data_.rows.size());
    for (std::size_t age = history_.size(); age >= 1; --age)
        old_rows.push_back(history_.line(age).to_row(columns_));
    const int cursor_row = int(old_rows.size()) + cursor.row;
    int last = int(rows_data_.rows.size()) - 1;
    while (last > cursor.row
        && std::all_of(rows_data_.rows[std::size_t(last)].begin(), rows_data_.rows[std::size_t(last)].end(),
            [](const Cell& cell) { return cell.is_default_blank(); }))
        --last;
    for (int row = 0; row <= last; ++row)
        old_rows.push_back(std::move(rows_data_.rows[std::size_t(row)]));
    history_.clear();

    std::vector<Row> new_rows;
    Position new_cursor { 0, 0 };
    std::vector<Cell> line;
    for (std::size_t first = 0; first < old_rows.size();) {
        // One logical line: rows joined while they end in a soft wrap.
        std::size_t end = first;
        std::optional<std::size_t> cursor_offset;
        line.clear();
        while (true) {
            const Row& row = old_rows[end];
            const bool wraps = !row.empty() && has_flag(row.back().flags, CellFlag::WrapLine);
            if (int(end) == cursor_row)
                cursor_offset = line.size() + std::size_t(std::max(cursor.column, 0));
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
        // Split at the new width.
        const std::size_t line_start = new_rows.size();
        new_rows.emplace_back(std::size_t(columns));
        int column = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const bool wide = has_flag(line[i].flags, CellFlag::WideChar);
            if (column == columns || (wide && column == columns - 1 && columns > 1)) {
                Row& full = new_rows.back();
                if (column < columns) {
                    Cell spacer;
                    spacer.flags = std::uint16_t(CellFlag::LeadingWideCharSpacer);
                    full[std::size_t(column)] = spacer;
                }
                full.back().flags |= std::uint16_t(CellFlag::WrapLine);
                new_rows.emplace_back(std::size_t(columns));
                column = 0;
            }
            if (cursor_offset && i == *cursor_offset)
                new_cursor = { int(new_rows.size()) - 1, column };
            new_rows.back()[std::size_t(column++)] = line[i];
        }
        if (cursor_offset && *cursor_offset >= length)
            new_cursor = { int(new_rows.size()) - 1, std::min(column + int(*cursor_offset - length), columns - 1) };
        (void)line_start;
        first = end;
    }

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
    return { new_cursor.row - top, new_cursor.column };
}

} // namespace terminal::core
