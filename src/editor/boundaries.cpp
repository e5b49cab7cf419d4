/*
 * Turns a character offset in the document into a caret position or a selected range. The grapheme
 * and word functions that take a buffer copy a bounded window around the offset, convert the
 * offset to a byte position in that UTF-8 copy, search its segments there, and turn the byte found
 * back into a document offset by adding the window's start. The line lookup is the exception and
 * asks the buffer directly. No state is kept between calls.
 */
#include "editor/boundaries.h"

#include "editor/unicode_segments.h"

#include <algorithm>
#include <string>

namespace editor::boundaries {

namespace {

using unicode::decode_at;
using unicode::is_identifier_char;
using unicode::is_whitespace;

// `text` is UTF-8 and is indexed by byte, while `start` and `end` are character offsets in the
// document, so the two must not be mixed without a conversion.
struct Window {
    std::string text;
    uint64_t start = 0;
    uint64_t end = 0;
};

Window copy_window(const buffer::TextBuffer& text, uint64_t offset, uint64_t before, uint64_t after)
{
    uint64_t len = text.len();
    // Avoids unsigned wraparound near the start of the text: offset 50 with `before` 100 gives 0.
    uint64_t start = offset > before ? offset - before : 0;
    uint64_t end = std::min(len, offset + after);
    start = std::min(start, end);
    return { text.slice_to_string(start, end), start, end };
}

// Continuation bytes (10xxxxxx) are skipped, so only character starts are counted. In "é中z"
// character 2 is at byte 5, and a count of 3 or more gives the size, 6.
size_t byte_of_char(std::string_view text, uint64_t chars)
{
    size_t i = 0;
    for (uint64_t seen = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == chars)
            return i;
    }
    return text.size();
}

// Inverse of `byte_of_char` at character starts.
uint64_t chars_before(std::string_view text, size_t byte)
{
    byte = std::min(byte, text.size());
    return static_cast<uint64_t>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byte),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_whitespace_segment(std::string_view text, std::pair<size_t, size_t> segment)
{
    for (size_t i = segment.first; i < segment.second;) {
        size_t next = 0;
        if (!is_whitespace(decode_at(text, i, &next)))
            return false;
        i = next;
    }
    return true;
}

bool is_char_boundary(std::string_view text, size_t at)
{
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Needs `at` above 0, since it steps back before testing; 0 would wrap around.
size_t previous_char_start(std::string_view text, size_t at)
{
    do
        --at;
    while (at > 0 && !is_char_boundary(text, at));
    return at;
}

} // namespace

uint64_t next_boundary(const buffer::TextBuffer& text, uint64_t offset)
{
    uint64_t len = text.len();
    if (offset >= len)
        return len;
    Window window = copy_window(text, offset, 4096, 4096);
    auto bounds = unicode::grapheme_boundaries(window.text);
    size_t local = byte_of_char(window.text, offset - window.start);
    // Finds the first boundary strictly after the caret, so a caret already on one still moves.
    // With boundaries at bytes 0, 3 and 4 for e, U+0301 and x, offset 0 goes to byte 3, which is
    // character 2.
    auto next = std::upper_bound(bounds.begin(), bounds.end(), local);
    if (next == bounds.end())
        return len;
    return std::min(len, window.start + chars_before(window.text, *next));
}

uint64_t previous_boundary(const buffer::TextBuffer& text, uint64_t offset)
{
    uint64_t len = text.len();
    offset = std::min(offset, len);
    if (offset == 0)
        return 0;
    Window window = copy_window(text, offset, 4096, 4096);
    auto bounds = unicode::grapheme_boundaries(window.text);
    size_t local = byte_of_char(window.text, offset - window.start);
    // The boundary before the first one at or after the caret is strictly to its left.
    auto at = std::lower_bound(bounds.begin(), bounds.end(), local);
    if (at == bounds.begin())
        return window.start;
    return window.start + chars_before(window.text, *std::prev(at));
}

// In "foo.bar" position 0 gives 3, and position 3, the dot, gives 4.
std::optional<size_t> code_subsegment_end(std::string_view segment, size_t position)
{
    if (segment.empty() || position >= segment.size() || !is_char_boundary(segment, position))
        return std::nullopt;
    size_t next = 0;
    if (!is_identifier_char(decode_at(segment, position, &next)))
        return next;
    size_t at = next;
    while (at < segment.size()) {
        if (!is_identifier_char(decode_at(segment, at, &next)))
            break;
        at = next;
    }
    return at;
}

uint64_t next_word_boundary(const buffer::TextBuffer& text, uint64_t offset)
{
    uint64_t len = text.len();
    if (offset >= len)
        return len;
    Window window = copy_window(text, offset, 100, 1000);
    size_t p = byte_of_char(window.text, offset - window.start);
    for (const auto& segment : unicode::word_segments(window.text)) {
        if (segment.second <= p || is_whitespace_segment(window.text, segment))
            continue;
        // Start at the caret when it is inside the segment, otherwise at the segment's first byte,
        // as after skipped whitespace.
        size_t from = segment.first >= p ? segment.first : p;
        std::string_view piece(window.text.data() + segment.first, segment.second - segment.first);
        auto end = code_subsegment_end(piece, from - segment.first);
        if (!end)
            continue;
        return window.start + chars_before(window.text, segment.first + *end);
    }
    // No usable segment was left in the window, so the caret moves to its end, at most 1000
    // characters on.
    return window.end;
}

uint64_t previous_word_boundary(const buffer::TextBuffer& text, uint64_t offset)
{
    offset = std::min(offset, text.len());
    if (offset == 0)
        return 0;
    Window window = copy_window(text, offset, 1000, 100);
    const std::string& w = window.text;
    size_t p = byte_of_char(w, offset - window.start);
    size_t line_start = 0;
    if (auto newline = std::string_view(w).substr(0, p).rfind('\n'); newline != std::string_view::npos)
        line_start = newline + 1;

    // An indented line stops at its indentation before going on to the line above.
    bool indentation_stop = false;
    {
        // The scan includes the character at the caret, so a caret right before the first text
        // counts as past the indentation. In "x\n    foo" offset 6 then goes to 2, the line's
        // start, and not to the x above.
        size_t end = p < w.size() ? p + 1 : p;
        while (end < w.size() && !is_char_boundary(w, end))
            ++end;
        std::optional<size_t> first_text;
        for (size_t i = line_start; i < end;) {
            size_t next = 0;
            if (!is_whitespace(decode_at(w, i, &next))) {
                first_text = i;
                break;
            }
            i = next;
        }
        indentation_stop = first_text && *first_text > line_start && p >= *first_text;
    }

    auto segments = unicode::word_segments(w);
    std::optional<size_t> last_before, last_on_line;
    for (const auto& segment : segments) {
        if (segment.first >= p)
            break;
        if (is_whitespace_segment(w, segment))
            continue;
        // The caret is inside this segment or at its end. Punctuation on its left is a step of its
        // own; otherwise walk back over identifier characters, but not beyond the segment: in
        // "foo.bar" 7 goes to 4, then 4 goes to 3.
        if (segment.second >= p) {
            size_t before = previous_char_start(w, p);
            if (!is_identifier_char(decode_at(w, before)))
                return window.start + chars_before(w, before);
            size_t run = before;
            while (run > segment.first) {
                size_t earlier = previous_char_start(w, run);
                if (!is_identifier_char(decode_at(w, earlier)))
                    break;
                run = earlier;
            }
            return window.start + chars_before(w, run);
        }
        last_before = segment.first;
        if (segment.first >= line_start)
            last_on_line = segment.first;
    }
    if (indentation_stop)
        return window.start + chars_before(w, last_on_line.value_or(line_start));
    return window.start + chars_before(w, last_before.value_or(0));
}

// In "foo bar" column 1 selects { 0, 3 }, and column 3, on the space, gives the empty { 3, 3 }.
CharRange word_range_in_text(std::string_view text, uint64_t column)
{
    uint64_t count = chars_before(text, text.size());
    uint64_t c = std::min(column, count);
    size_t p = byte_of_char(text, c);
    if (p < text.size() && is_identifier_char(decode_at(text, p))) {
        size_t start = p;
        while (start > 0) {
            size_t earlier = previous_char_start(text, start);
            if (!is_identifier_char(decode_at(text, earlier)))
                break;
            start = earlier;
        }
        size_t end = p, next = 0;
        while (end < text.size() && is_identifier_char(decode_at(text, end, &next)))
            end = next;
        return { chars_before(text, start), chars_before(text, end) };
    }
    if (p < text.size()) {
        for (const auto& segment : unicode::word_segments(text))
            if (segment.first <= p && p < segment.second && !is_whitespace_segment(text, segment))
                return { chars_before(text, segment.first), chars_before(text, segment.second) };
    }
    return { c, c };
}

// The window reaches 500 characters to each side, so a longer run is cut at its edge.
CharRange word_range_at_offset(const buffer::TextBuffer& text, uint64_t offset)
{
    uint64_t len = text.len();
    if (offset >= len)
        return { len, len };
    Window window = copy_window(text, offset, 500, 500);
    auto [a, b] = word_range_in_text(window.text, offset - window.start);
    return { window.start + a, window.start + b };
}

CharRange line_range_at_offset(const buffer::TextBuffer& text, uint64_t offset)
{
    if (text.is_empty())
        return { 0, 0 };
    // `char_to_line` aborts on an offset beyond the text, so clamp first.
    offset = std::min(offset, text.len());
    auto range = text.line_range(text.char_to_line(offset));
    if (!range)
        return { offset, offset };
    return *range;
}

} // namespace editor::boundaries
