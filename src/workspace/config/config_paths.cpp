/*
 * Takes the first environment variable that yields an absolute path as the base folder and places
 * the database below it, with the profile choosing the folder.
 */
#include "workspace/config/config_paths.h"

#include "workspace/core/app_data_dir.h"

#include <cstdlib>
#include <optional>

namespace workspace::config {
namespace {

std::optional<std::filesystem::path> user_config_directory()
{
    if (auto xdg = absolute_path_from_env("XDG_CONFIG_HOME"))
        return xdg;
    if (auto home = absolute_path_from_env("HOME"))
        return *home / ".config";
    return std::nullopt;
}

} // namespace

std::filesystem::path config_database_path(app_profile::AppProfile profile)
{
    bool dev = profile == app_profile::AppProfile::Dev;
    auto base = user_config_directory();
    // With no folder to tell the profiles apart, the file name does it.
    if (!base)
        return dev ? "norla.dev.sqlite" : "norla.sqlite";
    return *base / (dev ? "norla.dev" : "norla") / "norla.sqlite";
}

} // namespace workspace::config
