#pragma once

// The cells of the terminal: the live screen, the alternate screen and the history of
// lines that scrolled off the top of the live screen.
//
// Lines are numbered from the top of the live screen: 0 … rows − 1 are on screen, −1 is
// the newest history line. While the alternate screen is shown there is no history.

#include "terminal/core/cell.h"
#include "terminal/core/history.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace terminal::core {

using Row = std::vector<Cell>;

class Grid {
public:
    Grid(int columns, int rows, std::size_t history_limit);

    int columns() const { return columns_; }
    int screen_lines() const { return rows_; }
    // History lines reachable now (0 while the alternate screen is shown).
    int history_size() const;
    // Lines scrolled back into history; 0 = the live screen.
    int display_offset() const { return display_offset_; }

    // Moves the display offset by `delta` (positive = back into history), clamped.
    void scroll_display(int delta);

    // The cell at a line (−history_size() … rows − 1) and column; cells a stored line does
    // not reach read as blank.
    Cell cell(int line, int column) const;
    // A screen row of the shown screen, `columns()` cells long.
    Row& screen_row(int row) { return active()[row]; }

    // Rows top … bottom − 1 move up by `count`; blank rows fill in at the bottom. Rows
    // leaving the top of the live screen enter the history.
    void scroll_up(int top, int bottom, int count, const Cell& blank);
    // Rows top … bottom − 1 move down by `count`; blank rows fill in at the top.
    void scroll_down(int top, int bottom, int count, const Cell& blank);

    // Shows the alternate screen (cleared) or the live screen again.
    void set_alternate_screen(bool on, const Cell& blank);
    bool alternate_screen() const { return alternate_; }

    // Calls `visit` with every cell extra the grid refers to (possibly repeatedly).
    template<typename Visit> void for_each_extra(Visit&& visit) const
    {
        for (const auto* screen : { &rows_data_, &alternate_rows_ }) {
            for (const auto& row : screen->rows) {
                for (const auto& cell : row) {
                    if (cell.extra)
                        visit(cell.extra);
                }
            }
        }
        history_.for_each_extra(visit);
        for (const auto& line : stale_)
            line.for_each_extra(visit);
    }

    // Changes the size. Shrinking keeps the cursor's row on screen by moving top rows into
    // the history; growing brings history rows back. When the width changes, lines that
    // wrapped on the live screen are wrapped anew at the new width at once, and so are
    // history lines as far as the screen needs them; the rest of the history waits, not
    // shown, until `continue_reflow` has wrapped it (newest first, so the history grows
    // back from the screen upwards), so a resize costs about a screen of cells however
    // long the history is. Returns where the cursor is now.
    struct Position {
        int row = 0;
        int column = 0;
    };
    Position resize(int columns, int rows, Position cursor);

    // History cells a width change wraps anew at once, before any waits.
    static constexpr std::size_t kReflowAtOnceCells = 20'000;

    // Whether history lines still wait to be wrapped anew at the current width.
    bool reflow_pending() const { return !stale_.empty(); }
    // Wraps anew the newest waiting history lines, whole lines of about `budget` cells
    // in all (at least one line).
    void continue_reflow(std::size_t budget);

private:
    // The rows of one screen as a ring: scrolling the whole screen moves where the top row
    // is instead of moving every row.
    struct Screen {
        std::vector<Row> rows;
        std::size_t top = 0;

        Row& operator[](int row) { return rows[index(row)]; }
        const Row& operator[](int row) const { return rows[index(row)]; }
        std::size_t index(int row) const
        {
            const std::size_t at = top + std::size_t(row);
            return at >= rows.size() ? at - rows.size() : at;
        }
        // Puts the rows in screen order, top first.
        void straighten();
    };

    Screen& active() { return alternate_ ? alternate_rows_ : rows_data_; }
    const Screen& active() const { return alternate_ ? alternate_rows_ : rows_data_; }
    Row blank_row(const Cell& blank) const { return Row(std::size_t(columns_), blank); }
    void push_history(const Row& row);
    // Fits one screen to `new_rows`; `with_history` lets rows move to and from the history.
    int fit_rows(Screen& screen, int new_rows, int cursor_row, bool with_history);
    // Rewraps the live screen and the history the screen needs at `columns`, keeping
    // `rows` rows on screen; the rest of the history waits in `stale_`.
    Position reflow(int columns, int rows, Position cursor);
    // Removes the newest whole line (its rows joined by soft wraps) from `stale_`, as
    // rows oldest first.
    std::vector<Row> take_stale_line();
    // Drops the oldest lines while the history holds more than its limit.
    void trim_history();

    int columns_;
    int rows_;
    int display_offset_ = 0;
    bool alternate_ = false;
    Screen rows_data_;
    Screen alternate_rows_;
    History history_;
    // History lines older than every line of `history_`, oldest first, still wrapped at an
    // earlier width.
    std::deque<HistoryLine> stale_;
};

} // namespace terminal::core
