#pragma once

// Replays a recorded terminal input through the terminal state: the program's output with
// the owner's actions marked in it by the bytes 0xFF 0xFE, which UTF-8 text never holds:
//   FF FE 'R' c r   resize to c columns and r rows (each at least 1)
//   FF FE 'S' d     scroll the display by the signed byte d
//   FF FE '|'       end of one read: the output before and after arrives apart
// Then every line is read back and a selection of each kind is made, as a view would.
// The regression corpus and the fuzz target share it.

#include "terminal/core/term.h"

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

} // namespace terminal::core
