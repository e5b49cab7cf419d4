/*
 * Turns a check answer into an offered update by copying its fields, or into nothing when it
 * reports no update or lacks an artifact; the artifact is dereferenced only after that test.
 */
#include "workspace/app_update/app_update_records.h"

namespace workspace::app_update {

std::optional<AvailableAppUpdate> available_update_from_check(const api::DesktopUpdateCheckResponse& answer)
{
    if (!answer.update_available || !answer.artifact)
        return std::nullopt;
    return AvailableAppUpdate {
        .latest_version = answer.latest_version,
        .minimum_supported_version = answer.minimum_supported_version,
        .release_notes_url = answer.release_notes_url,
        .artifact = { answer.artifact->url, answer.artifact->sha256, answer.artifact->size },
        .force_update = answer.force_update,
    };
}

} // namespace workspace::app_update
