/*
 * Ties the account records to their JSON keys, one table per record, so that the generic reader
 * and writer can handle them. Keys are camelCase while members are snake_case, and the tables are
 * the only link between the two.
 */
#include "workspace/api/account.h"

// clang-format off
namespace workspace {

// Names match exactly: "Admin" and "owner" both fail to read.
NORLA_JSON_ENUM_OR_OBJECT(UserRole, "user", "admin")

NORLA_JSON_RECORD(User,
    { "id", &Self::id },
    { "name", &Self::name },
    { "email", &Self::email },
    { "emailVerified", &Self::email_verified },
    { "image", &Self::image },
    { "githubLogin", &Self::github_login },
    { "role", &Self::role })

} // namespace workspace

namespace workspace::api {

// A record without its token does not read, because the member is not optional.
NORLA_JSON_RECORD(ExchangeCodeResponse,
    { "token", &Self::token })

NORLA_JSON_RECORD(DesktopUpdateArtifact,
    { "url", &Self::url },
    { "sha256", &Self::sha256 },
    { "size", &Self::size })

NORLA_JSON_RECORD(DesktopUpdateCheckResponse,
    { "updateAvailable", &Self::update_available },
    { "forceUpdate", &Self::force_update },
    { "currentVersion", &Self::current_version },
    { "latestVersion", &Self::latest_version },
    { "minimumSupportedVersion", &Self::minimum_supported_version },
    { "releaseNotesUrl", &Self::release_notes_url },
    { "artifact", &Self::artifact })

} // namespace workspace::api
// clang-format on
