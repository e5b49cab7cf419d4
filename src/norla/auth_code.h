#pragma once

// Sign-in callback URLs: the browser hands the program a one-time code through the URL
// scheme of its profile.

#include <optional>
#include <string>
#include <string_view>

namespace norla {

// "norla", or "norla-dev" in the development profile (read now).
std::string_view url_scheme();

// The code of a callback "<scheme>://auth/callback?...&code=VALUE&...": the first
// non-empty `code` parameter, byte for byte as in the URL (no decoding, a fragment kept).
// None for another scheme, host or path, without a query, or when a parameter before the
// code has no "=".
std::optional<std::string> extract_auth_code(std::string_view url);

} // namespace norla
