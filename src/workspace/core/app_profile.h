#pragma once

// The run-time profile: the development profile keeps its own configuration, data
// directory, URL scheme and keychain entry apart from the installed application's.

namespace workspace::app_profile {

enum class AppProfile { Production, Dev };

// The profile named by NORLA_PROFILE, read now (never cached): "dev" or "development",
// after trimming white space and lower-casing ASCII letters, select `Dev`; anything else,
// an unset variable or text that is not UTF-8 selects `Production`.
[[nodiscard]] AppProfile current();

} // namespace workspace::app_profile
