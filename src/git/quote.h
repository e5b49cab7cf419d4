#pragma once

// The quoted form in which paths and texts appear inside error messages: between double
// quotes, with `"` and `\` escaped, control characters as backslash escapes and bytes
// that are not UTF-8 as `\xNN`, so invisible differences stay visible.

#include <string>
#include <string_view>

namespace git {

std::string quote(std::string_view bytes);

} // namespace git
