#pragma once

// Text helpers shared by the git layer: bytes from git become UTF-8 text without ever
// being rejected.

#include <string>
#include <string_view>

namespace git {

// `bytes` as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// Whether `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Whether `c` has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without Unicode white space at its start (and, for `trim`, its end). Invalid
// bytes are kept and stop the trimming.
std::string_view trim_start_unicode(std::string_view text);
std::string_view trim_unicode(std::string_view text);

// Full Unicode lower-casing, independent of the locale.
std::string to_lower_unicode(std::string_view text);

} // namespace git
