#pragma once

// Small UTF-8 text helpers shared by the parser, the HTML reader and the estimators.

#include "platform/unicode/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// Decoding and white space are platform::unicode's, so the Markdown model reads bad bytes
// as everything else does: an ill-formed sequence is one U+FFFD over its maximal subpart.
using platform::unicode::decode_utf8;

[[nodiscard]] inline bool is_unicode_whitespace(char32_t c)
{
    return platform::unicode::is_white_space(c);
}

// `text` without Unicode white space at either end; bad bytes stop the trimming.
[[nodiscard]] inline std::string_view trim_unicode(std::string_view text)
{
    return platform::unicode::trim_white_space(text);
}
[[nodiscard]] inline std::string_view trim_unicode_start(std::string_view text)
{
    return platform::unicode::trim_white_space_start(text);
}
[[nodiscard]] inline std::string_view trim_unicode_end(std::string_view text)
{
    return platform::unicode::trim_white_space_end(text);
}

// A copy with ASCII letters lowered; other bytes, and so all byte positions, unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
// The first position at or after `from` where `needle` (lower case, not starting with a
// letter) occurs, ignoring ASCII case; npos when none.
[[nodiscard]] std::size_t find_ignoring_ascii_case(
    std::string_view haystack, std::string_view needle, std::size_t from = 0);

// The number of characters (each ill-formed sequence counts one).
[[nodiscard]] std::size_t count_chars(std::string_view text);

// Whether `pos` is at the start of a UTF-8 character (or the end of the text).
[[nodiscard]] bool is_char_boundary(std::string_view text, std::size_t pos);

} // namespace gfm_markdown_viewer
