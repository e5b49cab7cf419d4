#pragma once

// Where the caret goes, and what a click selects, on the document's text: grapheme
// steps, word steps (stopping at the ends of identifier runs and after punctuation, and
// at the indentation of an indented line going left), the word under a double click and
// the line under a triple click. Each call reads a bounded window of the text around
// its offset, so its cost does not grow with the document. Offsets are characters.

#include "buffer/text_buffer.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace editor::boundaries {

// A character range [first, second).
using CharRange = std::pair<uint64_t, uint64_t>;

uint64_t next_boundary(const buffer::TextBuffer& text, uint64_t offset);
uint64_t previous_boundary(const buffer::TextBuffer& text, uint64_t offset);
uint64_t next_word_boundary(const buffer::TextBuffer& text, uint64_t offset);
uint64_t previous_word_boundary(const buffer::TextBuffer& text, uint64_t offset);
CharRange word_range_at_offset(const buffer::TextBuffer& text, uint64_t offset);
// The line holding the offset with its line break.
CharRange line_range_at_offset(const buffer::TextBuffer& text, uint64_t offset);

// The word at `column` of any text (removed rows too), in columns: an identifier run
// around it, else the punctuation segment holding it, else empty.
CharRange word_range_in_text(std::string_view text, uint64_t column);

// The end (bytes) of the run from `position` inside `segment`: over identifier
// characters, or the one character there; none at the end or off a character boundary.
std::optional<size_t> code_subsegment_end(std::string_view segment, size_t position);

} // namespace editor::boundaries
