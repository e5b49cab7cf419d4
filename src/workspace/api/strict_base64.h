#pragma once

// Decoding of standard Base64 (the alphabet with "+" and "/"), strictly: every character
// must belong to the alphabet (no white space or line breaks, no "-" or "_"), "=" padding
// is required so the length is a multiple of four, at most two "=" stand only at the end,
// and the bits of the last symbol that carry no data must be zero. So every byte string
// has exactly one accepted text.

#include "platform/base/error.h"

#include <string>
#include <string_view>

namespace workspace::api {

// The decoded bytes; an empty text gives an empty string. Fails with a message naming
// the first violation and its offset.
[[nodiscard]] Result<std::string> decode_base64_strict(std::string_view text);

} // namespace workspace::api
