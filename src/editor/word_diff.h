#pragma once

// Marks the words that changed inside a changed line. A row gets marks when it can be
// paired with a row of the other side: the two halves of a split-view pair, or in the
// inline view the k-th removed row with the k-th added row of one block of the same
// staging state. Offsets are bytes of the cleaned line (the text the element shapes).
// Pure functions of their arguments.

#include "buffer/text_buffer.h"
#include "editor/display_line.h"
#include "editor/projection.h"
#include "gui/color.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor {

// Which text a pane shows: the inline view, or the old (left) or new (right) half of a
// split view.
enum class PaneSide : uint8_t { Inline = 0, Left = 1, Right = 2 };

// Bytes [first, second).
using ByteRange = std::pair<size_t, size_t>;

struct WordToken {
    std::string text;
    ByteRange range;
    bool operator==(const WordToken&) const = default;
};

// `text` without any "\n" or "\r".
std::string clean_line_text(std::string_view text);

// Unicode word segments cut further at "_", digit runs and lower-to-upper case changes
// ("fooBar", "XMLParser", "foo_bar", "abc123def"); white-space segments only when
// `include_whitespace`.
std::vector<WordToken> word_tokens(std::string_view text, bool include_whitespace);

// Sorted by start; overlapping and touching ranges joined.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges);

// The unmatched tokens of each side of a longest common subsequence of tokens.
std::pair<std::vector<ByteRange>, std::vector<ByteRange>> word_diff_ranges_impl(
    std::string_view old_text, std::string_view new_text, bool include_whitespace);

// As above without white space; when that finds nothing but the texts differ, with it.
// Equal texts, and texts longer than 2048 bytes together, give nothing.
std::pair<std::vector<ByteRange>, std::vector<ByteRange>> word_diff_ranges(
    std::string_view old_text, std::string_view new_text);

struct RowWordDiff {
    std::vector<ByteRange> ranges;
    gui::Hsla color;
};

// The marks of display row `row` on a pane, or none.
std::optional<RowWordDiff> word_diff_for_line(uint64_t row, const projection::DisplayLine& line, PaneSide side,
    const projection::Projection* projection, const buffer::TextBuffer& text, bool dark);

} // namespace editor
