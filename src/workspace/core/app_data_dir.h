#pragma once

// The application's data directory, where crash reports and downloaded updates live, and
// the private folders the program makes inside it.

#include "platform/base/error.h"
#include "workspace/core/app_profile.h"

#include <filesystem>
#include <optional>

namespace workspace {

// The path in the environment variable `name` when it is set and absolute; none otherwise
// (a relative XDG path must be ignored).
[[nodiscard]] std::optional<std::filesystem::path> absolute_path_from_env(const char* name);

// "$XDG_DATA_HOME/<app>", else "$HOME/.local/share/<app>", where <app> is "norla"
// ("norla.dev" in the development profile). Relative or empty variables are ignored;
// none when neither gives a directory. Creates nothing.
[[nodiscard]] std::optional<std::filesystem::path> app_data_dir(app_profile::AppProfile profile);

// Creates `dir` with every missing parent; the folders it creates are readable by the user
// alone (0700). `dir` itself, when it exists, must be a directory of this user and not a
// symbolic link; one others may read or write is made 0700. Fails when something other
// than a directory is in the way.
[[nodiscard]] Result<void> create_private_directories(const std::filesystem::path& dir);

} // namespace workspace
