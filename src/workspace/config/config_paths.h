#pragma once

// Where the configuration database lives.

#include "workspace/core/app_profile.h"

#include <filesystem>

namespace workspace::config {

// "$XDG_CONFIG_HOME/<app>/norla.sqlite", else "$HOME/.config/<app>/norla.sqlite", where
// <app> is "norla" ("norla.dev" in the development profile). Relative or empty variables
// are ignored. With neither, the bare file name "norla.sqlite" ("norla.dev.sqlite"), a
// file in the current directory.
[[nodiscard]] std::filesystem::path config_database_path(app_profile::AppProfile profile);

} // namespace workspace::config
