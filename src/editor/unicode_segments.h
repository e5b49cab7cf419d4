#pragma once

// Unicode text segmentation (UAX #29) of UTF-8 text, in byte offsets: extended grapheme
// clusters and word segments by the plain word-boundary rules. No dictionary is used, so
// runs of Han, Hiragana or Thai letters are cut as the rules alone cut them (between
// clusters), as for every other script.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::unicode {

// Byte offsets where grapheme clusters start, with 0 first and the text's size last.
std::vector<size_t> grapheme_boundaries(std::string_view text);

// Word segments [start, end) covering the whole text, whitespace and punctuation
// segments included.
std::vector<std::pair<size_t, size_t>> word_segments(std::string_view text);

// The code point at byte `at` (U+FFFD for a malformed sequence) and the byte after it.
char32_t decode_at(std::string_view text, size_t at, size_t* next = nullptr);

bool is_whitespace(char32_t c);
// "_", letters (Alphabetic) and numbers (Nd, Nl, No).
bool is_identifier_char(char32_t c);

} // namespace editor::unicode
