#pragma once

// Replays a recorded terminal input through the terminal state: the program's output with
// the owner's actions marked in it by the bytes 0xFF 0xFE, which UTF-8 text never holds:
//   FF FE 'R' c r   resize to c columns and r rows (each at least 1)
//   FF FE 'S' d     scroll the display by the signed byte d
//   FF FE '|'       end of one read: the output before and after arrives apart
// Then every line is read back and a selection of each kind is made, as a view would.
// The regression corpus and the fuzz target share it, and `first_difference`, which tells
// where two terminals fed alike disagree.

#include "terminal/core/term.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace terminal::core {

inline void replay(Term& term, std::string_view input)
{
    constexpr std::string_view kMark = "\xff\xfe";
    while (!input.empty()) {
        const auto mark = input.find(kMark);
        term.feed(input.substr(0, mark));
        if (mark == std::string_view::npos)
            break;
        input.remove_prefix(mark + kMark.size());
        if (input.empty())
            break;
        const char action = input.front();
        input.remove_prefix(1);
        if (action == 'R' && input.size() >= 2) {
            term.resize(static_cast<unsigned char>(input[0]), static_cast<unsigned char>(input[1]));
            input.remove_prefix(2);
        } else if (action == 'S' && !input.empty()) {
            term.scroll_display(static_cast<signed char>(input[0]));
            input.remove_prefix(1);
        }
    }
    const GridPoint first { -term.history_size(), 0 };
    const GridPoint last { term.screen_lines() - 1, term.columns() - 1 };
    [[maybe_unused]] const auto text = term.text_between(first, last);
    const auto cursor = term.cursor().point;
    for (const auto kind : { SelectionKind::Simple, SelectionKind::Semantic, SelectionKind::Lines })
        [[maybe_unused]] const auto range = term.selection_range(kind, first, cursor);
}

// Equal extras by content: each terminal keeps its own.
inline bool same_extra(const CellExtra* a, const CellExtra* b)
{
    if (!a || !b)
        return a == b;
    const bool same_link = a->hyperlink && b->hyperlink ? *a->hyperlink == *b->hyperlink : a->hyperlink == b->hyperlink;
    return same_link && a->underline_color == b->underline_color;
}

// Where `a` and `b` differ (size, cursor, a cell of the screen or the history), if they do.
inline std::optional<std::string> first_difference(const Term& a, const Term& b)
{
    if (a.columns() != b.columns() || a.screen_lines() != b.screen_lines() || a.history_size() != b.history_size())
        return fmt::format("size {}x{}+{} against {}x{}+{}", a.columns(), a.screen_lines(), a.history_size(),
            b.columns(), b.screen_lines(), b.history_size());
    if (a.cursor().point != b.cursor().point)
        return fmt::format("cursor at {},{} against {},{}", a.cursor().point.line, a.cursor().point.column,
            b.cursor().point.line, b.cursor().point.column);
    for (int line = -a.history_size(); line < a.screen_lines(); ++line) {
        for (int column = 0; column < a.columns(); ++column) {
            const Cell x = a.grid().cell(line, column);
            const Cell y = b.grid().cell(line, column);
            if (x.character != y.character || x.flags != y.flags || !same_extra(x.extra, y.extra)
                || x.foreground != y.foreground || x.background != y.background)
                return fmt::format("cell {},{}: U+{:04X} flags {:#x} against U+{:04X} flags {:#x}", line, column,
                    std::uint32_t(x.character), x.flags, std::uint32_t(y.character), y.flags);
        }
    }
    return std::nullopt;
}

} // namespace terminal::core
