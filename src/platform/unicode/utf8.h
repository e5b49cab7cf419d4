#pragma once

// UTF-8 decoding and Unicode white space, with one policy for bad bytes everywhere: an
// ill-formed sequence reads as U+FFFD covering its maximal subpart (the longest prefix
// that could have begun a valid character, at least one byte), as the Unicode standard
// recommends. So every walk over outside bytes makes progress, and every reader of the
// same bytes sees the same characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct Decoded {
    char32_t code_point = kReplacementCharacter;
    std::size_t length = 1; // bytes read, at least one
    bool valid = false;
    bool operator==(const Decoded&) const = default;
};

// The character starting at `text[pos]` (`pos` < `text.size()`).
[[nodiscard]] Decoded decode_utf8(std::string_view text, std::size_t pos);

// Well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut sequences.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Appends `code_point` encoded; surrogates and values past U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t code_point);

// `text` without white space at its start, its end or both. Ill-formed bytes are not white
// space: they stop the trimming and stay.
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text);
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

} // namespace platform::unicode
