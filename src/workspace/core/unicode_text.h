#pragma once

// Small text helpers over UTF-8 bytes, used where outside text (environment variables,
// file-system paths, header names) must be compared or reported safely.

#include <string>
#include <string_view>

namespace workspace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8, with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

// `text` without leading and trailing characters of the Unicode White_Space property.
// Ill-formed bytes count as non-space.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

// `text` with A-Z lowered to a-z; every other byte unchanged.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

} // namespace workspace
