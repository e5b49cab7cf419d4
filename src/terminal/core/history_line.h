#pragma once

// A line that scrolled into the history, stored compactly: its characters and runs of
// equally styled cells. The history holds tens of thousands of lines, and most are short
// and of one or two styles.

#include "terminal/core/cell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminal::core {

class HistoryLine {
public:
    // Keeps the cells of `row` up to its last one that is not a default blank.
    explicit HistoryLine(const std::vector<Cell>& row) { assign(row); }
    // Replaces the line with `row`, reusing this line's storage where it fits.
    void assign(const std::vector<Cell>& row);

    // The cell at `column`; a default blank past the stored cells.
    Cell cell(std::size_t column) const;
    // The line as a screen row of `columns` cells.
    std::vector<Cell> to_row(int columns) const;
    // The stored cells: the line up to its last cell that is not a default blank.
    std::size_t length() const { return length_; }
    // Whether the line goes on in the next one (its last cell carries the soft wrap).
    bool wraps() const { return length_ > 0 && has_flag(cell(length_ - 1).flags, CellFlag::WrapLine); }

    template<typename Visit> void for_each_extra(Visit&& visit) const
    {
        if (first_run_.extra)
            visit(first_run_.extra);
        for (const auto& run : more_runs_) {
            if (run.extra)
                visit(run.extra);
        }
    }

private:
    struct Run {
        std::size_t end = 0; // one past the run's last column
        CellColor foreground = NamedColor::Foreground;
        CellColor background = NamedColor::Background;
        CellFlags flags = 0;
        const CellExtra* extra = nullptr;
    };

    char32_t character(std::size_t column) const
    {
        return wide_.empty() ? char32_t(static_cast<unsigned char>(narrow_[column])) : wide_[column];
    }

    // ASCII lines, the common case, keep one byte per character.
    std::string narrow_;
    std::u32string wide_;
    std::size_t length_ = 0;
    // Most lines are of one style: their run needs no allocation of its own.
    Run first_run_;
    std::vector<Run> more_runs_;
};

} // namespace terminal::core
