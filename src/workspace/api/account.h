#pragma once

// Records of the account and application calls: the sign-in code exchange, the signed-in
// account and the update check.

#include "platform/json/record.h"
#include "workspace/core/user.h"

#include <cstdint>
#include <optional>
#include <string>

namespace workspace {

// `User` and `UserRole` live with the sign-in state; their JSON forms are the backend's.
// The role also reads the object form {"admin": null}.
NORLA_JSON_ENUM_DECLARE(UserRole);
NORLA_JSON_RECORD_DECLARE(User);

} // namespace workspace

namespace workspace::api {

using workspace::User;
using workspace::UserRole;

struct ExchangeCodeResponse {
    std::string token;

    bool operator==(const ExchangeCodeResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(ExchangeCodeResponse);

// The downloadable update; the download is accepted only with exactly `size` bytes whose
// SHA-256 equals `sha256` (hex, either case).
struct DesktopUpdateArtifact {
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;

    bool operator==(const DesktopUpdateArtifact&) const = default;
};
NORLA_JSON_RECORD_DECLARE(DesktopUpdateArtifact);

struct DesktopUpdateCheckResponse {
    bool update_available = false;
    bool force_update = false;
    std::string current_version;
    std::string latest_version;
    std::string minimum_supported_version;
    std::string release_notes_url;
    std::optional<DesktopUpdateArtifact> artifact;

    bool operator==(const DesktopUpdateCheckResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(DesktopUpdateCheckResponse);

} // namespace workspace::api
