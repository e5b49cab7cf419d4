#pragma once

// Diffs number lines by "\n" alone, while the document's text buffer also breaks lines
// at a lone CR, VT, FF, NEL and the Unicode line and paragraph separators. Text that
// holds such breaks has more document lines than diff lines; this records where, so that
// diff line numbers can be turned into document lines.

#include "buffer/text_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace editor::projection {

// One entry per break that is not a "\n" (nor the CR of a "\r\n"): the zero-based diff
// line that holds it, ascending. Empty for text that breaks at "\n" and "\r\n" only.
using ExtraLineBreaks = std::vector<uint64_t>;

// The extra breaks of `text`: at once when it has none, else one pass over it.
ExtraLineBreaks extra_line_breaks(const buffer::TextBuffer& text);

// Whether a break other than "\n" starts at byte `i` of `chunk`: VT, FF, a CR not
// followed by "\n", NEL, U+2028 or U+2029. The buffer keeps characters and "\r\n" pairs
// whole within one chunk.
bool extra_break_at(std::string_view chunk, size_t i);

// The first document line of diff line `diff_line`; the diff line covers the document
// lines up to the first one of the next diff line.
uint64_t doc_line_of_diff_line(const ExtraLineBreaks& breaks, uint64_t diff_line);

} // namespace editor::projection
