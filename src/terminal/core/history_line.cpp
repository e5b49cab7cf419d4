#include "terminal/core/history_line.h"

#include <algorithm>

namespace terminal::core {

namespace {

// Named colours are the common case; the variant's own comparison costs a dispatch.
inline bool same_color(const CellColor& a, const CellColor& b)
{
    const auto* named_a = std::get_if<NamedColor>(&a);
    const auto* named_b = std::get_if<NamedColor>(&b);
    if (named_a && named_b)
        return *named_a == *named_b;
    return a == b;
}

inline bool same_style(const Cell& a, const Cell& b)
{
    return a.flags == b.flags && a.extra == b.extra && same_color(a.foreground, b.foreground)
        && same_color(a.background, b.background);
}

} // namespace

void HistoryLine::assign(const std::vector<Cell>& row)
{
    std::size_t length = row.size();
    while (length > 0 && row[length - 1].is_default_blank())
        --length;
    length_ = length;
    more_runs_.clear();
    if (length == 0) {
        first_run_ = Run {};
        narrow_.clear();
        wide_ = std::u32string();
        return;
    }

    // One pass over the cells: characters one byte each while the line is ASCII (nearly
    // always), else four, and runs of equal style.
    narrow_.resize(length);
    char* narrow = narrow_.data();
    bool ascii = true;
    const Cell* previous = &row[0];
    first_run_ = Run { 1, previous->foreground, previous->background, previous->flags, previous->extra };
    Run* run = &first_run_;
    for (std::size_t column = 0; column < length; ++column) {
        const Cell& cell = row[column];
        ascii = ascii && cell.character < 0x80;
        narrow[column] = char(cell.character);
        if (&cell == previous || same_style(*previous, cell)) {
            run->end = column + 1;
        } else {
            more_runs_.push_back(Run { column + 1, cell.foreground, cell.background, cell.flags, cell.extra });
            run = &more_runs_.back();
            previous = &cell;
        }
    }
    if (ascii) {
        if (wide_.capacity() != 0)
            wide_ = std::u32string();
    } else {
        wide_.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            wide_[i] = row[i].character;
        narrow_ = std::string();
    }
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
