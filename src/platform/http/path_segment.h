#pragma once

// Path segments in URLs and in the router's paths: one encoding, so that a name taken
// from outside can never add, remove or climb a segment.

#include <string>
#include <string_view>

namespace platform::http {

// `value` as one path segment: letters, digits and "-._~" stay, every other byte becomes
// "%XX"; a segment of only dots is encoded whole so that it cannot climb the path.
[[nodiscard]] std::string encode_path_segment(std::string_view value);
// As `encode_path_segment` for each "/"-separated piece, keeping the "/" (a tree ref).
[[nodiscard]] std::string encode_path_keeping_slashes(std::string_view value);
// Every "%XX" with two hexadecimal digits becomes its byte; anything else, a "%" without
// two digits after it included, stays as it is.
[[nodiscard]] std::string decode_percent_escapes(std::string_view text);

} // namespace platform::http
