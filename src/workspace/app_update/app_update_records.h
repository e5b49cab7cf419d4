#pragma once

// What an offered update and a downloaded one are: plain values shared by the check, the
// store, the download and the installation.

#include "workspace/api/account.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace workspace::app_update {

struct UpdateArtifact {
    std::string url;
    // Hexadecimal, in either case, as the check answered it.
    std::string sha256;
    std::uint64_t size = 0;

    bool operator==(const UpdateArtifact&) const = default;
};

struct AvailableAppUpdate {
    std::string latest_version;
    // Carried along; nothing depends on these three.
    std::string minimum_supported_version;
    std::string release_notes_url;
    UpdateArtifact artifact;
    bool force_update = false;

    bool operator==(const AvailableAppUpdate&) const = default;
};

struct ReadyToInstallAppUpdate {
    AvailableAppUpdate update;
    // The verified archive in the updates folder.
    std::filesystem::path artifact_path;

    bool operator==(const ReadyToInstallAppUpdate&) const = default;
};

// The update a check answer offers: present only when it says an update is available and
// names an artifact.
[[nodiscard]] std::optional<AvailableAppUpdate> available_update_from_check(
    const api::DesktopUpdateCheckResponse& answer);

} // namespace workspace::app_update
