#pragma once

// Where the sign-in token lives between runs: one entry of the desktop's keychain, the
// development profile's apart from the installed application's.

#include <string>
#include <string_view>

namespace workspace::git_page {

inline constexpr std::string_view kKeychainEntry = "norla_auth";
inline constexpr std::string_view kKeychainEntryDev = "norla_auth.dev";
inline constexpr std::string_view kKeychainUser = "bearer";

// The entry of the current profile, computed at each use.
[[nodiscard]] std::string keychain_entry_name();

} // namespace workspace::git_page
