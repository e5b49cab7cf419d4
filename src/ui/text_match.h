#pragma once

// The plain text search every list of the UI components uses: case-insensitive substring
// tests after full Unicode lower-casing, no ranking. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// `text` lower-cased with the root locale's full mapping (one character may become
// several). Ill-formed UTF-8 comes back with U+FFFD in place of the bad bytes.
[[nodiscard]] std::string lower_unicode(std::string_view text);

// Whether lower-cased `text` contains `lower_query`, which the caller lower-cased once.
[[nodiscard]] bool lower_contains(std::string_view text, std::string_view lower_query);

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space property.
[[nodiscard]] std::string_view trim_unicode(std::string_view text);

// `text` split at runs of Unicode white space, empty pieces dropped, in order.
[[nodiscard]] std::vector<std::string> split_unicode_whitespace(std::string_view text);

// An unsigned 64-bit decimal: an optional "+", then ASCII digits only (leading zeros
// allowed); none for anything else or a value past 18446744073709551615.
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

} // namespace ui
