#pragma once

// Small UTF-8 text helpers shared by the parser, the HTML reader and the estimators.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// The code point starting at `text[pos]` and its length in bytes. Invalid or truncated
// sequences decode as U+FFFD of length 1, so a walk always makes progress.
struct DecodedChar {
    char32_t code_point;
    std::size_t length;
};
[[nodiscard]] DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// The Unicode White_Space property.
[[nodiscard]] bool is_unicode_whitespace(char32_t c);

// `text` without Unicode white space at either end.
[[nodiscard]] std::string_view trim_unicode(std::string_view text);
[[nodiscard]] std::string_view trim_unicode_start(std::string_view text);
[[nodiscard]] std::string_view trim_unicode_end(std::string_view text);

// A copy with ASCII letters lowered; other bytes, and so all byte positions, unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
// The first position at or after `from` where `needle` (lower case, not starting with a
// letter) occurs, ignoring ASCII case; npos when none.
[[nodiscard]] std::size_t find_ignoring_ascii_case(
    std::string_view haystack, std::string_view needle, std::size_t from = 0);

// The number of code points (invalid bytes count one each).
[[nodiscard]] std::size_t count_chars(std::string_view text);

// Whether `pos` is at the start of a UTF-8 character (or the end of the text).
[[nodiscard]] bool is_char_boundary(std::string_view text, std::size_t pos);

} // namespace gfm_markdown_viewer
