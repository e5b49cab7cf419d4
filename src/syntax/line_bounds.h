#pragma once

// Byte bounds of the lines of a UTF-8 text under the text buffer's line model (breaks:
// LF, VT, FF, CR, NEL, U+2028, U+2029; CR LF counts once), and the cutting of highlight
// spans into per-line pieces. Highlighting numbers lines exactly as the buffer does so
// that colours never shift against the text.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/highlight_kind.h"

namespace syntax {

// One line: [start, end) in bytes, its break excluded.
struct LineBounds {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    bool operator==(const LineBounds&) const = default;
};

// One entry per line; an empty text has the single line (0, 0), and a text ending in a
// break has an empty last line.
std::vector<LineBounds> compute_line_bounds(std::string_view text);

// The start offsets of `bounds`, ascending.
std::vector<std::uint64_t> line_starts_of(std::span<const LineBounds> bounds);

// Appends the non-empty pieces of `span` to the lists of the lines it covers, in offsets
// relative to each line's start; bytes outside a line (its break) are not covered.
// `lines` has one list per entry of `bounds`; the span must lie within the text.
void cut_span_into_lines(const HighlightSpan& span, std::span<const LineBounds> bounds,
    std::span<const std::uint64_t> line_starts, std::vector<std::vector<HighlightSpan>>& lines);

// The same for spans that come in source order, found without a search: `line` starts at
// 0 for the first span and is moved to each span's first line.
void cut_ordered_span_into_lines(const HighlightSpan& span, std::size_t& line, std::span<const LineBounds> bounds,
    std::vector<std::vector<HighlightSpan>>& lines);

} // namespace syntax
