/*
 * Splits UTF-8 text into lines and cuts highlight spans into pieces with offsets relative to their
 * line. Line ranges are half-open and leave out the break. Spans in any order are placed by binary
 * search, ordered ones by a cursor that moves forward; both need one list in `lines` per line.
 */
#include "syntax/line_bounds.h"

#include <algorithm>
#include <cassert>

namespace syntax {

namespace {

// Length in bytes of the line break starting at `i`, 0 when there is none.
std::size_t break_length(std::string_view text, std::size_t i)
{
    // char may be signed, and then the comparisons with 0xC2 and 0xE2 would fail.
    auto c = static_cast<unsigned char>(text[i]);
    // CR LF is one break; counted apart it would add an empty line.
    if (c == '\r')
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f')
        return 1;
    // C2 85 is U+0085, next line.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
        return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        auto last = static_cast<unsigned char>(text[i + 2]);
        // E2 80 A8 and E2 80 A9 are U+2028 and U+2029.
        if (last == 0xA8 || last == 0xA9)
            return 3;
    }
    return 0;
}

// Index of the line holding byte `offset`: the last line starting at or before it.
std::size_t line_at(std::span<const std::uint64_t> line_starts, std::uint64_t offset)
{
    // With starts 0, 4 and 9, offset 8 finds 9, and the line before it is 1.
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    if (it == line_starts.begin())
        return 0;
    return static_cast<std::size_t>(it - line_starts.begin()) - 1;
}

// The piece of `span` on one line, appended to that line's list unless empty.
void cut_piece(const HighlightSpan& span, const LineBounds& bounds, std::vector<HighlightSpan>& pieces)
{
    auto [line_start, line_end] = bounds;
    auto piece_start = span.start > line_start ? span.start - line_start : 0;
    auto piece_end = std::min(line_end, span.end);
    // Must precede the subtraction, which would wrap below zero.
    if (piece_end <= line_start)
        return;
    piece_end -= line_start;
    if (piece_end > piece_start)
        pieces.push_back({ piece_start, piece_end, span.kind });
}

} // namespace

std::vector<LineBounds> compute_line_bounds(std::string_view text)
{
    std::vector<LineBounds> bounds;
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto length = break_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        bounds.push_back({ start, i });
        i += length;
        start = i;
    }
    // Empty text or a final break still yields a last, empty line.
    bounds.push_back({ start, text.size() });
    return bounds;
}

std::vector<std::uint64_t> line_starts_of(std::span<const LineBounds> bounds)
{
    std::vector<std::uint64_t> starts;
    starts.reserve(bounds.size());
    for (const auto& line : bounds)
        starts.push_back(line.start);
    return starts;
}

void cut_span_into_lines(const HighlightSpan& span, std::span<const LineBounds> bounds,
    std::span<const std::uint64_t> line_starts, std::vector<std::vector<HighlightSpan>>& lines)
{
    auto first = line_at(line_starts, span.start);
    // The end is exclusive, so the last byte covered is end - 1; zero is kept from wrapping.
    auto last = line_at(line_starts, span.end == 0 ? 0 : span.end - 1);
    assert(last < bounds.size());
    for (auto line = first; line <= last; ++line)
        cut_piece(span, bounds[line], lines[line]);
}

// The caller keeps `line` between calls, and spans must come by ascending start.
void cut_ordered_span_into_lines(const HighlightSpan& span, std::size_t& line, std::span<const LineBounds> bounds,
    std::vector<std::vector<HighlightSpan>>& lines)
{
    while (line + 1 < bounds.size() && bounds[line + 1].start <= span.start)
        ++line;
    // Uses a copy, since the next span may start on the same line.
    for (auto covered = line; covered < bounds.size() && (covered == line || bounds[covered].start < span.end);
         ++covered)
        cut_piece(span, bounds[covered], lines[covered]);
}

} // namespace syntax
