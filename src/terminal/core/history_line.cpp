#include "terminal/core/history_line.h"

#include <algorithm>

namespace terminal::core {

namespace {

bool same_style(const Cell& a, const Cell& b)
{
    return a.flags == b.flags && a.extra == b.extra && a.foreground == b.foreground && a.background == b.background;
}

} // namespace

void HistoryLine::assign(const std::vector<Cell>& row)
{
    std::size_t length = row.size();
    while (length > 0 && row[length - 1].is_default_blank())
        --length;
    length_ = length;
    const bool ascii = std::all_of(
        row.begin(), row.begin() + std::ptrdiff_t(length), [](const Cell& cell) { return cell.character < 0x80; });
    narrow_.clear();
    more_runs_.clear();
    if (ascii) {
        wide_ = {};
        narrow_.resize(length);
    } else {
        wide_.clear();
        wide_.resize(length);
    }
    for (std::size_t column = 0; column < length; ++column) {
        const Cell& cell = row[column];
        if (ascii)
            narrow_[column] = char(cell.character);
        else
            wide_[column] = cell.character;
        if (column == 0)
            first_run_ = Run { 1, cell.foreground, cell.background, cell.flags, cell.extra };
        else if (!same_style(row[column - 1], cell))
            more_runs_.push_back(Run { column + 1, cell.foreground, cell.background, cell.flags, cell.extra });
        else if (more_runs_.empty())
            first_run_.end = column + 1;
        else
            more_runs_.back().end = column + 1;
    }
    if (length == 0)
        first_run_ = Run {};
    // Reused storage must not hold on to much more than the line needs.
    if (more_runs_.capacity() > 2 * more_runs_.size() + 8)
        more_runs_.shrink_to_fit();
}

Cell HistoryLine::cell(std::size_t column) const
{
    if (column >= length_)
        return Cell {};
    const Run* run = &first_run_;
    if (column >= first_run_.end) {
        run = &*std::upper_bound(more_runs_.begin(), more_runs_.end(), column,
            [](std::size_t value, const Run& r) { return value < r.end; });
    }
    return Cell { character(column), run->foreground, run->background, run->flags, run->extra };
}

std::vector<Cell> HistoryLine::to_row(int columns) const
{
    std::vector<Cell> row(std::size_t(std::max(columns, 0)));
    for (std::size_t column = 0; column < row.size() && column < length_; ++column)
        row[column] = cell(column);
    if (!row.empty() && has_flag(row.back().flags, CellFlag::WideChar))
        row.back() = Cell {}; // its second half did not fit
    return row;
}

} // namespace terminal::core
