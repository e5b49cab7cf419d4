/*
 * Picks the run-time profile from the environment, falling back to production.
 */
#include "workspace/core/app_profile.h"

#include "workspace/core/unicode_text.h"

#include <cstdlib>

namespace workspace::app_profile {

AppProfile current()
{
    const char* raw = std::getenv("NORLA_PROFILE");
    // Checked first, so the trimming and lower-casing below work on valid UTF-8.
    if (!raw || !is_valid_utf8(raw))
        return AppProfile::Production;
    std::string value = ascii_lowercase(trim_unicode_whitespace(raw));
    if (value == "dev" || value == "development")
        return AppProfile::Dev;
    return AppProfile::Production;
}

} // namespace workspace::app_profile
